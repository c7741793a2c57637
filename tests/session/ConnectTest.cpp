// The connect sequence against the panel simulator over a pseudo-terminal
// with the real serial component: the three kinds of panel, the failure
// table, the empty panel that is turned back to normal mode, the scan
// budgets, and the window kept painting while it waits.
#include "BootloadControl.h"
#include "Connect.h"
#include "DeviceIdentity.h"
#include "DeviceRows.h"
#include "DeviceScans.h"
#include "SessionSim.h"

namespace nv::test {
namespace {

// Every scenario here shares the link speed and communication-module line; the device lines and
// any fault lines are appended after it.
constexpr const char* kModule = "speed 115200\nmodule hw 10 sw 22\n";

// The description sections give target versions one step above the simulated devices' versions, so
// at first these devices are not identical to their targets. The AllIdenticalAtLevel0 case below
// sets the devices to exactly these versions.
constexpr const char* kCpSection =
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n";
constexpr const char* kPstnSection = "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n";
constexpr const char* kHaSection = "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";
constexpr const char* kZe1Section = "[HZE001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HZ030001ENG000000\r\nFILE=ze.hex\r\n";
constexpr const char* kCmSection = "[CM001]\r\nCPU=STR711\r\nSA=4000\r\nEA=C4000\r\nSV=CM050001ENG000000\r\nFILE=cm.hex\r\n";

// The panel's devices at bus addresses 01, F3 and 41; the rows they fill are keyed CP, PSTN and
// HA.
constexpr const char* kCpDevice = "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00\n";
constexpr const char* kPstnDevice = "device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02\n";
constexpr const char* kHaDevice = "device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00\n";

using ConnectSim = SessionSimAt<10>;

// ---------------------------------------------------------------- three panels

struct PanelCase {
    const char* name;
    std::string scenario;
    std::string sections;
    bool usbAdapter; // reached through the communication module
    // The type the simulator reports; it is expected back both in PanelType and in the "Panel
    // version" entry of DevStatus.INI.
    int panelType;
    std::vector<std::string> devices; // keys of the rows filled, in order
    std::vector<std::pair<std::string, std::string>> versions; // key, current version shown
};

// gtest prints a parameter through this, so a failing case is shown by its name.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class ConnectPanels : public ConnectSim, public ::testing::WithParamInterface<PanelCase> {};

// The same checks run for all three panel kinds. Only the scenario, the description sections, the
// adapter port and the expected rows differ.
TEST_P(ConnectPanels, FillsTicksWritesTheSessionFilesAndOffersUpdate)
{
    const PanelCase& c = GetParam();
    // The boot settings start the port at 9600 baud. The simulator runs at 115200, so the connect
    // must change the speed to reach it.
    Start(c.scenario, "9600,n,8,1");
    WriteBootIni();
    WriteDescription(c.sections);
    MakeFolder("ConvInfoGPRS");
    // A nonzero adapter port marks the panel as reached through the communication module; zero
    // marks a direct link.
    p.settings.UsbAdapterPort = c.usbAdapter ? 7 : 0;
    // A session file of an earlier, finished session is replaced.
    tp.dir.Write("PSTN.UPD", "");

    // The whole connect runs synchronously, so every check below sees its finished state.
    AcConnectExecute(p);

    EXPECT_EQ(p.panel.PanelType, c.panelType);
    // Ticked and Enabled return row keys in row order. Each device found must end both ticked and
    // enabled, and no other row may.
    EXPECT_EQ(Ticked(), c.devices);
    EXPECT_EQ(Enabled(), c.devices);
    for (const auto& [key, version] : c.versions) {
        const int i = DeviceIndexOfKey(key);
        EXPECT_EQ(p.view.Row(i).name, DeviceName(i)) << key;
        EXPECT_EQ(p.view.Row(i).currentSV, version) << key;
        // Only non-emptiness is checked: the target text comes from the description, not from the
        // panel.
        EXPECT_FALSE(p.view.Row(i).targetSV.empty()) << key;
    }
    // Update offered; no end of session at access level 2.
    EXPECT_TRUE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_TRUE(p.view.Control("BitBtnConnect").enabled);
    EXPECT_TRUE(p.view.WindowEnabled());
    // The connect leaves the window usable but the system menu disabled, so the program cannot be
    // closed from it while a session is open.
    EXPECT_FALSE(p.view.SystemMenuEnabled());
    EXPECT_EQ(SessionEnds(), 0);
    // A successful connect saves no log; saved logs in the failure table mark errors.
    EXPECT_EQ(saveLogs, 0);

    // DevStatus.INI: written afresh, in normal mode, with the panel type.
    EXPECT_FALSE(FileExists(tp.dir.File("PSTN.UPD")));
    // Mode "Normal" shows the connect left the bus in normal mode and wrote that state.
    EXPECT_EQ(DevStatus("Status", "Mode"), "Normal");
    EXPECT_EQ(DevStatus("Type", "Panel version"), std::to_string(c.panelType));
    for (const auto& key : c.devices)
        EXPECT_EQ(DevStatus("Device mode", key), "Normal") << key;
    // DevParam.INI: one section per device, with the target version.
    for (const auto& key : c.devices) {
        EXPECT_NE(DevParam(key, "TargetSV"), "<none>") << key;
        EXPECT_NE(DevParam(key, "SV"), "<none>") << key;
    }
    // No GSM is on any of these panels, so it gets no section.
    EXPECT_EQ(DevParam("GSM", "SV"), "<none>");

    // The log lines of the sequence, in order.
    const std::vector<std::string> expected = {
        "Update data configuration file: Update.INI", "Bootload mode:NORMAL", "Autodetect",
        "Turn mode to:", "Set BUS in Normal Mode", "Turn mode to:Normal",
        "Check for active devices update parameters", "Checking versions compatibility."};
    // The search resumes after the previous match, so the expected lines must appear in this
    // order. Other lines may come between them.
    auto log = Log();
    size_t at = 0;
    for (const auto& line : expected) {
        auto it = std::find(log.begin() + long(at), log.end(), line);
        ASSERT_NE(it, log.end()) << "missing in order: " << line;
        at = size_t(it - log.begin()) + 1;
    }
}

// The generator names each instance after its case name, so one kind can be picked with a gtest
// filter.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectPanels,
    ::testing::Values(
        PanelCase{"FirstKindBehindTarvix",
                  std::string("panel-type 0\n") + kModule + kCpDevice + kPstnDevice + kHaDevice,
                  std::string(kCpSection) + kPstnSection + kHaSection,
                  false,
                  0,
                  {"CP", "PSTN", "HA"},
                  {{"CP", "CP01.02.03 ENG 001122"}, {"PSTN", "PS02.03.04 ENG"}}},
        PanelCase{"SecondKindWithZoneExpander",
                  std::string("panel-type 1\n") + kModule + kCpDevice + kPstnDevice +
                      "device 21 abbr=HZ version=030000 lang=ENG defaults=000000 hw=01.00\n",
                  std::string(kCpSection) + kPstnSection + kZe1Section,
                  false,
                  1,
                  {"CP", "PSTN", "ZE1"},
                  {{"ZE1", "HZ03.00.00 ENG 000000"}}},
        PanelCase{"CommunicationModule",
                  std::string("panel-type 2\n") + kModule + kCpDevice + kPstnDevice +
                      "device F2 abbr=CM version=050000 lang=ENG defaults=000000 hw=01.00\n",
                  std::string(kCpSection) + kPstnSection + kCmSection,
                  true,
                  2,
                  {"CP", "PSTN", "CM"},
                  {{"CM", "CM05.00.00 ENG 000000"}}}),
    [](const auto& info) { return std::string(info.param.name); });


// ---------------------------------------------------------------- failure table

std::string Panel(const std::string& extra = "")
{
    // Extra scenario lines, mostly fault directives, follow the standard three-device panel.
    return std::string("panel-type 0\n") + kModule + kCpDevice + kPstnDevice + kHaDevice + extra;
}
// These sections match the three devices of Panel(), so a case using them fails only through its
// faults or settings.
const std::string kGoodSections = std::string(kCpSection) + kPstnSection + kHaSection;

struct Prompt {
    bool modal;
    // A modal prompt is matched by dialog name, a message by text it contains.
    std::string text; // message text (contained) or dialog name
    // The answer given to a message prompt. Cases that only need the message shown keep Ok.
    MsgAnswer answer = MsgAnswer::Ok;
};

// None writes no data file. Missing names a file that is never created. Corrupted writes a file
// that is not an update description. Plain writes the case's sections.
enum class DataFile { None, Missing, Corrupted, Plain };

struct FailCase {
    const char* name;
    std::string scenario;
    bool bootIni;
    DataFile dataFile;
    std::string sections;
    int accessLevel;
    std::vector<Prompt> prompts;
    // The number of log saves expected. The cases expect 1 where the connect ran into trouble
    // after reaching the panel or after a level-1 prompt, otherwise 0.
    int saveLogs;
    bool updateEnabled;
    bool endOfSession;
    bool noDevices; // ended with srNoDevices (UpdateDone set)
    std::vector<std::string> logged;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ConnectFailures : public ConnectSim, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ConnectFailures, PromptSaveLogAndResult)
{
    const FailCase& c = GetParam();
    Start(c.scenario, "9600,n,8,1");
    if (c.bootIni) {
        // The boot INI names the data file; only the Plain case names the file WriteDescription
        // creates.
        const char* name = c.dataFile == DataFile::Corrupted ? "Update.dat"
                           : c.dataFile == DataFile::Missing ? "Missing.dat"
                                                             : "Update.INI";
        WriteBootIni(name, c.accessLevel);
    }
    // The access level is set in the running settings as well as in the boot INI, so the connect
    // sees it either way.
    p.settings.AccessLevel = c.accessLevel;
    if (c.dataFile == DataFile::Corrupted)
        tp.dir.Write("Update.dat", "this is no update data file\r\n");
    if (c.dataFile == DataFile::Plain)
        WriteDescription(c.sections);
    // Each prompt is queued before the connect. AllUsed below then fails if any queued prompt was
    // never shown.
    for (const auto& pr : c.prompts) {
        if (pr.modal)
            tp.prompts.ExpectModal(pr.text);
        else
            tp.prompts.ExpectMessage(pr.text, pr.answer);
    }

    AcConnectExecute(p);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(saveLogs, c.saveLogs);
    EXPECT_EQ(p.view.Control("BitBtnUpdate").enabled, c.updateEnabled);
    EXPECT_EQ(SessionEnds(), c.endOfSession ? 1 : 0);
    // UpdateDone is expected set only when the connect ends because no device answered.
    EXPECT_EQ(p.session.UpdateDone, c.noDevices);
    // Every outcome, success or failure, must give the window and the Connect button back.
    EXPECT_TRUE(p.view.WindowEnabled());
    EXPECT_TRUE(p.view.Control("BitBtnConnect").enabled);
    for (const auto& line : c.logged)
        EXPECT_TRUE(Logged(line)) << line;
}

// The description gives HA at 010002 while its panel case reports HA at 010001. That pair must be
// refused as incompatible.
const char* kIncompatibleHa = "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA010002ENG000000\r\nFILE=ha.hex\r\n";
// The HA section lacks its CPU key. The connect should still count three active devices but only
// two for updating, as the level-0 row's log lines show.
const char* kHaWithoutCpu = "[HA001]\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectFailures,
    ::testing::Values(
        FailCase{"NoBootIni", Panel(), false, DataFile::None, "", 2, {}, 0, false, true, false, {}},
        FailCase{"NoDataFile", Panel(), true, DataFile::Missing, "", 2,
                 {{false, "The required DAT file cannot be found. Load a DAT file and try to connect again."}},
                 0, false, true, false, {"Update data configuration file: Missing.dat"}},
        FailCase{"CorruptedFile", Panel(), true, DataFile::Corrupted, "", 2,
                 {{false, "File: Update.dat is currupted. Use <Load File> button for new selection."}},
                 0, false, true, false, {}},
        FailCase{"ModuleSilent", Panel("fault module-gone at=1\n"), true, DataFile::Plain, kGoodSections, 2,
                 {{true, "TFormCommError"}}, 1, false, true, false, {"Timeout:Wrong Connection."}},
        FailCase{"BusNormalModeRefused", Panel("fault bus-trouble\n"), true, DataFile::Plain, kGoodSections, 2,
                 {{true, "TFormCommError"}}, 0, false, true, false, {"Setting BUS in Normal Mode error"}},
        FailCase{"NoDevice", Panel("fault no-reply target=01 count=0\n"), true, DataFile::Plain, kGoodSections, 2, {},
                 0, false, true, true, {"Turn devices from BL-Mode to Normal Mode"}},
        FailCase{"NoActiveDevice",
                 std::string("panel-type 0\n") + kModule + kCpDevice + "fault no-reply target=01 at=2 count=0\n", true,
                 DataFile::Plain, kGoodSections, 2, {}, 0, false, true, false, {"Check Control Panel activity."}},
        FailCase{"NoDeviceForUpdate", Panel(), true, DataFile::Plain, "[Other]\r\nKey=1\r\n", 2, {}, 0, false,
                 true, false, {}},
        FailCase{"IncompatibleVersions",
                 std::string("panel-type 0\n") + kModule + kCpDevice +
                     "device 41 abbr=HA version=010001 lang=ENG defaults=000000 hw=01.00\n",
                 true, DataFile::Plain, std::string(kCpSection) + kIncompatibleHa, 2,
                 {{false, "Uncompatible versions found for selected devices! Update canceled."}}, 1, false, true,
                 false, {"Uncompatible versions found! Update canceled."}},
        FailCase{"WrongParametersLevel0", Panel(), true, DataFile::Plain,
                 std::string(kCpSection) + kPstnSection + kHaWithoutCpu, 0,
                 {{false, "A device with wrong update parameters has been found. As a result, the update will be "
                          "canceled."}},
                 0, false, true, false, {"Active device found:3", "Device for updating:2"}},
        FailCase{"WrongParametersLevel1Yes", Panel(), true, DataFile::Plain,
                 std::string(kCpSection) + kPstnSection + kHaWithoutCpu, 1,
                 {{false, "See LOG for details. Update anyway?", MsgAnswer::Yes}}, 1, true, true, false, {}},
        FailCase{"WrongParametersLevel1No", Panel(), true, DataFile::Plain,
                 std::string(kCpSection) + kPstnSection + kHaWithoutCpu, 1,
                 {{false, "See LOG for details. Update anyway?", MsgAnswer::No}}, 1, false, true, false, {}},
        FailCase{"WrongParametersLevel2", Panel(), true, DataFile::Plain,
                 std::string(kCpSection) + kPstnSection + kHaWithoutCpu, 2, {}, 0, true, false, false, {}},
        FailCase{"AllIdenticalAtLevel0",
                 std::string("panel-type 0\n") + kModule +
                     "device 01 abbr=CP version=010204 lang=ENG defaults=001122 hw=01.00\n"
                     "device F3 abbr=PS version=020305 lang=ENG defaults=FFFFFF hw=01.02\n",
                 true, DataFile::Plain, std::string(kCpSection) + kPstnSection, 0,
                 {{false, "All devices allowed for update have identical software version. Update canceled."}}, 0,
                 false, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- empty panel, scan budgets

TEST_F(ConnectSim, APanelThatFirstReportsNoDeviceIsTurnedToNormalModeOnce)
{
    // The CP misses its first configuration request only.
    Start(Panel("fault no-reply target=01 at=1 count=1\n"), "9600,n,8,1");
    // The standard setup: a boot INI naming the description and matching sections. Only the fault
    // differs from a good connect.
    WriteBootIni();
    WriteDescription(kGoodSections);
    AcConnectExecute(p);
    // The first miss makes the panel look empty, so the connect turns devices back to normal mode.
    // That must happen exactly once, not again on the retry that succeeds.
    EXPECT_EQ(LogCount("Turn devices from BL-Mode to Normal Mode"), 1);
    // The CP is asked twice: the request it ignores, and the one after the turn to normal mode.
    EXPECT_EQ(Requests(0x01, 0x13), 2);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"CP", "PSTN", "HA"}));
    EXPECT_TRUE(p.view.Control("BitBtnUpdate").enabled);
}

struct ScanCase {
    const char* name;
    std::string faults;
    // The window, in milliseconds, that the timed scan must fall within.
    uint32_t atLeastMs, belowMs;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// At a fifth of real time a silent device's 3 s identity wait still takes
// 600 ms: a reply that a loaded machine delivers late must not turn the
// answering GSM into a silent one (each such miss adds a whole pass).
class ScanBudget : public SessionSimAt<5>, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanBudget, GsmExpectedStretchesTheScan)
{
    const ScanCase& c = GetParam();
    // A PSTN that never answers keeps the scan going to its budget.
    Start(std::string("panel-type 0\n") + kModule + kCpDevice + kPstnDevice +
          "device F4 abbr=GS version=020000 lang=ENG defaults=000000 hw=01.00\n"
          "fault no-reply target=F3 count=0\n" + c.faults);
    // The configuration read returns the expected device count and sets GsmExpected. Here that is
    // CP, PSTN and GSM, three in all.
    p.panel.ExpectedDeviceCount = ReadPanelConfiguration(p);
    ASSERT_EQ(p.panel.ExpectedDeviceCount, 3);
    ASSERT_TRUE(p.panel.GsmExpected);
    int found = 0;
    // From the start tick of the scan, after its first second.
    const uint32_t ms = Timed([&] { found = ScanActiveDevices(p); }) - kScanStartDelayMs;
    EXPECT_GE(ms, c.atLeastMs);
    // The upper bound keeps a wrongly silent GSM from passing: a silent GSM costs extra identity
    // waits on each pass.
    EXPECT_LT(ms, c.belowMs);
    // Found never includes the always-silent PSTN. An answering GSM gives 2 with the CP. For the
    // late case the count depends on whether the GSM ended up marked active.
    EXPECT_EQ(found, c.faults.empty() ? 2 : p.panel.devices[kGSM].active ? 2 : 1);
}

// One pass with the PSTN silent (and the GSM silent) costs 19 slots of 70 ms
// and a 3 s identity wait per silent device.
INSTANTIATE_TEST_SUITE_P(
    Gsm, ScanBudget,
    ::testing::Values(ScanCase{"Answering", "", 26000, 26000 + 9000},
                      ScanCase{"Silent", "fault no-reply target=F4 count=0\n", 65000, 65000 + 12000},
                      ScanCase{"AnsweringLate", "fault no-reply target=F4 at=1 count=5\n", 26000, 50000}),
    [](const auto& info) { return std::string(info.param.name); });


// ---------------------------------------------------------------- painting while waiting

TEST_F(ConnectSim, TheBusyWindowKeepsBeingPumpedThroughTheWaits)
{
    Start(Panel(), "9600,n,8,1");
    WriteBootIni();
    WriteDescription(kGoodSections);
    using Steady = std::chrono::steady_clock;
    // Time stamps of each pump made while the window was disabled, used below to find the longest
    // gap.
    std::vector<Steady::time_point> busyPumps;
    bool pumpedWhileIdle = false;
    // As the program does: the window's events are handled in the waits only
    // while a command holds the window disabled.
    tp.pumpingClock.SetPump([&] {
        // While the window is enabled nothing is pumped here, mirroring the program.
        if (p.view.WindowEnabled())
            return;
        busyPumps.push_back(Steady::now());
        p.Pump();
    }, std::this_thread::get_id());
    // Pump must never run with the window enabled; this flag catches it if it does.
    p.pumpHook = [&] { pumpedWhileIdle |= p.view.WindowEnabled(); };

    const auto start = Steady::now();
    AcConnectExecute(p);
    const auto took = Steady::now() - start;

    ASSERT_TRUE(p.view.Control("BitBtnUpdate").enabled);
    ASSERT_GE(busyPumps.size(), 10u);
    // The gap before the first pump counts too, so a long wait before any pumping also fails.
    auto maxGap = busyPumps.front() - start;
    // The largest step between successive busy pumps is the longest time the window went
    // unhandled.
    for (size_t i = 1; i < busyPumps.size(); ++i)
        maxGap = std::max(maxGap, busyPumps[i] - busyPumps[i - 1]);
    // The connect's waits add up to seconds of clock time; the window is
    // handled many times a second through them.
    EXPECT_LT(maxGap, std::chrono::milliseconds(300)) << "of " << (took / std::chrono::milliseconds(1)) << " ms";
    EXPECT_FALSE(pumpedWhileIdle);
}

}  // namespace
}  // namespace nv::test
