// The device commands against the simulator, and the status texts.
#include "SimFixture.h"

#include "BootloadControl.h"
#include "BusFrame.h"
#include "CaseNames.h"

namespace nv::test {
namespace {

// Adds to the simulator fixture a panel start that appends scenario lines to kBasicPanel, and a
// query of one simulated device's bootload flag made through Sim.
class DeviceCommands : public SimBus {
protected:
    // Only the device status texts are written by what these tests run.
    SessionFileWrites sessionFileWrites;
    // The extra text is appended after kBasicPanel's lines, and every scenario line passed in here
    // ends with its own newline.
    void StartPanel(const std::string& extra = "") { Start(std::string(kBasicPanel) + extra); }
    bool InBootload(uint8_t a)
    {
        // Device(a) is dereferenced without a check, so a must be a device that the scenario
        // defines.
        return Sim([a](panelsim::PanelSim& s) { return s.Device(a)->bootload; });
    }
};

TEST_F(DeviceCommands, EnterBootloadBroadcastReachesEveryDeviceThatListens)
{
    // The never-bootload fault applies to 0x12 alone, so that device must stay out of bootload
    // while 0x01 and 0x11 enter it.
    StartPanel("fault never-bootload target=12\n");
    EnterBootloadMode(p);
    // Follow with a status request so the broadcast has surely been handled.
    uint8_t status = 0;
    ASSERT_TRUE(DoGetDeviceStatus(p, kPSTN, 0xF3, status));
    EXPECT_TRUE(Logged("Enter in BootLoad Mode"));
    // A single frame counted under address 0x00 shows that the mode is entered by broadcast, not
    // by one request per device.
    EXPECT_EQ(Requests(0x00, bus::CMD_ENTER_BOOTLOAD), 1);
    EXPECT_TRUE(InBootload(0x01));
    EXPECT_TRUE(InBootload(0x11));
    EXPECT_FALSE(InBootload(0x12));
}

// One status case: the scenario lines to add, the session's DeviceProgrammed flag, and the status
// byte and text expected for the PSTN module.
struct StatusCase {
    const char* what;
    const char* extra;
    bool programmed;
    uint8_t status;
    const char* text;
};

// Prints only the case name, so a failing parameter is reported by its name and not as raw field
// values.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.what;
}

class DeviceStatusTexts : public DeviceCommands, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DeviceStatusTexts, StatusByteAndText)
{
    const auto& c = GetParam();
    StartPanel(c.extra);
    p.session.DeviceProgrammed = c.programmed;
    // No case expects 0xEE, so a status left unwritten by DoGetDeviceStatus would fail the check.
    uint8_t status = 0xEE;
    ASSERT_TRUE(DoGetDeviceStatus(p, kPSTN, 0xF3, status));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(p.panel.devices[kPSTN].statusText, c.text);
    // Two hex digits and the terminator; for example 0x85 becomes "85", and 0x05 becomes "05".
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", c.status);
    // The log line has the form "PSTN Status=85  -  Program erased", with two spaces on each side
    // of the dash.
    EXPECT_TRUE(Logged(std::string("PSTN Status=") + hex + "  -  " + c.text));
    // A reply to the first request leaves Attempt:1 in the first status line.
    EXPECT_EQ(p.view.StatusText(0), "Check PSTN status.        Attempt:1");
    // Each status query writes the session file exactly once.
    EXPECT_EQ(sessionFileWrites.count(), 1);
}

// The same status byte 0x05 reads "Program exists" or "Program updated" depending only on the
// programmed flag; the erased device answers 0x85.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceStatusTexts,
    ::testing::Values(StatusCase{"normal", "", false, 0x00, "Connected"},
                      StatusCase{"bootload", "device F3 abbr=PS mode=bootload\n", false, 0x05, "Program exists"},
                      StatusCase{"after programming", "device F3 abbr=PS mode=bootload\n", true, 0x05,
                                 "Program updated"},
                      StatusCase{"erased", "device F3 abbr=PS mode=bootload erased=yes\n", false, 0x85,
                                 "Program erased"}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST_F(DeviceCommands, StatusWithoutReplyTriesTwiceThenFails)
{
    // When the PSTN module never replies, the request is sent twice, each wait ends in a timeout
    // line, and the view is left at Attempt:2.
    StartPanel("fault no-reply target=F3 count=0\n");
    uint8_t status = 0;
    bool ok = true;
    const uint32_t took = Timed([&] { ok = DoGetDeviceStatus(p, kPSTN, 0xF3, status); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(LogCount("Wait Device Status-Timeout"), 2);
    EXPECT_EQ(Requests(0xF3, bus::CMD_DEVICE_STATUS), 2);
    EXPECT_EQ(p.view.StatusText(0), "Check PSTN status.        Attempt:2");
    // Two waits of at least 5000 ms of clock time each, so the call takes at least 10000 ms.
    EXPECT_GE(took, 2u * 5000u);
}

TEST_F(DeviceCommands, GarbledStatusReplyIsFoundBehindTheGarbage)
{
    StartPanel("fault garble target=F3 bytes=77F6\n");
    uint8_t status = 0xEE;
    EXPECT_TRUE(DoGetDeviceStatus(p, kPSTN, 0xF3, status));
    EXPECT_EQ(status, 0x00);
    // Two Wrong Preamble lines are logged before the real reply is found, and it is found without
    // a second request.
    EXPECT_EQ(LogCount("Wait_ResponseDeviceStatus:Wrong Preamble"), 2);
    EXPECT_EQ(Requests(0xF3, bus::CMD_DEVICE_STATUS), 1);
}

TEST_F(DeviceCommands, StatusWithWrongChecksumIsDroppedAndTheSecondAttemptAnswered)
{
    StartPanel("fault bad-checksum target=F3\n");
    uint8_t status = 0xEE;
    EXPECT_TRUE(DoGetDeviceStatus(p, kPSTN, 0xF3, status));
    EXPECT_TRUE(Logged("Wait_ResponseDeviceStatus:Wrong CheckSum"));
    // The reply with the bad checksum is dropped, so its wait times out once, and the second
    // request gets the answer.
    EXPECT_EQ(LogCount("Wait Device Status-Timeout"), 1);
    EXPECT_EQ(Requests(0xF3, bus::CMD_DEVICE_STATUS), 2);
}

TEST_F(DeviceCommands, EraseIsConfirmedByStatus85AfterThreeSeconds)
{
    StartPanel("device F3 abbr=PS mode=bootload\n");
    bool ok = false;
    const uint32_t took = Timed([&] { ok = EraseDevice(p, kPSTN, 0xF3); });
    EXPECT_TRUE(ok);
    // The erase is confirmed only by a status of 0x85 read at least 3000 ms of clock time after it
    // starts.
    EXPECT_GE(took, 3000u);
    EXPECT_EQ(p.panel.devices[kPSTN].statusText, "Program erased");
    EXPECT_TRUE(Sim([](panelsim::PanelSim& s) { return s.Device(0xF3)->erased; }));
}

TEST_F(DeviceCommands, EraseOfADeviceNotInBootloadFails)
{
    StartPanel();
    EXPECT_FALSE(EraseDevice(p, kPSTN, 0xF3));
    // The failed erase leaves the status text at "Connected", the text for status 0x00.
    EXPECT_EQ(p.panel.devices[kPSTN].statusText, "Connected");
}

TEST_F(DeviceCommands, EndProgramAfterBlocksGivesProgramUpdatedAndTheNewVersion)
{
    StartPanel("device F3 abbr=PS version=020304 mode=bootload new-version=020305\n");
    ASSERT_TRUE(EraseDevice(p, kPSTN, 0xF3));
    // The first three data bytes give the flash address 0x000400, and eight data bytes follow; the
    // simulator's check below finds the first of them, 1, at 0x400.
    const bus::Bytes block = bus::BuildFrame(0xF3, bus::CMD_PROGRAM_BLOCK, {0x00, 0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(SendFrameWaitAck(p, block), SendResult::Ack);
    SendEndProgram(p, 0xF3);
    // Set here because only with this flag set does status 0x05 read "Program updated" rather than
    // "Program exists".
    p.session.DeviceProgrammed = true;
    uint8_t status = 0;
    ASSERT_TRUE(DoGetDeviceStatus(p, kPSTN, 0xF3, status));
    EXPECT_EQ(status, 0x05);
    EXPECT_EQ(p.panel.devices[kPSTN].statusText, "Program updated");
    EXPECT_EQ(Requests(0xF3, bus::CMD_END_PROGRAM), 1);
    Sim([](panelsim::PanelSim& s) {
        // After the end-program command the simulated device reports the new version, so id[4] is
        // 0x05, the last byte of new-version=020305.
        EXPECT_EQ(s.Device(0xF3)->id[4], 0x05);
        EXPECT_EQ(s.FlashByte(0xF3, 0x400), 1);
    });
}

TEST_F(DeviceCommands, ConfigurationOfBothPanelKinds)
{
    StartPanel();
    std::array<uint8_t, 3> bytes{};
    // Starts at -1 so that a kind the call never wrote would fail the check against 0.
    int kind = -1;
    ASSERT_TRUE(GetConfigurationBytes(p, bytes, kind));
    EXPECT_EQ(kind, 0);
    // Keypads 11 and 12 (bits 0, 1), PSTN (0x40) and voice (0x10) present.
    EXPECT_EQ(bytes[0], 0xFC);
    EXPECT_EQ(bytes[1], 0xAF);
    // A successful configuration read logs nothing.
    EXPECT_TRUE(Log().empty());
    // TearDown is called by hand so that a second panel can be started within the same test.
    TearDown();

    // A panel of type 1 with devices 0x21 and 0xE2 is reported as kind 1, with its own
    // configuration bytes.
    StartPanel("panel-type 1\ndevice 21 abbr=ZE\ndevice E2 abbr=RF\n");
    ASSERT_TRUE(GetConfigurationBytes(p, bytes, kind));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(bytes[1], 0xAE);
    EXPECT_EQ(bytes[2], 0x7F);
}

TEST_F(DeviceCommands, ConfigurationWithoutReplyFailsSilently)
{
    StartPanel("fault no-reply target=01 count=0\n");
    std::array<uint8_t, 3> bytes{};
    int kind = -1;
    bool ok = true;
    const uint32_t took = Timed([&] { ok = GetConfigurationBytes(p, bytes, kind); });
    EXPECT_FALSE(ok);
    // A configuration read that fails adds no log line, unlike the status request, and it waits at
    // least 3000 ms first.
    EXPECT_TRUE(Log().empty());
    EXPECT_GE(took, 3000u);
}

TEST_F(DeviceCommands, ConfigurationBehindGarbageAndAfterAWrongChecksum)
{
    StartPanel("fault garble target=01 bytes=0000F601\n");
    std::array<uint8_t, 3> bytes{};
    int kind = -1;
    EXPECT_TRUE(GetConfigurationBytes(p, bytes, kind));
    EXPECT_EQ(bytes[0], 0xFC);
    TearDown();
    StartPanel("fault bad-checksum target=01\n");
    // Each call sends a single request, so the reply with the bad checksum fails the first call
    // and the next call succeeds.
    EXPECT_FALSE(GetConfigurationBytes(p, bytes, kind)) << "one request only";
    EXPECT_TRUE(GetConfigurationBytes(p, bytes, kind));
}

TEST_F(DeviceCommands, DeviceIdReplyCarriesTheRecord)
{
    StartPanel("fault garble target=F3 at=2\n");
    for (int round = 0; round < 2; ++round) {
        // Any bytes left over from the previous round are cleared, so that round 1 must find its
        // own reply.
        p.bus.ClearReceiveBuffer();
        SendReadDeviceId(p.bus, 0xF3);
        const uint32_t start = p.TickCount();
        bool got = false;
        // Wait_ResponseDeviceID is polled until it takes a reply from 0xF3 or kDeviceIdTimeoutMs
        // has passed since the request.
        while (!got && !p.TimeElapsed(start, kDeviceIdTimeoutMs))
            got = Wait_ResponseDeviceID(p.bus, EnvOf(p), 0xF3);
        ASSERT_TRUE(got) << "round " << round;
        const auto& r = p.bus.LastReply;
        // The reply is 21 bytes long, with the device abbreviation "PS" at bytes 5 and 6.
        ASSERT_EQ(r.size(), 21u);
        EXPECT_EQ(std::string(r.begin() + 5, r.begin() + 7), "PS");
        EXPECT_EQ(r[7], 0x02);
        EXPECT_EQ(r[16], 0x01);
        EXPECT_EQ(r[17], 0x02);
    }
    // The garble fault ("at=2") hits one reply, so at least one round skips a wrong preamble
    // before its answer.
    EXPECT_TRUE(Logged("Wait_ResponseDeviceID:Wrong preamble"));
}

// ---- DecodeDeviceStatus by address and the device asked, without the bus

struct DecodeCase {
    const char* what;
    // The source address placed in the canned reply; currentDevice is the device index the caller
    // was asking about.
    uint8_t address;
    int currentDevice;
    uint8_t status;
    int recorded; // device index or -1
    // The log line expected after its first 11 characters, or nullptr when nothing may be logged.
    const char* log;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.what;
}

class DecodeStatus : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeStatus, RecordsTheRightDevice)
{
    const auto& c = GetParam();
    TestProgram tp(kBusTimeScale);
    Program& p = tp.program;
    SessionFileWrites writes;
    // A canned reply with the source address at byte 2 and the status at byte 5;
    // DecodeDeviceStatus reads it from LastReply with no bus involved.
    p.bus.LastReply = {0x00, 0xF6, c.address, 0x03, 0x0A, c.status, 0x00};
    // A snapshot of all the slots, so that every slot except the recorded one can be checked as
    // unchanged.
    const auto before = p.panel.devices;
    EXPECT_EQ(DecodeDeviceStatus(p, c.currentDevice, c.address), c.status);
    EXPECT_EQ(writes.count(), 1) << "the session file is written in every case";
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (i == c.recorded)
            EXPECT_EQ(p.panel.devices[size_t(i)].statusText, DeviceStatusTextOf(c.status, false)) << DeviceName(i);
        else
            EXPECT_EQ(p.panel.devices[size_t(i)].statusText, before[size_t(i)].statusText) << DeviceName(i);
    }
    const auto& lines = p.view.LogLines();
    if (c.log) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(11), c.log);
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// These cases show that the device being checked can take a reply from another address (0x11 is
// recorded under Voice, 0xEF under KB1), while a reply from 0x11 during a GSM check and one from
// 0x99 are not recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeStatus,
    ::testing::Values(
        DecodeCase{"CP", 0x01, 0, 0x00, kCP, "CP Status=00  -  Connected"},
        DecodeCase{"KB1 checked", 0x11, kKB1, 0x05, kKB1, "KB1 Status=05  -  Program exists"},
        DecodeCase{"KB1 address while the voice memory is checked", 0x11, kVoice, 0x85, kVoice,
                   "Voice Memory Status=85  -  Program erased"},
        DecodeCase{"KB1 address while GSM is checked", 0x11, kGSM, 0x00, -1, nullptr},
        DecodeCase{"KB3 checked", 0x13, kKB3, 0x00, kKB3, "KB3 Status=00  -  Connected"},
        DecodeCase{"voice memory", 0xEF, kVoice, 0x00, kVoice, "Voice Flash Status=00  -  Connected"},
        DecodeCase{"voice address while KB1 is checked", 0xEF, kKB1, 0x00, kKB1, "KB1 Status=00  -  Connected"},
        DecodeCase{"unknown byte", 0xF3, kPSTN, 0x42, kPSTN,
                   "PSTN Status=42  -                                "},
        DecodeCase{"zone expander", 0x22, kZE2, 0x00, kZE2, "Zone Expander-2 Status=00  -  Connected"},
        DecodeCase{"communication module", 0xF2, kCM, 0x00, kCM, "Communication module Status=00  -  Connected"},
        DecodeCase{"address nobody has", 0x99, kCP, 0x00, -1, nullptr}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST(DeviceStatusText, ProgrammedFlagAndBlanks)
{
    EXPECT_EQ(DeviceStatusTextOf(0x05, false), "Program exists");
    EXPECT_EQ(DeviceStatusTextOf(0x05, true), "Program updated");
    // A status byte with no text of its own gives 30 spaces.
    EXPECT_EQ(DeviceStatusTextOf(0x42, false), std::string(30, ' '));
}

TEST(BlockBuffer, ClearZeroesPacketSizePlusThree)
{
    TestProgram tp(kBusTimeScale);
    Program& p = tp.program;
    p.bus.BlockBuffer.fill(0xAA);
    p.bus.BlockLength = 40;
    p.Transfer.PacketSize = 64;
    ClearBlockBuffer(p);
    EXPECT_EQ(p.bus.BlockLength, 0);
    // With a PacketSize of 64, bytes 0 to 66 (64 + 3) are zeroed, and byte 67 keeps its 0xAA.
    EXPECT_EQ(p.bus.BlockBuffer[66], 0);
    EXPECT_EQ(p.bus.BlockBuffer[67], 0xAA);
    p.Transfer.PacketSize = 100000; // never beyond the buffer
    ClearBlockBuffer(p);
    // The cleared length is held to the buffer's size, so even the last byte is zeroed.
    EXPECT_EQ(p.bus.BlockBuffer.back(), 0);
}

} // namespace
} // namespace nv::test
