// The simulator itself: scenario files, the boot loader's flash image,
// faults, saving and loading its state, and surviving a reopened port.
#include "PanelSim.h"
#include "PtyServer.h"
#include "Scenario.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace panelsim;

namespace {

// Parses a scenario that the test expects to be valid. On a parse failure it records a failure
// that carries the parser's error and returns an empty Scenario, so the rest of the test still
// runs.
Scenario Parse(const std::string& text)
{
    std::string error;
    auto s = ParseScenario(text, &error);
    EXPECT_TRUE(s) << error;
    return s ? *s : Scenario{};
}

// A request frame as the program would send it (built here by hand).
Bytes Req(uint8_t dest, uint8_t cmd, Bytes data = {})
{
    Bytes f;
    for (uint8_t b : {uint8_t(0x00), dest, uint8_t(0xF6), uint8_t(data.size() + 2), cmd})
        f.push_back(b);
    for (uint8_t b : data)
        f.push_back(b);
    // The checksum is taken over every byte already in the frame, so it must be pushed last.
    f.push_back(XorSum(f, f.size()));
    return f;
}

// Joins the bytes of every output piece that Receive returns and drops their delays, so an answer
// that comes in two pieces reads as one. The baud value is passed through as given.
Bytes Send(PanelSim& sim, const Bytes& b, int baud = 0)
{
    Bytes out;
    for (const auto& o : sim.Receive(b.data(), b.size(), baud))
        out.insert(out.end(), o.bytes.begin(), o.bytes.end());
    return out;
}

// Two devices: the control panel at 01, and the unit at 41, which has a flash size and a new
// version that its boot loader reports once programming ends.
const char* kPanel = R"(# two devices
panel-type 0
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00
device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00 unit=2 flash=4000 new-version=020001
)";

} // namespace

// Each text must be rejected, and its error must contain the fragment. The match is on a
// substring, so the error may say more. The last-but-one case fails without a line number because
// no device is given at all.
TEST(Scenario, ErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"panel-type 3\ndevice 01\n", "line 1: panel-type takes 0, 1 or 2"},
        {"device 01\ndevice XY\n", "line 2: device needs a bus address"},
        {"device 01 version=12\n", "line 1: version takes six hex digits"},
        {"device 01\nfault explode\n", "line 2: unknown fault explode"},
        {"device 01\nfault nack at=0\n", "line 2: at takes a number from 1"},
        {"speed 9600\n", "line 1: speed takes 115200 or 57600"},
        {"panel-type 0\n", "a panel needs its control panel"},
        {"device 01\nbogus\n", "line 2: unknown keyword bogus"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// In the 15-byte record, the version digits 020000 become the bytes 2, 0, 0 after the
// abbreviation.
TEST(Scenario, DeviceRecordAndConfiguration)
{
    const Scenario s = Parse(kPanel);
    const auto& ha = s.devices.at(0x41);
    const std::array<uint8_t, 15> id = {'H', 'A', 2, 0, 0, 'E', 'N', 'G', 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(ha.id, id);
    EXPECT_EQ(ha.unit, 2);
    EXPECT_EQ(ComputeConfiguration(s), (Bytes{0xFF, 0x7F}));
}

// The steps must come in this order: blocks are refused until the broadcast 0x0B and then the
// device's own 0x0C. The status byte, at index 5 of the answer, reads 0x85 while blocks are taken
// and 0x05 after 0x0D.
TEST(PanelSim, BootLoaderStoresWordAddressedBlocksAndEndsWithTheNewVersion)
{
    PanelSim sim(Parse(kPanel));
    EXPECT_EQ(Send(sim, Req(0x41, 0x09)), (Bytes{0x00, 0xF6, 0x41, 0x03, 0x0A, 0x00, 0x41}));
    // Not in bootload mode: blocks are refused.
    EXPECT_EQ(Send(sim, Req(0x41, 0x00, {0, 0, 0, 1, 2}))[4], 0x0F);
    Send(sim, Req(0x00, 0x0B));
    EXPECT_EQ(Send(sim, Req(0x41, 0x09))[5], 0x05);
    Send(sim, Req(0x41, 0x0C));
    EXPECT_EQ(Send(sim, Req(0x41, 0x09))[5], 0x85);
    // The first three data bytes are the block's word address; 0x000080 lands at byte 0x100
    // because the word address is doubled.
    EXPECT_EQ(Send(sim, Req(0x41, 0x00, {0x00, 0x00, 0x80, 0xAA, 0xBB}))[4], 0x55);
    EXPECT_EQ(sim.FlashByte(0x41, 0x100), 0xAA) << "word address 0x80 is byte 0x100";
    EXPECT_EQ(sim.FlashByte(0x41, 0x101), 0xBB);
    // Beyond the flash size: refused.
    EXPECT_EQ(Send(sim, Req(0x41, 0x00, {0x00, 0x20, 0x00, 1, 2}))[4], 0x0F);
    Send(sim, Req(0x41, 0x0D));
    EXPECT_EQ(Send(sim, Req(0x41, 0x09))[5], 0x05);
    // After this broadcast, the identity answer carries new-version=020001 as the bytes 02 00 01
    // at indexes 7 to 9.
    Send(sim, Req(0xFE, 0x41));
    const Bytes id = Send(sim, Req(0x41, 0x0E));
    ASSERT_EQ(id.size(), 21u);
    EXPECT_EQ(id[7], 0x02);
    EXPECT_EQ(id[9], 0x01) << "new version after programming";
}

TEST(PanelSim, ParameterMemoryAndFaults)
{
    // The nack fault refuses the second frame sent to 01. The garble fault puts 0x99 in place of
    // the first byte of 41's answer.
    PanelSim sim(Parse(std::string(kPanel) + "fault nack target=01 at=2\nfault garble target=41 bytes=99\n"));
    EXPECT_EQ(Send(sim, Req(0x01, 0x10, {0x00, 0x10, 2, 7, 8}))[4], 0x55);
    EXPECT_EQ(Send(sim, Req(0x01, 0x10, {0x00, 0x10, 2, 9, 9}))[4], 0x0F) << "second write refused";
    const Bytes r = Send(sim, Req(0x01, 0x0E, {0x00, 0x10, 2}));
    // The read answer's length byte is 0x07, which is five data bytes plus two. Its checksum
    // covers the first ten bytes, and the data 7, 8 comes from the first write.
    EXPECT_EQ(r, (Bytes{0x00, 0xF6, 0x01, 0x07, 0x0F, 0x00, 0x10, 0x02, 7, 8, XorSum(r, 10)}));
    EXPECT_EQ(Send(sim, Req(0x41, 0x09))[0], 0x99);
    // Wrong speed: noise, no answer.
    EXPECT_TRUE(Send(sim, Req(0xFE, 0x44), 57600).empty());
    EXPECT_EQ(Send(sim, Req(0xFE, 0x44), 115200).size(), 8u);
}

// Faults aimed at the parameter frames count only them; an answer can come
// in two pieces; every parameter request is recorded whole.
TEST(PanelSim, ParameterFaultsCountOnlyParameterFrames)
{
    // Both faults count only parameter frames: the nack hits the second one and the split hits the
    // third. The split sends the first 8 bytes, then the rest 40 ms later.
    PanelSim sim(Parse(std::string(kPanel) + "fault nack target=params at=2\n"
                                             "fault split target=params at=3 part=8 ms=40\n"));
    EXPECT_EQ(Send(sim, Req(0x01, 0x09)).size(), 7u) << "a status request is no parameter event";
    const Bytes write1 = Req(0x01, 0x10, {0x00, 0x10, 1, 7});
    EXPECT_EQ(Send(sim, write1)[4], 0x55);
    EXPECT_EQ(Send(sim, Req(0x01, 0x10, {0x00, 0x11, 1, 8}))[4], 0x0F) << "the second parameter frame";
    const Bytes read = Req(0x01, 0x0E, {0x00, 0x10, 2});
    const auto out = sim.Receive(read.data(), read.size());
    // The 11-byte read answer splits into an 8-byte header piece and a 3-byte piece that holds the
    // two data bytes and the checksum.
    ASSERT_EQ(out.size(), 2u) << "the third, in two pieces";
    EXPECT_EQ(out[0].bytes.size(), 8u);
    EXPECT_EQ(out[1].bytes.size(), 3u);
    EXPECT_EQ(out[1].delayMs - out[0].delayMs, 40);
    EXPECT_EQ(out[1].bytes[0], 7) << "the refused write stored nothing";
    // The refused write is recorded too, so the three requests are the two writes and the read.
    ASSERT_EQ(sim.ParamRequests().size(), 3u);
    EXPECT_EQ(sim.ParamRequests()[0], write1);
    EXPECT_EQ(sim.ParamRequests()[2], read);
}

// The power is cut after the second block to 41 is answered. From then on, neither the broadcast
// nor the parameter write to 01 gets through. The saved state is then loaded into a fresh
// simulator built from the plain scenario.
TEST(PanelSim, PowerCutStopsEverythingAndTheStateResumes)
{
    nv::test::TempDir dir;
    const Scenario s = Parse(std::string(kPanel) + "fault power-cut target=41 at=2\n");
    {
        PanelSim sim(s);
        Send(sim, Req(0x00, 0x0B));
        Send(sim, Req(0x41, 0x0C));
        EXPECT_EQ(Send(sim, Req(0x41, 0x00, {0, 0, 0, 1, 2}))[4], 0x55);
        EXPECT_EQ(Send(sim, Req(0x41, 0x00, {0, 0, 1, 3, 4}))[4], 0x55) << "block 2 is answered";
        EXPECT_TRUE(sim.PoweredOff());
        EXPECT_TRUE(Send(sim, Req(0xFE, 0x44)).empty());
        Send(sim, Req(0x01, 0x10, {0x00, 0x00, 1, 0x42})); // lost: powered off
        std::string error;
        ASSERT_TRUE(sim.SaveState(dir.Path(), &error)) << error;
    }
    PanelSim again(Parse(kPanel));
    std::string error;
    ASSERT_TRUE(again.LoadState(dir.Path(), &error)) << error;
    again.PowerOn();
    EXPECT_EQ(Send(again, Req(0x41, 0x09))[5], 0x85) << "still in bootload mode, erased";
    // Block 2 sits at word address 1, which is byte 2. Byte 4 was never written, so it reads as
    // erased flash.
    EXPECT_EQ(again.FlashByte(0x41, 2), 3);
    EXPECT_EQ(again.FlashByte(0x41, 4), 0xFF);
    // The lost write to address 0 left the control panel's first parameter at its value from the
    // scenario.
    EXPECT_EQ(again.CpParams()[0], s.cpParams[0]);
}

TEST(PanelSim, BrokenStateFileIsRejected)
{
    nv::test::TempDir dir;
    PanelSim sim(Parse(kPanel));
    std::string error;
    // The first load finds no state file in the empty folder and must fail. The second names a
    // device that the scenario lacks.
    EXPECT_FALSE(sim.LoadState(dir.Path(), &error));
    FILE* f = std::fopen((dir.Path() + "/state.txt").c_str(), "w");
    std::fputs("panel-sim-state 1\ndevice 55 bootload 1\n", f);
    std::fclose(f);
    EXPECT_FALSE(sim.LoadState(dir.Path(), &error));
    EXPECT_NE(error.find("not in the scenario"), std::string::npos);
}

// The port is opened and closed three times. Each round must get the full 8-byte answer within 2 s
// per poll. The answering address is at index 2.
TEST(PtyServer, AnswersAfterThePortIsClosedAndOpenedAgain)
{
    PanelSim sim(Parse(kPanel));
    PtyServer server(sim);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const Bytes req = Req(0xFE, 0x44);
    for (int round = 0; round < 3; ++round) {
        const int fd = ::open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios tio{};
        tcgetattr(fd, &tio);
        EXPECT_EQ(tio.c_lflag & ECHO, 0u) << "raw from the start";
        cfsetospeed(&tio, B115200);
        cfsetispeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
        ASSERT_EQ(::write(fd, req.data(), req.size()), ssize_t(req.size()));
        uint8_t buf[16];
        size_t got = 0;
        while (got < 8) {
            pollfd p = {fd, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 2000), 0) << "round " << round;
            const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
            ASSERT_GT(n, 0);
            got += size_t(n);
        }
        EXPECT_EQ(buf[2], 0xFE);
        ::close(fd);
    }
    server.Stop();
}

TEST(PtyServer, PacedLineTakesTheWireTimeAndCountsTheBytesBothWays)
{
    // At 9600 baud a 6-byte request and its 8-byte answer are 14 bytes of
    // 10 bits on the line: no answer may come sooner than 14.58 ms.
    PanelSim sim(Parse(kPanel));
    PtyServer server(sim);
    // Pacing follows the 9600 set on the server, not the 115200 set on the port below, so the
    // port's speed does not shorten the wait.
    server.SetLinePacing(9600);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const int fd = ::open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfsetospeed(&tio, B115200);
    cfsetispeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    const Bytes req = Req(0xFE, 0x44);
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(::write(fd, req.data(), req.size()), ssize_t(req.size()));
        uint8_t buf[16];
        size_t got = 0;
        while (got < 8) {
            pollfd p = {fd, POLLIN, 0};
            ASSERT_GT(::poll(&p, 1, 2000), 0) << "round " << round;
            const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
            ASSERT_GT(n, 0);
            got += size_t(n);
        }
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_GE(us.count(), 14580) << "round " << round;
    }
    ::close(fd);
    // The server counts a write once it has returned, which may be after the
    // bytes were read here: read the counters once its thread has ended.
    server.Stop();
    // Three rounds make 18 bytes from the program and 24 bytes to it.
    EXPECT_EQ(server.BytesFromProgram(), uint64_t(kRounds * 6));
    EXPECT_EQ(server.BytesToProgram(), uint64_t(kRounds * 8));
}
