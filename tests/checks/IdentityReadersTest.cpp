// The identity readers on the bus: a device that answers, one that does not
// and one whose reply is damaged; the flash chip lines, the communication
// module's limits and the CP's defaults permission.
#include "BusCommands.h"
#include "ChecksFixture.h"
#include "DeviceIdentity.h"
#include "IdentityReaders.h"
#include "PanelSim.h"

#include <memory>

#include <map>

namespace nv::test {
namespace {

using Record = std::array<uint8_t, 15>;

// The far end of the line: the panel simulator, answering at once.
class SimPort : public bus::BusPort {
public:
    // Takes the scenario by value and moves it into the simulator, so later edits to the fixture's
    // scenario reach the line only through a new Start(). The link is held by reference and must
    // outlive the port.
    SimPort(bus::BusLink& link, panelsim::Scenario scenario) : sim(std::move(scenario)), link_(link) {}
    // Always open: the simulated line needs no setup, so the bus never has to open or reopen it.
    bool IsOpen() override { return true; }
    bool Open() override { return true; }
    // Requests are answered at once. Each reply the simulator returns for these bytes is appended
    // to the link's receive side before Write returns, and the write itself never fails.
    bool Write(const uint8_t* b, size_t n) override
    {
        for (const auto& out : sim.Receive(b, n))
            link_.AppendReceived(out.bytes.data(), out.bytes.size());
        return true;
    }
    panelsim::PanelSim sim;

private:
    bus::BusLink& link_;
};

// Builds a 15-byte identity record: two letters, three bytes taken from the six hex digits of sv6,
// "ENG", 0x00 0x11 0x22, then major, minor, 0x01 and 0x00. For example, Id("010203", 3) is read
// back as the version "DV010203ENG001122".
Record Id(const char* sv6, uint8_t major, uint8_t minor = 0, char a = 'D', char b = 'V')
{
    // hex(k) parses the two characters at offset 2k as hexadecimal, so for "040506" hex(1) is
    // 0x05. sv6 must have at least six hex digits, because std::stoi throws on a pair it cannot
    // parse.
    auto hex = [&](int k) { return uint8_t(std::stoi(std::string(sv6 + 2 * k, 2), nullptr, 16)); };
    return {uint8_t(a), uint8_t(b), hex(0), hex(1), hex(2), 'E', 'N', 'G', 0x00, 0x11, 0x22, major, minor, 0x01,
            0x00};
}

class IdentityReaders : public ChecksTest {
protected:
    // Slow enough that the polls through a garbled reply (one byte dropped
    // per poll, each a sleep) fit in the 3 s reply time-out on a loaded
    // machine: it keeps a second of real time.
    IdentityReaders() : ChecksTest(3.0) {}
    // Detaches the port in the destructor body, which runs before the port member is destroyed, so
    // the bus is not left holding a pointer to a freed port.
    ~IdentityReaders() override { p.bus.AttachPort(nullptr); }
    // Keys the device by its address, so calling it again for the same address replaces the
    // earlier spec; the looping tests rely on this to change one device's record per row.
    void Device(uint8_t address, const Record& id)
    {
        panelsim::DeviceSpec spec;
        spec.address = address;
        spec.id = id;
        scenario.devices[address] = spec;
    }
    // Writes the address as two upper-case hex digits for the fault's target, for example 0xF2
    // becomes "F2"; the buffer holds those two digits and the terminator.
    void Fault(const std::string& kind, uint8_t address, int count = 0)
    {
        char target[3];
        std::snprintf(target, sizeof target, "%02X", address);
        scenario.faults.push_back({kind, target, 1, count});
    }
    // Puts the simulated panel on the line.
    panelsim::PanelSim& Start()
    {
        // Each call builds a fresh simulator from a copy of the current scenario. A test that
        // changes the scenario or calls Device again must therefore call Start again, and the
        // simulator's journal starts empty.
        port = std::make_unique<SimPort>(p.bus, scenario);
        p.bus.AttachPort(port.get());
        return port->sim;
    }
    // Searches the whole log, not only the lines since Mark, for an exact match.
    bool Logged(const std::string& line) const
    {
        const auto log = Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    panelsim::Scenario scenario;
    std::unique_ptr<SimPort> port;
};

// Every device is given a different major, so a suffix taken from the wrong device would show up
// as a mismatch.
TEST_F(IdentityReaders, EveryDeviceRecordsItsSuffixVersionAndMode)
{
    using Entry = bool (*)(Program&);
    // Pairs each device slot with the entry point that checks that device's activity.
    const std::pair<int, Entry> entries[] = {
        {kPSTN, CheckPSTNActive}, {kGSM, CheckGSMActive}, {kHA, CheckHAActive}, {kKB1, CheckKB1Active},
        {kKB2, CheckKB2Active}, {kKB3, CheckKB3Active}, {kKB4, CheckKB4Active}, {kVoice, CheckVoiceActive},
        {kVoiceModule, CheckVoiceModuleActive}, {kRF, CheckRFActive}, {kZE1, CheckZE1Active},
        {kZE2, CheckZE2Active}, {kZE3, CheckZE3Active}, {kZE4, CheckZE4Active}, {kTUI, CheckTUIActive},
        {kCM, CheckComModActive},
    };
    for (const auto& [device, entry] : entries)
        Device(p.panel.devices[size_t(device)].address, Id("010203", uint8_t(device == kCM ? 34 : 3 + device)));
    Start();
    for (const auto& [device, entry] : entries) {
        // Must agree with the major set in the loop above, or the suffix expectation compares
        // against the wrong number.
        const uint8_t major = uint8_t(device == kCM ? 34 : 3 + device);
        Mark();
        EXPECT_TRUE(entry(p)) << DeviceName(device);
        const auto log = LogSinceMark();
        ASSERT_GE(log.size(), 3u);
        // The PSTN check opens with a two-space line; every other device opens with a single
        // space.
        EXPECT_EQ(log[0], device == kPSTN ? "  " : " ");
        EXPECT_EQ(log[1], std::string("Check ") + DeviceName(device) + " activity.");
        EXPECT_EQ(log[2], std::string(DeviceName(device)) + " Curr.Firmware: DV010203ENG001122");
        char suffix[8];
        // %03d pads the major to three digits, so major 3 gives "003" and major 34 gives "034".
        std::snprintf(suffix, sizeof suffix, "%03d", major);
        EXPECT_EQ(p.panel.devices[size_t(device)].sectionSuffix, suffix);
        EXPECT_EQ(p.panel.devices[size_t(device)].updateRecord.SV, "DV010203ENG001122");
        EXPECT_EQ(p.panel.devices[size_t(device)].mode, "Normal");
        // The view shows the same version with dots between the three version bytes and spaces
        // around the language.
        EXPECT_EQ(p.view.Row(device).currentSV, "DV01.02.03 ENG 001122");
    }
}

TEST_F(IdentityReaders, MajorGivesTheSectionSuffix)
{
    // Includes 0 and 255, the ends of the byte range; the suffix stays three digits for both
    // ("000" and "255").
    for (uint8_t major : {uint8_t(3), uint8_t(200), uint8_t(0), uint8_t(255)}) {
        Device(p.panel.devices[kRF].address, Id("010203", major));
        // Start is called on every pass, because Device only changes the scenario and the
        // simulator copies it when it is built.
        Start();
        EXPECT_TRUE(ReadRFIdentity(p));
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", major);
        EXPECT_EQ(p.panel.devices[kRF].sectionSuffix, suffix);
    }
}

TEST_F(IdentityReaders, AbsentDeviceKeepsWhatItHad)
{
    // Only the PSTN is on the line, so the GSM request goes unanswered.
    Device(p.panel.devices[kPSTN].address, Id("010203", 3));
    auto& sim = Start();
    // Values seeded before the read, to show that a failed read leaves them untouched.
    p.panel.devices[kGSM].sectionSuffix = "007";
    p.panel.devices[kGSM].updateRecord.SV = "OLD";
    p.view.SetEditText(kGSM, RowEdit::CurrentSV, "shown");
    Mark();
    EXPECT_FALSE(CheckGSMActive(p));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{" ", "Check GSM activity.", "Error reading GSM  Device ID"}));
    EXPECT_EQ(p.panel.devices[kGSM].sectionSuffix, "007");
    EXPECT_EQ(p.panel.devices[kGSM].updateRecord.SV, "OLD");
    // Mode stays empty because only a successful read sets it to "Normal".
    EXPECT_EQ(p.panel.devices[kGSM].mode, "");
    EXPECT_EQ(p.view.Row(kGSM).currentSV, "shown");
    // The simulator saw exactly one request, so the reader does not retry after the silence.
    EXPECT_EQ(sim.Journal(), std::vector<std::string>{"F4 0E"});
}

TEST_F(IdentityReaders, SilentOrDamagedRepliesFail)
{
    struct Row {
        const char* fault;
        const char* parserLine; // nullptr: none
    };
    const Row rows[] = {
        {"no-reply", nullptr},
        {"bad-checksum", "Wait_ResponseDeviceID:Wrong Chk_Sum"},
    };
    for (const Row& r : rows) {
        // Clears the scenario so the previous row's fault does not carry over into this row.
        scenario = {};
        Device(p.panel.devices[kHA].address, Id("010203", 3));
        Fault(r.fault, p.panel.devices[kHA].address);
        Start();
        // Mode is emptied first, so the check below shows that a failed read does not set it.
        p.panel.devices[kHA].mode = "";
        Mark();
        EXPECT_FALSE(ReadHAIdentity(p)) << r.fault;
        const auto log = LogSinceMark();
        // Only the checksum case has a parser line to look for; a device that never replies
        // produces none.
        if (r.parserLine) {
            EXPECT_NE(std::find(log.begin(), log.end(), r.parserLine), log.end()) << r.fault;
        }
        // In both cases the error line is the last one the reader logs.
        EXPECT_EQ(log.back(), "Error reading HA  Device ID") << r.fault;
        EXPECT_EQ(p.panel.devices[kHA].mode, "") << r.fault;
    }
}

TEST_F(IdentityReaders, GarbageBeforeTheReplyIsSkipped)
{
    // With a garble fault, bytes come before the real reply. The reader drops one per poll and
    // still has to finish within the fixture's 3 s time-out.
    Device(p.panel.devices[kHA].address, Id("010203", 3));
    Fault("garble", p.panel.devices[kHA].address);
    Start();
    EXPECT_TRUE(ReadHAIdentity(p));
    EXPECT_EQ(p.panel.devices[kHA].updateRecord.SV, "DV010203ENG001122");
}

TEST_F(IdentityReaders, FlashChipLinesByHardwareVersion)
{
    struct Row {
        int device;
        uint8_t major, minor;
        const char* line; // nullptr: no flash line
    };
    // Voice major 1 means NAND; major 2 means S25FL0XX, sized by the minor (1 gives 0x3FFFFF, 5
    // gives 0x7FFFFF); major 3 produces no flash line. The LF and DF rows show the same rule with
    // their own sizes.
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
        // The language file answers at 0xEE and the defaults file at 0xED; CheckLFDFActive picks
        // which one to read from the address it is given.
        const uint8_t address = r.device == kVoice ? p.panel.devices[kVoice].address : r.device == kLF ? 0xEE : 0xED;
        Device(address, Id("010203", r.major, r.minor));
        Start();
        Mark();
        const bool ok = r.device == kVoice ? CheckVoiceActive(p) : CheckLFDFActive(p, address);
        EXPECT_TRUE(ok);
        const auto log = LogSinceMark();
        if (r.line) {
            EXPECT_EQ(log.back(), r.line);
        } else {
            // With no flash line the log holds only the spacer, the check line and the firmware
            // line.
            EXPECT_EQ(log.size(), 3u);
        }
    }
}

TEST_F(IdentityReaders, LanguageAndDefaultsFilesShowTheirOwnVersions)
{
    // The two files carry their own letters and version bytes, so a row shown with the other
    // file's version would fail.
    Device(0xEE, Id("010203", 2, 0, 'L', 'F'));
    Device(0xED, Id("040506", 2, 0, 'D', 'F'));
    Start();
    EXPECT_TRUE(CheckLFDFActive(p, 0xEE));
    EXPECT_TRUE(CheckLFDFActive(p, 0xED));
    EXPECT_EQ(p.view.Row(kLF).currentSV, "LF01.02.03 ENG 001122");
    EXPECT_EQ(p.view.Row(kDF).currentSV, "DF04.05.06 ENG 001122");
    EXPECT_EQ(p.panel.devices[kDF].updateRecord.SV, "DF040506ENG001122");
    // Reading the language file again through the identity reader alone still succeeds.
    EXPECT_TRUE(ReadLFDFIdentity(p, 0xEE));
}

TEST_F(IdentityReaders, CommunicationModuleLimitsByHardwareMajor)
{
    // Major 34 gives STR711, 35 gives LPC2387 and 36 gives LPC1768; any other major, such as 1,
    // falls back to STR711's limits. The last row is 35 so that the silent module below has known
    // limits to keep.
    const std::pair<uint8_t, AddressLimits> rows[] = {
        {34, {"STR711", "4000", "C4000"}},
        {35, {"LPC2387", "3000", "7DFFF"}},
        {36, {"LPC1768", "3000", "7FFFF"}},
        {1, {"STR711", "4000", "C4000"}},
        {35, {"LPC2387", "3000", "7DFFF"}},
    };
    for (const auto& [major, limits] : rows) {
        Device(p.panel.devices[kCM].address, Id("010203", major));
        Start();
        EXPECT_TRUE(ReadComModIdentity(p));
        EXPECT_EQ(p.panel.devices[kCM].addressLimits.cpu, limits.cpu) << int(major);
        EXPECT_EQ(p.panel.devices[kCM].addressLimits.low, limits.low) << int(major);
        EXPECT_EQ(p.panel.devices[kCM].addressLimits.high, limits.high) << int(major);
    }
    // A module that does not answer keeps the limits of the last one read.
    scenario = {};
    // The scenario is now empty, so no device answers at the module's address.
    Start();
    EXPECT_FALSE(ReadComModIdentity(p));
    // Still LPC2387, the limits of the last row read.
    EXPECT_EQ(p.panel.devices[kCM].addressLimits.cpu, "LPC2387");
}

TEST_F(IdentityReaders, CpIsJudgedByItsOwnFamily)
{
    // 040100 may not take defaults on a new-family CP (from 040134 on),
    // though an old-family bound (from 010105 on) would allow it.
    Device(p.panel.devices[kCP].address, Id("040100", 32, 0, 'C', 'P'));
    Start();
    p.panel.NewCpFamily = false; // as the previous connect's CP section check left it
    p.description.CpDefaultsAllowed = true;
    Mark();
    EXPECT_TRUE(CheckCPActive(p));
    // The CP check opens with a three-space line.
    EXPECT_EQ(LogSinceMark()[0], "   ");
    // Major 32 puts this CP in the new family, even though the flag was false beforehand.
    EXPECT_TRUE(p.panel.NewCpFamily);
    EXPECT_FALSE(p.description.CpDefaultsAllowed);
    // The suffix comes from major 32.
    EXPECT_EQ(p.panel.devices[kCP].sectionSuffix, "032");

    // Major 16 is an old-family CP, and version 010200 is at or above the old family's bound, so
    // defaults become allowed again.
    Device(p.panel.devices[kCP].address, Id("010200", 16, 0, 'C', 'P'));
    Start();
    EXPECT_TRUE(ReadCPIdentity(p));
    EXPECT_FALSE(p.panel.NewCpFamily);
    EXPECT_TRUE(p.description.CpDefaultsAllowed);
}

TEST_F(IdentityReaders, CpDefaultsStayForbiddenWithoutThePlansVersionRules)
{
    // A CP the rules allow (see above), read before the program wired them.
    Device(p.panel.devices[kCP].address, Id("010200", 16, 0, 'C', 'P'));
    Start();
    // Emptying the plan services leaves the reader without version rules, and it then forbids
    // defaults even for this CP.
    p.services.planServices = {};
    p.description.CpDefaultsAllowed = true;
    EXPECT_TRUE(ReadCPIdentity(p));
    EXPECT_FALSE(p.description.CpDefaultsAllowed);
}

// ---------------------------------------------------------------- communication-module panel

TEST_F(IdentityReaders, ModulePanelTakesTheIdentityFromTheDeviceList)
{
    // Panel type 2 is the communication-module panel, whose readers take identities from the
    // device list instead of the bus.
    p.panel.PanelType = 2;
    ClearDeviceIds(p);
    const Record kb = {'K', 'B', 0x01, 0x02, 0x03, 'E', 'N', 'G', 0x00, 0x11, 0x22, 0x05, 0x02, 0x00, 0x00};
    // Stores KB1's decoded identity as if the device list had reported it.
    p.panel.devices[kKB1].idText = DecodeDeviceId(p, kb.data());
    // Cleared so the check below can be seen to fill it in.
    p.panel.LastDeviceId = {};
    auto& sim = Start();
    Mark();
    EXPECT_TRUE(CheckKB1Active(p));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{" ", "Check Keypad-1 activity.",
                                                         "Keypad-1 Curr.Firmware:KB010203ENG001122 HWV:05.02"}));
    // The major byte 0x05 gives suffix "005".
    EXPECT_EQ(p.panel.devices[kKB1].sectionSuffix, "005");
    // Index 12 of the record is the minor byte, which is 2 here.
    EXPECT_EQ(p.panel.LastDeviceId[12], 2);
    // An empty journal means no request went out on the bus.
    EXPECT_TRUE(sim.Journal().empty());

    // A device the list did not report: false, without an error line.
    Mark();
    // KB2 has no identity in the list, so the check fails without logging an error line.
    EXPECT_FALSE(CheckKB2Active(p));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{" ", "Check Keypad-2 activity."}));
}

// ---------------------------------------------------------------- the panel configuration

TEST_F(IdentityReaders, ConfigurationOfAKestanePanel)
{
    // A CP at address 0x01 on a panel of type 1.
    Device(0x01, Id("010203", 16, 0, 'C', 'P'));
    scenario.panelType = 1;
    scenario.config = panelsim::Bytes{0xFA, 0xBF, 0xDF}; // keypads 11 and 13, PSTN, TUI
    Start();
    int panelVersionWrites = 0;
    // Counts the panel-version writes; reading the configuration should trigger exactly one.
    p.bus.services.writePanelVersion = [&] { ++panelVersionWrites; };
    // A flag left over from an earlier connect, which the read must clear because RF is not in
    // this configuration.
    p.panel.devices[kRF].present = true; // from an earlier connect
    // Five devices are present: the CP, the PSTN, the two keypads and the TUI.
    EXPECT_EQ(ReadPanelConfiguration(p), 5);
    EXPECT_EQ(p.panel.PanelType, 1);
    EXPECT_EQ(panelVersionWrites, 1);
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_EQ(p.panel.devices[size_t(i)].present, i == kCP || i == kPSTN || i == kKB1 || i == kKB2 || i == kTUI)
            << DeviceName(i);
    }
    // The second keypad takes address 0x13 from the configuration.
    EXPECT_EQ(p.panel.devices[kKB2].address, 0x13);
    EXPECT_EQ(p.view.StatusText(0), "Device present :5");
    // The configuration bytes are logged in upper-case hex, separated by two spaces.
    EXPECT_TRUE(Logged("CP-Kestane Configuration bytes: FA  BF  DF"));
}

TEST_F(IdentityReaders, ConfigurationNotReadLeavesNothingPresent)
{
    Device(0x01, Id("010203", 16, 0, 'C', 'P'));
    Fault("no-reply", 0x01);
    Start();
    p.panel.PanelType = 1;
    p.panel.devices[kPSTN].present = true;
    // With no reply, nothing counts as present, not even the CP; the panel type is kept but
    // earlier present flags are cleared.
    EXPECT_EQ(ReadPanelConfiguration(p), 0);
    EXPECT_EQ(p.panel.PanelType, 1);
    EXPECT_FALSE(p.panel.devices[kPSTN].present);
    EXPECT_FALSE(p.panel.devices[kCP].present);
    EXPECT_EQ(p.view.StatusText(0), "Device present :0");
}

TEST_F(IdentityReaders, ModulePanelListsItsDevices)
{
    scenario.panelType = 2;
    Device(0x01, Id("040200", 32, 0, 'C', 'P'));
    Device(0x14, Id("010203", 3, 0, 'K', 'B'));
    Device(0xF2, Id("010203", 35, 0, 'C', 'M'));
    Device(0xF3, Id("010203", 3, 0, 'P', 'S'));
    scenario.devices[0xF3].inList = false; // on the bus but missing from the list
    Start();
    p.panel.PanelType = 2;
    p.panel.NewCpFamily = true;
    p.panel.devices[kCP].targetSV = "CP041000ENG001122";
    // Three devices are present: the CP, the keypad and the module. The device at 0xF3 answers on
    // the bus but is missing from the list, so it is not counted.
    EXPECT_EQ(ReadPanelConfiguration(p), 3);
    EXPECT_TRUE(p.panel.devices[kCP].present);
    EXPECT_TRUE(p.panel.devices[kKB1].present);
    EXPECT_TRUE(p.panel.devices[kCM].present);
    EXPECT_FALSE(p.panel.devices[kPSTN].present);
    // The keypad found at 0x14 becomes KB1.
    EXPECT_EQ(p.panel.devices[kKB1].address, 0x14);
    EXPECT_EQ(p.description.ConvInfoSection, "ConvInfoKRVQ");
    EXPECT_EQ(p.view.StatusText(0), "Device present :3");

    // The identities come from the list now.
    EXPECT_TRUE(CheckKB1Active(p));
    EXPECT_EQ(p.panel.devices[kKB1].sectionSuffix, "003");
    // The PSTN is not in the list, so the check fails without an error line.
    EXPECT_FALSE(CheckPSTNActive(p));
    EXPECT_FALSE(Logged("Error reading PSTN  Device ID"));
}

} // namespace
} // namespace nv::test
