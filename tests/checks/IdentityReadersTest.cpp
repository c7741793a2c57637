// The identity readers on the bus: a device that answers, one that does not
// and one whose reply is damaged; the flash chip lines, the communication
// module's limits and the CP's defaults permission.
#include "BusCommands.h"
#include "ChecksFixture.h"
#include "DeviceIdentity.h"
#include "IdentityReaders.h"

#include <map>

namespace nv::test {
namespace {

using Record = std::array<uint8_t, 15>;

// The far end of the line: answers read-ID requests of the devices it has.
class IdPort : public bus::BusPort {
public:
    explicit IdPort(bus::BusLink& link) : link_(link) {}
    bool IsOpen() override { return true; }
    bool Open() override { return true; }
    bool Write(const uint8_t* b, size_t n) override
    {
        requests.emplace_back(b, b + n);
        if (n >= 5 && b[4] == bus::CMD_READ_ID) {
            const auto it = replies.find(b[1]);
            if (it != replies.end())
                link_.AppendReceived(it->second.data(), it->second.size());
        }
        return true;
    }
    void Device(uint8_t address, const Record& id, bool damaged = false)
    {
        auto frame = bus::BuildFrame(bus::FRAME_PREAMBLE, bus::PC_ADDRESS, address, bus::RSP_ID, id.data(), id.size());
        if (damaged)
            frame.back() ^= 0x5A;
        replies[address] = frame;
    }
    std::map<uint8_t, bus::Bytes> replies;
    std::vector<bus::Bytes> requests;

private:
    bus::BusLink& link_;
};

Record Id(const char* sv6, uint8_t major, uint8_t minor = 0, char a = 'D', char b = 'V')
{
    auto hex = [&](int k) { return uint8_t(std::stoi(std::string(sv6 + 2 * k, 2), nullptr, 16)); };
    return {uint8_t(a), uint8_t(b), hex(0), hex(1), hex(2), 'E', 'N', 'G', 0x00, 0x11, 0x22, major, minor, 0x01,
            0x00};
}

class IdentityReaders : public ChecksTest {
protected:
    IdentityReaders() : port(p.bus) { p.bus.AttachPort(&port); }
    ~IdentityReaders() override { p.bus.AttachPort(nullptr); }
    bool Logged(const std::string& line) const
    {
        const auto log = Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    IdPort port;
};

TEST_F(IdentityReaders, EveryDeviceRecordsItsSuffixVersionAndMode)
{
    using Entry = bool (*)(Program&);
    const std::pair<int, Entry> entries[] = {
        {kPSTN, CheckPSTNActive}, {kGSM, CheckGSMActive}, {kHA, CheckHAActive}, {kKB1, CheckKB1Active},
        {kKB2, CheckKB2Active}, {kKB3, CheckKB3Active}, {kKB4, CheckKB4Active}, {kVoice, CheckVoiceActive},
        {kVoiceModule, CheckVoiceModuleActive}, {kRF, CheckRFActive}, {kZE1, CheckZE1Active},
        {kZE2, CheckZE2Active}, {kZE3, CheckZE3Active}, {kZE4, CheckZE4Active}, {kTUI, CheckTUIActive},
        {kCM, CheckComModActive},
    };
    for (const auto& [device, entry] : entries) {
        const uint8_t major = uint8_t(device == kCM ? 34 : 3 + device);
        port.Device(p.DeviceAddress[size_t(device)], Id("010203", major));
        Mark();
        EXPECT_TRUE(entry(p)) << DeviceName(device);
        const auto log = LogSinceMark();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[0], device == kPSTN ? "  " : " ");
        EXPECT_EQ(log[1], std::string("Check ") + DeviceName(device) + " activity.");
        EXPECT_EQ(log[2], std::string(DeviceName(device)) + " Curr.Firmware: DV010203ENG001122");
        EXPECT_EQ(p.CurrentDevice, device);
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", major);
        EXPECT_EQ(p.DeviceSectionSuffix[size_t(device)], suffix);
        EXPECT_EQ(p.DeviceUpdateRecords[size_t(device)].SV, "DV010203ENG001122");
        EXPECT_EQ(p.DeviceMode[size_t(device)], "Normal");
        EXPECT_EQ(p.view.Row(device).currentSV, "DV01.02.03 ENG 001122");
    }
}

TEST_F(IdentityReaders, MajorGivesTheSectionSuffix)
{
    for (uint8_t major : {uint8_t(3), uint8_t(200), uint8_t(0), uint8_t(255)}) {
        port.Device(p.DeviceAddress[kRF], Id("010203", major));
        EXPECT_TRUE(ReadRFIdentity(p));
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", major);
        EXPECT_EQ(p.DeviceSectionSuffix[kRF], suffix);
    }
}

TEST_F(IdentityReaders, SilentDeviceKeepsWhatItHad)
{
    p.DeviceSectionSuffix[kGSM] = "007";
    p.DeviceUpdateRecords[kGSM].SV = "OLD";
    p.DeviceMode[kGSM] = "";
    p.view.SetEditText(kGSM, RowEdit::CurrentSV, "shown");
    Mark();
    EXPECT_FALSE(CheckGSMActive(p));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{" ", "Check GSM activity.", "Error reading GSM  Device ID"}));
    EXPECT_EQ(p.DeviceSectionSuffix[kGSM], "007");
    EXPECT_EQ(p.DeviceUpdateRecords[kGSM].SV, "OLD");
    EXPECT_EQ(p.DeviceMode[kGSM], "");
    EXPECT_EQ(p.view.Row(kGSM).currentSV, "shown");
    ASSERT_EQ(port.requests.size(), 1u);
    EXPECT_EQ(port.requests[0], (bus::Bytes{0x00, 0xF4, 0xF6, 0x02, 0x0E, uint8_t(0xFF ^ 0xF4 ^ 0xF6 ^ 0x02 ^ 0x0E)}));
}

TEST_F(IdentityReaders, DamagedReplyIsReportedAndTheDeviceTakenAsSilent)
{
    port.Device(p.DeviceAddress[kHA], Id("010203", 3), true);
    EXPECT_FALSE(ReadHAIdentity(p));
    EXPECT_TRUE(Logged("Wait_ResponseDeviceID:Wrong Chk_Sum"));
    EXPECT_EQ(Log().back(), "Error reading HA  Device ID");
    EXPECT_EQ(p.DeviceMode[kHA], "");
}

TEST_F(IdentityReaders, FlashChipLinesByHardwareVersion)
{
    struct Row {
        int device;
        uint8_t major, minor;
        const char* line; // nullptr: no flash line
    };
    const Row rows[] = {
        {kVoice, 1, 7, "Voice Flash :NAND128W3A size: 0x7FFFFF"},
        {kVoice, 2, 1, "Voice Flash :S25FL0XX size: 0x3FFFFF"},
        {kVoice, 2, 5, "Voice Flash :S25FL0XX size: 0x7FFFFF"},
        {kVoice, 3, 0, nullptr},
        {kLF, 2, 2, "Lang. File :S25FL0XX size: 0x7FFFFF"},
        {kDF, 2, 0, "Lang. File :S25FL0XX size: 0x1FFFFF"},
        {kDF, 1, 0, "Lang. File :NAND128W3A size: 0x7FFFFF"},
    };
    for (const Row& r : rows) {
        const uint8_t address = r.device == kVoice ? p.DeviceAddress[kVoice] : r.device == kLF ? 0xEE : 0xED;
        port.Device(address, Id("010203", r.major, r.minor));
        Mark();
        const bool ok = r.device == kVoice ? CheckVoiceActive(p) : CheckLFDFActive(p, address);
        EXPECT_TRUE(ok);
        const auto log = LogSinceMark();
        if (r.line)
            EXPECT_EQ(log.back(), r.line);
        else
            EXPECT_EQ(log.size(), 3u);
        EXPECT_EQ(p.CurrentDevice, r.device);
    }
}

TEST_F(IdentityReaders, LanguageAndDefaultsFilesShowTheirOwnVersions)
{
    port.Device(0xEE, Id("010203", 2, 0, 'L', 'F'));
    port.Device(0xED, Id("040506", 2, 0, 'D', 'F'));
    EXPECT_TRUE(CheckLFDFActive(p, 0xEE));
    EXPECT_TRUE(ReadLFDFIdentity(p, 0xED));
    EXPECT_EQ(p.view.Row(kLF).currentSV, "LF01.02.03 ENG 001122");
    EXPECT_EQ(p.view.Row(kDF).currentSV, "DF04.05.06 ENG 001122");
    EXPECT_EQ(p.DeviceUpdateRecords[kDF].SV, "DF040506ENG001122");
}

TEST_F(IdentityReaders, CommunicationModuleLimitsByHardwareMajor)
{
    const std::pair<uint8_t, AddressLimits> rows[] = {
        {34, {"STR711", "4000", "C4000"}},
        {35, {"LPC2387", "3000", "7DFFF"}},
        {36, {"LPC1768", "3000", "7FFFF"}},
        {1, {"STR711", "4000", "C4000"}},
    };
    for (const auto& [major, limits] : rows) {
        port.Device(p.DeviceAddress[kCM], Id("010203", major));
        EXPECT_TRUE(ReadComModIdentity(p));
        EXPECT_EQ(p.DeviceAddressLimits[kCM].cpu, limits.cpu) << int(major);
        EXPECT_EQ(p.DeviceAddressLimits[kCM].low, limits.low) << int(major);
        EXPECT_EQ(p.DeviceAddressLimits[kCM].high, limits.high) << int(major);
    }
    // A module that does not answer keeps the limits of the last one read.
    port.replies.clear();
    EXPECT_FALSE(ReadComModIdentity(p));
    EXPECT_EQ(p.DeviceAddressLimits[kCM].cpu, "STR711");
}

TEST_F(IdentityReaders, CpIsJudgedByItsOwnFamily)
{
    // 040100 may not take defaults on a new-family CP (from 040134 on),
    // though an old-family bound (from 010105 on) would allow it.
    port.Device(p.DeviceAddress[kCP], Id("040100", 32, 0, 'C', 'P'));
    p.NewCpFamily = false; // as the previous connect's CP section check left it
    p.CpDefaultsAllowed = true;
    Mark();
    EXPECT_TRUE(CheckCPActive(p));
    EXPECT_EQ(LogSinceMark()[0], "   ");
    EXPECT_TRUE(p.NewCpFamily);
    EXPECT_FALSE(p.CpDefaultsAllowed);
    EXPECT_EQ(p.DeviceSectionSuffix[kCP], "032");

    port.Device(p.DeviceAddress[kCP], Id("010200", 16, 0, 'C', 'P'));
    EXPECT_TRUE(ReadCPIdentity(p));
    EXPECT_FALSE(p.NewCpFamily);
    EXPECT_TRUE(p.CpDefaultsAllowed);
}

// ---------------------------------------------------------------- communication-module panel

TEST_F(IdentityReaders, ModulePanelTakesTheIdentityFromTheDeviceList)
{
    p.PanelType = 2;
    ClearDeviceIds(p);
    const Record kb = {'K', 'B', 0x01, 0x02, 0x03, 'E', 'N', 'G', 0x00, 0x11, 0x22, 0x05, 0x02, 0x00, 0x00};
    p.DeviceIdText[kKB1] = DecodeDeviceId(p, kb.data());
    p.LastDeviceId = {};
    Mark();
    EXPECT_TRUE(CheckKB1Active(p));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{" ", "Check Keypad-1 activity.",
                                                         "Keypad-1 Curr.Firmware:KB010203ENG001122 HWV:05.02"}));
    EXPECT_EQ(p.DeviceSectionSuffix[kKB1], "005");
    EXPECT_EQ(p.LastDeviceId[12], 2);
    EXPECT_TRUE(port.requests.empty());

    // A device the list did not report: false, without an error line.
    Mark();
    EXPECT_FALSE(CheckKB2Active(p));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{" ", "Check Keypad-2 activity."}));
}

} // namespace
} // namespace nv::test
