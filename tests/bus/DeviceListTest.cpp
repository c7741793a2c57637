// The communication module's device list against the simulator.
#include "SimFixture.h"

#include "ReplyParsers.h"

#include <chrono>
#include <thread>

namespace nv::test {
namespace {

// Starts a scenario with the program's panel type forced to 2, counts the clearings of device IDs,
// and keeps the records parsed from each printed list.
class DeviceList : public SimBus {
protected:
    std::vector<bus::DeviceListRecord> printed;
    int clears = 0;
    void StartList(const std::string& scenario)
    {
        Start(scenario);
        // Set after Start, so the program treats the panel as type 2 even when the scenario gives
        // the simulator another type, as in the panel-type 0 test.
        p.panel.PanelType = 2;
        p.bus.services.clearDeviceIds = [this] { ++clears; };
        p.bus.services.printDeviceList = [this](const bus::Bytes& reply, bool) {
            // The parsed records are kept for the checks, and the count parsed from the reply
            // becomes the service's result.
            printed = bus::DeviceListRecords(reply);
            return bus::DeviceListCount(reply);
        };
    }
    int ListRequests()
    {
        return Sim([](panelsim::PanelSim& s) {
            // Counts the "list" entries in the simulator's journal, one for each device list
            // request it handled.
            return int(std::count(s.Journal().begin(), s.Journal().end(), "list"));
        });
    }
};

const char* kCommPanel = R"(
panel-type 2
device 01 abbr=CP version=040134 lang=ENG defaults=001122 hw=20.00
device F2 abbr=CM version=010000 lang=ENG defaults=000000 hw=01.00
device 11 abbr=KB version=030000 lang=ENG defaults=000000 hw=02.00
device F4 abbr=GS version=050000 lang=010203 defaults=000000 hw=04.01 hw2=00.02
)";

TEST_F(DeviceList, SeveralDevices)
{
    StartList(kCommPanel);
    int count = -1;
    ASSERT_TRUE(GetModuleDeviceList(p.bus, EnvOf(p), count, false));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(clears, 1);
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0].address, 0x01);
    EXPECT_EQ(printed[3].address, 0xF4);
    EXPECT_EQ(printed[3].id[0], 'G');
    EXPECT_EQ(printed[3].id[5], 0x01) << "numeric languages";
    EXPECT_EQ(printed[3].id[14], 0x02);
    EXPECT_EQ(ListRequests(), 1);
}

TEST_F(DeviceList, OneDeviceAndTheDefaultCount)
{
    StartList("panel-type 2\ndevice 01 abbr=CP\n");
    p.bus.services.printDeviceList = nullptr;
    int count = -1;
    ASSERT_TRUE(GetModuleDeviceList(p.bus, EnvOf(p), count, true));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(p.bus.LastReply.size(), 24u);
}

// The port as the bus sees it, noting the clock time of every device list
// request written.
class ListRequestTimes : public bus::BusPort {
public:
    ListRequestTimes(bus::BusPort& inner, Clock& clock) : inner_(inner), clock_(clock) {}
    bool IsOpen() override { return inner_.IsOpen(); }
    bool Open() override { return inner_.Open(); }
    bool Write(const uint8_t* bytes, size_t count) override
    {
        // Only a write that matches the device list request byte for byte is timed; every other
        // write passes straight through.
        if (bus::Bytes(bytes, bytes + count) == bus::DeviceListRequest())
            times.push_back(clock_.TickCount());
        return inner_.Write(bytes, count);
    }
    std::vector<uint32_t> times;

private:
    bus::BusPort& inner_;
    Clock& clock_;
};

// A module that answers every request with an empty list (it is still
// scanning its bus) is asked again at the next poll, one request per 100 ms
// poll at most: about 75 with full pauses, about 150 when a pause ends as
// the reply arrives, never a flood.
TEST_F(DeviceList, EmptyListIsAskedAgainAtMostOncePerPollUntilTheTimeOut)
{
    StartList("panel-type 2\ndevice 01 abbr=CP listed=no\n");
    ListRequestTimes timed(*port, p.clock);
    p.bus.AttachPort(&timed);
    int count = -1;
    bool ok = true;
    const uint32_t took = Timed([&] { ok = GetModuleDeviceList(p.bus, EnvOf(p), count, false); });
    // The fixture's own port is attached again before timed goes out of scope, so the bus is never
    // left holding a dangling pointer.
    p.bus.AttachPort(port.get());
    EXPECT_FALSE(ok);
    EXPECT_GE(took, 15000u);
    // The last request may still be on its way to the simulator.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (size_t(ListRequests()) < timed.times.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int requests = ListRequests();
    EXPECT_GE(requests, 70) << "every short reply brings a new request";
    EXPECT_LE(requests, 151);
    // Every request that was written has reached the simulator, so the timed writes and the
    // journal agree.
    EXPECT_EQ(size_t(requests), timed.times.size());
    for (size_t i = 1; i < timed.times.size(); ++i)
        ASSERT_GE(timed.times[i] - timed.times[i - 1], 100u) << "requests " << i << " and " << i + 1;
    // The last reply, 8 bytes long, is the empty list, and count keeps its -1 because the call
    // failed.
    EXPECT_EQ(p.bus.LastReply.size(), 8u);
    EXPECT_EQ(count, -1);
}

TEST_F(DeviceList, ShortReplyThenTheFullList)
{
    StartList(std::string(kCommPanel) + "fault short-list\n");
    int count = -1;
    ASSERT_TRUE(GetModuleDeviceList(p.bus, EnvOf(p), count, false));
    EXPECT_EQ(count, 4);
    // The short reply is not accepted, so a second request fetches the full list of four.
    EXPECT_EQ(ListRequests(), 2);
}

TEST_F(DeviceList, BadCrcIsNeverAcceptedAndTheRequestRepeatedOnce)
{
    StartList(std::string(kCommPanel) + "fault bad-checksum target=list count=0\n");
    int count = -1;
    bool ok = true;
    const uint32_t took = Timed([&] { ok = GetModuleDeviceList(p.bus, EnvOf(p), count, false); });
    EXPECT_FALSE(ok);
    EXPECT_GE(took, 15000u);
    EXPECT_EQ(ListRequests(), 2) << "the 70th poll repeats the request";
    EXPECT_TRUE(printed.empty());
    // Nothing is printed or logged when every reply fails its checksum.
    EXPECT_TRUE(Log().empty());
}

TEST_F(DeviceList, GarbageBeforeTheReply)
{
    StartList(std::string(kCommPanel) + "fault garble target=list bytes=000D0D\n");
    int count = -1;
    ASSERT_TRUE(GetModuleDeviceList(p.bus, EnvOf(p), count, false));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(ListRequests(), 1);
}

TEST_F(DeviceList, NoCommunicationModuleNoList)
{
    StartList("panel-type 0\ndevice 01 abbr=CP\n");
    int count = -1;
    EXPECT_FALSE(GetModuleDeviceList(p.bus, EnvOf(p), count, false));
    // With no list from a type 0 panel, two requests are still sent, and the device ID texts are
    // cleared once.
    EXPECT_EQ(ListRequests(), 2);
    EXPECT_EQ(clears, 1) << "the ID texts are blanked also when no list comes";
}

} // namespace
} // namespace nv::test
