// Load File, Connect and Update against the panel simulator over a
// pseudo-terminal with the real serial component: the whole road to
// "Update complete." on each kind of panel, with the CP's parameters
// converted or taken from a defaults file, then the ends that must never
// read so.
#include "../cpparams/ExportFileSupport.h"
#include "../images/Tools.h"
#include "Connect.h"
#include "DemoUpdatePanel.h"
#include "CpDefaults.h"
#include "CpParamCopy.h"
#include "EndOfSession.h"
#include "ImagePrep.h"
#include "LoadFile.h"
#include "SessionFiles.h"
#include "SessionSim.h"
#include "UpdateRun.h"

#include <algorithm>

namespace nv::test {
namespace {

const std::string kDemo = NV_DEMO_DIR;

const std::string kScenario = panelsim::kDemoUpdatePanel;
constexpr const char* kSections = panelsim::kDemoUpdateSections;

class UpdateSim : public SessionSimAt<10> {
protected:
    void SetUpPanel(const std::string& faults = "", const std::string& scenario = kScenario,
                    const std::string& sections = kSections)
    {
        Start(scenario + faults, "9600,n,8,1");
        for (const char* f : {"pstn.hex", "ha.hex"})
            std::filesystem::copy_file(kDemo + "/" + f, tp.dir.File(f));
        // S-records with CR LF between them, as the Windows tools write them.
        RunTool("srec_cat " + Quote(kDemo + "/cp.mhx") + " -motorola -o " + Quote(tp.dir.File("cp.mhx")) +
                " -motorola -line-termination=crlf");
        WriteBootIni();
        WriteDescription(sections);
        MakeFolder("ConvInfo");
        // The conversion marks the image, so the write-back can be told apart.
        tp.tamrel.ExpectConvert({.edit = [](std::vector<uint8_t>& image) { image[0] = 0xC5; image[1] = 0x3A; }});
        AcConnectExecute(p);
        ASSERT_TRUE(p.view.Control("BitBtnUpdate").enabled);
        ASSERT_EQ(Ticked(), (std::vector<std::string>{"CP", "PSTN", "HA"}));
    }
    std::vector<uint8_t> CpParams()
    {
        return Sim([](panelsim::PanelSim& s) { return std::vector<uint8_t>(s.CpParams().begin(), s.CpParams().end()); });
    }
    // From the first session-file write that holds `text` on, the device at
    // bus address `target` (two hex digits) answers nothing.
    void SilenceOnceWritten(const std::string& text, const std::string& target)
    {
        SetSessionFileWriter([this, text, target](const std::string& path, std::string_view data, std::string* error) {
            if (!silenced && data.find(text) != std::string_view::npos) {
                silenced = true;
                Sim([&](panelsim::PanelSim& s) {
                    panelsim::FaultSpec f;
                    f.kind = "no-reply";
                    f.target = target;
                    f.count = 0;
                    s.AddFault(f);
                    return 0;
                });
            }
            return WriteFileAtomic(path, data, error);
        });
    }
    bool silenced = false;
    std::string resultText; // what the Update result dialog read
    void ExpectResultDialog()
    {
        tp.prompts.ExpectModal("TFormUpdateErr", DialogResult::Ok, [this] {
            resultText = p.session.UpdateDone && !p.session.UpdateError ? "Update complete." : "Update failed.";
        });
    }
};

// ---------------------------------------------------------------- the three kinds of panel

// A piece of a firmware file: `length` random bytes at `address`.
struct Chunk {
    uint32_t address;
    uint32_t length;
};

// One device's firmware file, written by srec_cat, and the device byte
// addresses the update programs from it.
struct Firmware {
    const char* file;  // as the description names it; ".mhx": S-records, else Intel HEX
    uint8_t address;   // the device's bus address
    uint32_t first;    // the device byte addresses the update writes
    uint32_t last;
    std::vector<Chunk> chunks = {};
    bool demo = false; // the demo file of that name (with the chunks added to it)
};

struct PanelKind {
    const char* name;
    int panelType;
    std::string devices;  // the scenario's device lines
    std::string sections; // the description's device sections
    std::vector<Firmware> firmware;
    std::vector<std::string> ticked; // device keys, in device order
    // The versions the rows show after the update, by device key.
    std::vector<std::pair<std::string, std::string>> versionsAfter;
    const char* convInfo;   // the conversion folder of the panel
    bool defaultsFile = false; // the CP's parameters come from a defaults file
};

void PrintTo(const PanelKind& c, std::ostream* os) { *os << c.name; }

constexpr const char* kDefaultsName = "def.srp";
// A defaults file of type 6 with its shorter data block.
constexpr int32_t kDefaultsType = 6;
constexpr size_t kDefaultsDataSize = 3168;
const ExportHeaderKey kDefaultsKey = TestKey(16);

// The CP's image ends 8 bytes short of its last address: FFFFF8..FFFFFF are
// never sent, although every CP file here holds data there.
const Firmware kCpFirmware{"cp.mhx", 0x01, 0xFC0000, 0xFFFFF7, {{0xFD2000, 0x100}, {0xFFFF00, 0x100}}, true};

class UpdatePanels : public UpdateSim, public ::testing::WithParamInterface<PanelKind> {
protected:
    // Writes the description and its firmware files into their own folder,
    // chooses it with Load File and connects.
    void LoadAndConnect(const PanelKind& c)
    {
        Start("panel-type " + std::to_string(c.panelType) + "\nspeed 115200\nmodule hw 10 sw 22\n" + c.devices,
              "9600,n,8,1");
        p.settings.UsbAdapterPort = c.panelType == 2 ? kSimComPort : 0;
        WriteBootIni("Earlier.INI");
        MakeFolder("updates");
        for (const auto& f : c.firmware)
            WriteFirmware(f);
        std::string sections = c.sections;
        if (c.defaultsFile) {
            sections.insert(sections.find("\r\n") + 2, std::string("Defaults=") + kDefaultsName + "\r\n");
            tp.dir.Write(kInstallIniName, KeyIni(kDefaultsKey));
            tp.dir.Write(kDefaultsName, MakeSrp({.type = kDefaultsType, .dataSize = kDefaultsDataSize}, kDefaultsKey));
        }
        WriteDescription(sections, "updates/Update.INI");
        MakeFolder(c.convInfo);
        tp.tamrel.ExpectConvert({.edit = [](std::vector<uint8_t>& image) { image[0] = 0xC5; image[1] = 0x3A; }});

        tp.prompts.ExpectOpen(tp.dir.File("updates/Update.INI"));
        AcLoadFileExecute(p);
        ASSERT_TRUE(p.view.Control("BitBtnConnect").enabled);
        AcConnectExecute(p);
        ASSERT_EQ(p.panel.PanelType, c.panelType);
        ASSERT_TRUE(p.view.Control("BitBtnUpdate").enabled);
        ASSERT_EQ(Ticked(), c.ticked);
        if (c.defaultsFile) {
            // The description names the file: the box is offered, and ticked.
            ASSERT_TRUE(p.view.Control(kControlCheckBoxDef).enabled);
            p.view.SetControlChecked(kControlCheckBoxDef, true);
        }
    }
    void WriteFirmware(const Firmware& f)
    {
        const std::string out = tp.dir.File(std::string("updates/") + f.file);
        const std::string format = Motorola(f) ? " -motorola" : " -intel";
        if (f.demo && f.chunks.empty()) {
            std::filesystem::copy_file(kDemo + "/" + f.file, out);
            return;
        }
        std::string command = "srec_cat";
        if (f.demo)
            command += " " + Quote(kDemo + "/" + f.file) + format;
        for (size_t i = 0; i < f.chunks.size(); ++i) {
            const std::string bin = tp.dir.File(std::string(f.file) + std::to_string(i) + ".bin");
            WriteBytes(bin, RandomBytes(f.chunks[i].length, f.address * 16u + unsigned(i)));
            command += " " + Quote(bin) + " -binary -offset " + std::to_string(f.chunks[i].address);
        }
        // S-records with CR LF between them, as the Windows tools write them.
        RunTool(command + " -o " + Quote(out) + format + (Motorola(f) ? " -line-termination=crlf" : ""));
    }
    static bool Motorola(const Firmware& f) { return std::string_view(f.file).ends_with(".mhx"); }
    // srec_cat's reading of a firmware file from `first` to `last`, blank
    // where the file holds nothing.
    std::string FileBytes(const Firmware& f, uint32_t first, uint32_t last)
    {
        const std::string out = tp.dir.File("oracle.bin");
        const std::string range = std::to_string(first) + " " + std::to_string(uint64_t(last) + 1);
        const std::string format = Motorola(f) ? " -motorola" : " -intel";
        RunTool("srec_cat " + Quote(tp.dir.File(std::string("updates/") + f.file)) + format + " -crop " + range +
                " -fill 0xFF " + range + " -offset -" + std::to_string(first) + " -o " + Quote(out) + " -binary");
        return ReadBytes(out);
    }
    // The addresses outside [first, last] at which the device's flash is not blank.
    std::vector<size_t> WrittenOutside(const Firmware& f)
    {
        return Sim([&](panelsim::PanelSim& s) {
            std::vector<size_t> out;
            const auto& flash = s.Device(f.address)->flash;
            for (size_t a = 0; a < flash.size(); ++a)
                if ((a < f.first || a > f.last) && flash[a] != 0xFF)
                    out.push_back(a);
            return out;
        });
    }
};

TEST_P(UpdatePanels, LoadConnectUpdateProgramsEveryDeviceAndCarriesTheParameters)
{
    const PanelKind& c = GetParam();
    LoadAndConnect(c);
    if (HasFatalFailure())
        return;
    const auto before = CpParams();

    // What the session files go through: the Modes of DevStatus.INI (one
    // entry per change) and the markers, in the order written; the records
    // and the markers on disk when the devices are back in normal operation.
    std::vector<std::string> trace;
    std::string lastMode;
    MemIniFile atInit;
    bool markersAtInit = false;
    SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
        if (path == p.paths.DevStatusIniPath) {
            const MemIniFile ini(data);
            const std::string mode = "Mode=" + ini.ReadString("Status", "Mode", "<none>");
            if (mode != lastMode) {
                lastMode = mode;
                trace.push_back(mode);
                if (mode == "Mode=Init") {
                    atInit.SetText(data);
                    markersAtInit = true;
                    for (const auto& key : c.ticked)
                        markersAtInit = markersAtInit && MarkerFileExists(p, DeviceIndexOfKey(key));
                }
            }
        } else if (path.ends_with(".UPD")) {
            trace.push_back(path.substr(path.find_last_of('/') + 1));
        }
        return WriteFileAtomic(path, data, error);
    });
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_TRUE(Logged("Update complete."));
    EXPECT_FALSE(p.session.UpdateError);

    // Every device's flash is its file (srec_cat's reading) over the range
    // the update writes, and blank everywhere else.
    for (const auto& f : c.firmware) {
        EXPECT_EQ(Flash(f.address, f.first, f.last), FileBytes(f, f.first, f.last)) << f.file;
        EXPECT_EQ(WrittenOutside(f), std::vector<size_t>{}) << f.file;
    }
    // The CP file's last 8 bytes hold data, which the CP never receives.
    EXPECT_NE(FileBytes(kCpFirmware, 0xFFFFF8, 0xFFFFFF), std::string(8, '\xFF'));
    const auto log = Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with(kLogTailNotSent); }),
              1);

    // The CP's parameter memory: the converted parameters, or the defaults
    // file's data block (blank behind it) up to the panel's own last 16
    // bytes, which are never written.
    auto expected = before;
    if (c.defaultsFile) {
        const std::string data = DataBlock(kDefaultsDataSize);
        std::copy(data.begin(), data.end(), expected.begin());
        std::fill(expected.begin() + kDefaultsDataSize, expected.begin() + 0xFF0, 0xFF);
        EXPECT_TRUE(Logged(std::string(kLogCpParamsFromFile) + kDefaultsName));
        EXPECT_EQ(LogCount(kLogCpDefaultUploadComplete), 1);
        EXPECT_EQ(std::count_if(tp.tamrel.calls.begin(), tp.tamrel.calls.end(),
                                [](const auto& call) { return call.function == "BufToBuf"; }),
                  0);
    } else {
        expected[0] = 0xC5;
        expected[1] = 0x3A;
        EXPECT_FALSE(Logged(kLogCpDefaultUploadComplete));
        // Every conversion check ran with the panel's own folder.
        int checks = 0;
        for (const auto& call : tp.tamrel.calls)
            if (call.function == "Check") {
                ++checks;
                EXPECT_EQ(call.convInfo, c.convInfo);
            }
        EXPECT_GE(checks, 1);
    }
    EXPECT_EQ(CpParams(), expected);

    // The bus and every device back in normal operation; the devices answer
    // with their new versions and the rows show them.
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.BusMode(); }), 5);
    for (const auto& f : c.firmware)
        EXPECT_FALSE(Sim([&](panelsim::PanelSim& s) { return s.Device(f.address)->bootload; })) << f.file;
    for (const auto& [key, version] : c.versionsAfter)
        EXPECT_EQ(p.view.Row(DeviceIndexOfKey(key)).currentSV, version) << key;
    EXPECT_TRUE(Logged("Active device after  update:" + std::to_string(c.ticked.size())));

    // From the connect's Normal to Bootload before any device is
    // programmed, a marker after each, Init with every device recorded as
    // programmed, then Normal.
    std::vector<std::string> expectedTrace = {"Mode=Normal", "Mode=Bootload"};
    for (const auto& key : c.ticked)
        expectedTrace.push_back(MarkerFileName(DeviceIndexOfKey(key)));
    expectedTrace.push_back("Mode=Init");
    expectedTrace.push_back("Mode=Normal");
    EXPECT_EQ(trace, expectedTrace);
    EXPECT_TRUE(markersAtInit);
    for (const auto& key : c.ticked)
        EXPECT_EQ(atInit.ReadString("Updated devices", key, "<none>"), "Program updated") << key;
    // A completed session leaves no interrupted session behind: the check
    // after the update writes DevStatus.INI afresh, in normal mode.
    EXPECT_EQ(DevStatus("Status", "Mode"), "Normal");
    EXPECT_EQ(DevStatus("Updated devices", "CP"), "<none>");
    for (const auto& key : c.ticked)
        EXPECT_FALSE(MarkerFileExists(p, DeviceIndexOfKey(key))) << key;
    EXPECT_FALSE(FileExists(CpParamsCopyPath(p)));
    EXPECT_TRUE(p.view.WindowEnabled());
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
}

constexpr const char* kCpDevice =
    "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00 flash=1000000 new-version=010204\n";
constexpr const char* kPstnDevice =
    "device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02 flash=8000 new-version=020305\n";
constexpr const char* kCpSection =
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n";
constexpr const char* kPstnSection =
    "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n";

// The first kind with the demo files of the simulator.
const PanelKind kFirstKind{
    "FirstKind",
    0,
    std::string(kCpDevice) + kPstnDevice +
        "device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00 flash=4000 unit=2 new-version=020001\n",
    std::string(kCpSection) + kPstnSection +
        "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n",
    {kCpFirmware, {"pstn.hex", 0xF3, 0x400, 0x7FFF, {}, true}, {"ha.hex", 0x41, 0, 0x3C07, {}, true}},
    {"CP", "PSTN", "HA"},
    {{"CP", "CP01.02.04 ENG 001122"}, {"PSTN", "PS02.03.05 ENG"}, {"HA", "HA02.00.01 ENG 000000"}},
    "ConvInfo"};

// The second kind (Kestane: three configuration bytes, the second parameter
// family) with a zone expander; files of several pieces, one at each end.
const PanelKind kSecondKind{
    "SecondKindWithZoneExpander",
    1,
    "device 01 abbr=CP version=020103 lang=ENG defaults=001122 hw=01.00 flash=1000000 new-version=020104\n" +
        std::string(kPstnDevice) +
        "device 21 abbr=HZ version=030000 lang=ENG defaults=000000 hw=01.00 flash=8000 unit=2 new-version=030001\n",
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP020104ENG001122\r\nFILE=cp.mhx\r\n" +
        std::string(kPstnSection) +
        "[HZE001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HZ030001ENG000000\r\nFILE=ze.hex\r\n",
    {kCpFirmware,
     {"pstn.hex", 0xF3, 0x400, 0x7FFF, {{0x400, 0x200}, {0x5000, 0x140}, {0x7FC0, 0x40}}},
     {"ze.hex", 0x21, 0, 0x3C07, {{0x0, 0x200}, {0x1A00, 0x100}, {0x3C00, 0x8}}}},
    {"CP", "PSTN", "ZE1"},
    {{"CP", "CP02.01.04 ENG 001122"}, {"PSTN", "PS02.03.05 ENG"}, {"ZE1", "HZ03.00.01 ENG 000000"}},
    "ConvInfoKes"};

// Reached through the communication module, which is programmed too.
const PanelKind kCommunicationModule{
    "ThroughCommunicationModule",
    2,
    std::string(kCpDevice) + kPstnDevice +
        "device F2 abbr=CM version=050000 lang=ENG defaults=000000 hw=01.00 flash=100000 new-version=050001\n",
    std::string(kCpSection) + kPstnSection +
        "[CM001]\r\nCPU=STR711\r\nSA=4000\r\nEA=C4000\r\nSV=CM050001ENG000000\r\nFILE=cm.hex\r\n",
    {kCpFirmware,
     {"pstn.hex", 0xF3, 0x400, 0x7FFF, {{0x400, 0x100}, {0x6000, 0x80}}},
     {"cm.hex", 0xF2, 0x4000, 0xC3FFF, {{0x4000, 0x800}, {0x23450, 0x130}, {0xC3F00, 0x100}}}},
    {"CP", "PSTN", "CM"},
    {{"CP", "CP01.02.04 ENG 001122"}, {"PSTN", "PS02.03.05 ENG"}, {"CM", "CM05.00.01 ENG 000000"}},
    "ConvInfoGPRS"};

PanelKind WithDefaultsFile(PanelKind c, const char* name)
{
    c.name = name;
    c.defaultsFile = true;
    return c;
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdatePanels,
                         ::testing::Values(kFirstKind, kSecondKind, kCommunicationModule,
                                           WithDefaultsFile(kFirstKind, "FirstKindWithDefaultsFile"),
                                           WithDefaultsFile(kCommunicationModule,
                                                            "ThroughCommunicationModuleWithDefaultsFile")),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateSim, TheSessionsSavedParameterCopyIsConvertedNotTheCpsMemory)
{
    // A copy of an earlier attempt of this session (the CP's memory as it
    // was first read); the CP's memory itself may hold anything by now.
    SetUpPanel();
    std::string copy(4096, '\x11');
    copy[2] = '\x22';
    tp.dir.Write(kCpParamsCopyName, copy);
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_TRUE(Logged(std::string(kLogCpParamsFromCopy) + kCpParamsCopyName));
    EXPECT_FALSE(Logged("CP Parameters Upload start")); // the CP's memory was not read
    // The converted copy, up to the panel's own last 16 bytes (never written).
    std::vector<uint8_t> expected(copy.begin(), copy.begin() + 0xFF0);
    expected[0] = 0xC5;
    expected[1] = 0x3A;
    const auto params = CpParams();
    EXPECT_EQ(std::vector<uint8_t>(params.begin(), params.begin() + 0xFF0), expected);
}

TEST_F(UpdateSim, BootloadModeIsOnDiskBeforeTheFirstBroadcast)
{
    SetUpPanel();
    int broadcastsBeforeBootload = -1;
    SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
        if (broadcastsBeforeBootload < 0 && data.find("Mode=Bootload") != std::string_view::npos)
            broadcastsBeforeBootload = Requests(0x00, 0x0B);
        return WriteFileAtomic(path, data, error);
    });
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);
    EXPECT_EQ(broadcastsBeforeBootload, 0);
    EXPECT_EQ(resultText, "Update complete.");
}

TEST_F(UpdateSim, WithoutItsDefaultsFileNothingIsStarted)
{
    SetUpPanel();
    p.paths.SetCpDefaultsFile("missing.srp");
    p.view.SetControlEnabled("CheckBoxDef", true);
    p.view.SetControlChecked("CheckBoxDef", true);
    tp.prompts.ExpectMessage("CP Defaults parameters file has not been found!");
    const int broadcasts = Requests(0x00, 0x0B);
    BitBtnUpdateClick(p);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(Requests(0x00, 0x0B), broadcasts);
    EXPECT_TRUE(p.view.Control("BitBtnUpdate").enabled);
}

TEST_F(UpdateSim, AProgrammedDeviceSilentAfterTheUpdateIsNamed)
{
    // The HA is programmed and reports status 5, then never answers again
    // once the devices are back in normal operation.
    SetUpPanel();
    SilenceOnceWritten("Mode=Init", "41");
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);

    ASSERT_TRUE(silenced);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_TRUE(Logged(std::string("HA") + kLogNoAnswerAfterUpdate));
    EXPECT_FALSE(Logged(std::string("PSTN") + kLogNoAnswerAfterUpdate));
    EXPECT_FALSE(Logged(std::string("Control Panel") + kLogNoAnswerAfterUpdate));
    EXPECT_TRUE(Logged("Active device after  update:2"));
    // Every selected device was programmed and its parameters written.
    EXPECT_EQ(resultText, "Update complete.");
    EXPECT_FALSE(p.panel.devices[kHA].activeAfterUpdate);
    EXPECT_FALSE(p.view.Row(kHA).boxEnabled);
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
}

// ---------------------------------------------------------------- what a completed run must have done

// From main type 1 to the bridge version itself: the first pass lands on the
// target, so its image is what the CP gets back (a second pass from the
// bridge to the bridge would find identical versions and write nothing).
TEST_F(UpdateSim, ToTheBridgeVersionTheFirstPassIsTheWholeConversion)
{
    std::string scenario = kScenario;
    scenario.replace(scenario.find("new-version=010204"), 18, "new-version=020104");
    std::string sections = kSections;
    sections.replace(sections.find("SV=CP010204"), 11, "SV=CP020104");
    SetUpPanel("", scenario, sections);
    const auto before = CpParams();
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);

    EXPECT_EQ(resultText, "Update complete.");
    std::vector<std::string> calls;
    for (const auto& call : tp.tamrel.calls)
        calls.push_back(call.function + " " + call.source + ">" + call.destination + " " + call.convInfo);
    // One check, one conversion, and the notes read once the image is written.
    EXPECT_EQ(calls, (std::vector<std::string>{"Check S10203>S20104 ConvInfo", "BufToBuf S10203>S20104 ",
                                               "GetNewParams S10203>S20104 "}));
    auto expected = before;
    expected[0] = 0xC5;
    expected[1] = 0x3A;
    EXPECT_EQ(CpParams(), expected) << "the converted parameters are in the CP";
    EXPECT_FALSE(Logged("Identical CP-Parameters versions!"));
}

// The session record is what lets the next connect find devices left in
// bootload mode: without it, nothing is sent to the bus.
TEST_F(UpdateSim, WithoutTheSessionRecordNothingIsSent)
{
    SetUpPanel();
    SetSessionFileWriter([](const std::string& path, std::string_view data, std::string* error) {
        if (data.find("Mode=Bootload") != std::string_view::npos) {
            *error = "disk full";
            return false;
        }
        return WriteFileAtomic(path, data, error);
    });
    const int broadcasts = Requests(0x00, 0x0B);
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    tp.prompts.ExpectMessage(kMsgSessionNotRecorded);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update failed.");
    EXPECT_TRUE(Logged(kMsgSessionNotRecorded));
    EXPECT_EQ(Requests(0x00, 0x0B), broadcasts) << "no enter-bootload broadcast";
    for (uint8_t a : {0x01, 0xF3, 0x41})
        EXPECT_EQ(Requests(a, 0x0C), 0) << "never erased: " << int(a);
    EXPECT_EQ(DevStatus("Status", "Mode"), "Normal");
}

// Defaults that the end of the session owes the CP (the CP itself was not
// programmed) and cannot write: the session fails and is kept, so the next
// connect resumes it; the devices that heard the enter-bootload broadcast
// are sent back.
TEST_F(UpdateSim, DefaultsOwedAtTheEndThatCannotBeWrittenFailTheSession)
{
    std::string sections = kSections;
    sections.insert(sections.find("\r\n") + 2, std::string("Defaults=") + kDefaultsName + "\r\n");
    tp.dir.Write(kInstallIniName, KeyIni(kDefaultsKey));
    tp.dir.Write(kDefaultsName, MakeSrp({.type = kDefaultsType, .dataSize = kDefaultsDataSize}, kDefaultsKey));
    SetUpPanel("fault nack target=params count=0\n", kScenario, sections);
    ASSERT_TRUE(p.view.Control(kControlCheckBoxDef).enabled);
    p.view.SetControlChecked(kControlCheckBoxDef, true);
    p.view.SetTicked(kCP, false);
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    ExpectResultDialog();
    BitBtnUpdateClick(p);

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update failed.");
    EXPECT_FALSE(Logged("Update complete."));
    EXPECT_TRUE(Logged(kLogCpDefaultUploadError));
    EXPECT_TRUE(Logged(kLogSessionKept));
    EXPECT_EQ(ReadDeviceStatusFile(p), dsBootload) << "the next connect resumes";
    EXPECT_EQ(Requests(0x01, 0x0C), 0) << "the CP was not programmed";
    for (uint8_t a : {0x01, 0xF3, 0x41})
        EXPECT_FALSE(Sim([&](panelsim::PanelSim& s) { return s.Device(a)->bootload; })) << int(a);
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.BusMode(); }), 5);
}

// A bootload check that fails before any device was erased: the devices are
// sent back and nothing changed, so nothing is left to resume.
TEST_F(UpdateSim, ABootloadCheckFailedBeforeAnyEraseLeavesNoSessionToResume)
{
    SetUpPanel();
    SilenceOnceWritten("Mode=Bootload", "41");
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    tp.prompts.ExpectMessage(kMsgNotInBootload);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);

    ASSERT_TRUE(silenced);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(resultText, "Update failed.");
    for (uint8_t a : {0x01, 0xF3, 0x41})
        EXPECT_EQ(Requests(a, 0x0C), 0) << "never erased: " << int(a);
    EXPECT_TRUE(Logged("Turn mode to:Init"));
    EXPECT_FALSE(Logged(kLogSessionKept));
    EXPECT_NE(ReadDeviceStatusFile(p), dsBootload) << "the next connect takes the fresh road";
    for (uint8_t a : {0x01, 0xF3})
        EXPECT_FALSE(Sim([&](panelsim::PanelSim& s) { return s.Device(a)->bootload; })) << int(a);
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    std::string faults;
    std::vector<MsgAnswer> retryAnswers; // answers to " Update fail. ..."
    std::vector<std::string> messages;   // further messages, in order after the answers
    std::vector<std::string> logged;
    bool sessionKept;
    bool cpConversionFails = false;
    // Faults that come into play during the run: when a session file write
    // holds `lateWhen`, or at the first answer to the retry question when
    // `lateWhen` is empty. `leaveBootload` also returns every device to
    // normal operation at that moment.
    std::string lateFaults = {};
    std::string lateWhen = {};
    bool leaveBootload = false;
    // [Updated devices] entries the kept session records ("<none>": none).
    std::vector<std::pair<std::string, std::string>> records = {};
    // Marker files: device index and whether it must exist.
    std::vector<std::pair<int, bool>> markers = {};
    // Devices (bus address) that must never have been erased.
    std::vector<uint8_t> neverErased = {};
    // Lines the log must hold exactly so often.
    std::vector<std::pair<std::string, int>> logCounts = {};
    // A dialog shown before `messages` (the connection error).
    std::string dialogFirst = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateFailures : public UpdateSim, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailures, NeverReadsUpdateComplete)
{
    const FailureCase& c = GetParam();
    SetUpPanel(c.faults);
    if (c.cpConversionFails) {
        tp.tamrel.conversions.clear();
        for (int attempt = 0; attempt < 2; ++attempt)
            tp.tamrel.ExpectConvert({.result = 3});
    }
    bool injected = false;
    auto inject = [&] {
        if (injected || c.lateFaults.empty())
            return;
        injected = true;
        std::string error;
        const auto late = panelsim::ParseScenario(std::string(kScenario) + c.lateFaults, &error);
        ASSERT_TRUE(late) << error;
        Sim([&](panelsim::PanelSim& s) {
            for (const auto& f : late->faults)
                s.AddFault(f);
            if (c.leaveBootload)
                for (uint8_t a : {0x01, 0xF3, 0x41})
                    s.Device(a)->bootload = false;
            return 0;
        });
    };
    if (!c.lateWhen.empty())
        SetSessionFileWriter([&](const std::string& path, std::string_view data, std::string* error) {
            if (data.find(c.lateWhen) != std::string_view::npos)
                inject();
            return WriteFileAtomic(path, data, error);
        });
    tp.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
    for (auto a : c.retryAnswers)
        tp.prompts.ExpectMessage("Continue with next attempt to update modules ?", a, [&] {
            if (c.lateWhen.empty())
                inject();
        });
    if (!c.dialogFirst.empty())
        tp.prompts.ExpectModal(c.dialogFirst);
    for (const auto& m : c.messages)
        tp.prompts.ExpectMessage(m);
    ExpectResultDialog();
    BitBtnUpdateClick(p);
    SetSessionFileWriter(nullptr);
    EXPECT_TRUE(c.lateFaults.empty() || injected);

    EXPECT_TRUE(tp.prompts.AllUsed());
    if (HasFailure())
        for (auto& l : Log())
            std::cerr << l << "\n";
    EXPECT_EQ(resultText, "Update failed.");
    EXPECT_FALSE(Logged("Update complete."));
    for (const auto& line : c.logged)
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(FileExists(p.paths.DevStatusIniPath), c.sessionKept);
    if (c.sessionKept) {
        EXPECT_EQ(ReadDeviceStatusFile(p), dsBootload); // the next connect resumes
    }
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    if (c.cpConversionFails) {
        // The CP keeps its firmware and its parameters: never erased, never written.
        EXPECT_EQ(Requests(0x01, 0x0C), 0);
        EXPECT_EQ(Requests(0x01, 0x10), 0);
        EXPECT_EQ(DevStatus("Updated devices", "CP"), "Update error");
        EXPECT_FALSE(MarkerFileExists(p, kCP));
        EXPECT_TRUE(MarkerFileExists(p, kPSTN));
    }
    for (const auto& [key, value] : c.records)
        EXPECT_EQ(DevStatus("Updated devices", key), value) << key;
    for (const auto& [index, exists] : c.markers)
        EXPECT_EQ(MarkerFileExists(p, index), exists) << DeviceKey(index);
    for (uint8_t a : c.neverErased)
        EXPECT_EQ(Requests(a, 0x0C), 0) << int(a);
    for (const auto& [line, n] : c.logCounts)
        EXPECT_EQ(LogCount(line), n) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateFailures,
    ::testing::Values(
        FailureCase{"TransferFailsRetryNo", "fault nack target=F3 count=0\n", {MsgAnswer::No},
                    {"PSTN Update Failed."},
                    {"Update failed for device: PSTN", "PSTN update error:4"}, true},
        FailureCase{"TransferFailsRetryYesThenNo", "fault nack target=F3 count=0\n", {MsgAnswer::Yes, MsgAnswer::No},
                    {"PSTN Update Failed."}, {"Check all devices for Bootload mode"}, true},
        FailureCase{"EraseFails", "fault no-reply target=41 at=3 count=0\n", {MsgAnswer::No}, {},
                    {"HA update error:3", "Flash erasing fail"}, true},
        FailureCase{"CpConversionFails", "", {MsgAnswer::No}, {},
                    {kLogCpNotConverted, "Control Panel update error:5"}, true, true},
        // The PSTN never leaves its erased state: its status after the end
        // of programming reads 85, on both attempts.
        FailureCase{"StatusAfterEndIsNot5", "fault stay-erased target=F3 count=0\n", {MsgAnswer::No},
                    {"PSTN Update Failed."},
                    {"End program for device: PSTN", "PSTN update error:2", "Program erased", "PSTNUpdate Failed."},
                    true, false, "", "", false,
                    {{"CP", "Program updated"}, {"PSTN", "Update error"}},
                    {{kCP, true}, {kPSTN, false}}, {}, {{"End program for device: PSTN", 2}}},
        FailureCase{"NoStatusAfterEnd", "fault no-status-after-end target=F3 count=0\n", {MsgAnswer::No},
                    {"PSTN Update Failed."},
                    {"End program for device: PSTN", "PSTN update error:1", "PSTN Update fail"},
                    true, false, "", "", false,
                    {{"CP", "Program updated"}, {"PSTN", "Update error"}},
                    {{kCP, true}, {kPSTN, false}}, {}, {{"End program for device: PSTN", 2}}},
        // The connection module is gone by the time the PSTN has failed
        // twice: the run stops at once, before the HA and before the
        // retry question.
        FailureCase{"ModuleGoneAfterTwoFailures", "fault nack target=F3 count=0\n", {}, {"PSTN Update Failed."},
                    {"PSTN update error:4"}, true, false, "fault module-gone\n", "CP=Program updated", false,
                    {{"CP", "Program updated"}}, {{kCP, true}, {kPSTN, false}, {kHA, false}}, {0x41},
                    {{"Erasing PSTN .", 2}}, "TFormCommError"},
        // The user goes on, but the HA has left bootload mode and answers
        // no status request any more: three attempts to bring it back, then
        // the run ends with its failure kept.
        FailureCase{"BootloadReentryFailsThreeTimes", "fault nack target=F3 count=0\n", {MsgAnswer::Yes}, {},
                    {"Update failed for device: PSTN"}, true, false,
                    "fault never-bootload target=41\nfault no-reply target=41 count=0\n", "", true,
                    {{"CP", "Program updated"}, {"PSTN", "Update error"}, {"HA", "Program updated"}},
                    {{kCP, true}, {kPSTN, false}, {kHA, true}}, {},
                    {{"Check all devices for Bootload mode", 4}, {"Erasing PSTN .", 2}}},
        // The CP is programmed but its converted parameters are refused from
        // the second chunk on: the CP counts as failed, on both attempts.
        FailureCase{"CpParameterWriteBackFails", "fault nack target=params at=2 count=0\n", {MsgAnswer::No},
                    {"Control Panel Update Failed."},
                    {kLogCpParamsNotWritten, "Control Panel update error:6"}, true, false, "", "", false,
                    {{"CP", "Update error"}, {"PSTN", "Program updated"}, {"HA", "Program updated"}},
                    {{kCP, false}, {kPSTN, true}, {kHA, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The wait for a new-family CP's upgrade after the update scales with the
// CP's time factor, as the transfer's time estimate does (TransferWalkTest).
TEST(EndOfSession, TheCpUpgradeWaitFollowsTheCpTimeFactor)
{
    struct Case {
        bool newFamily;
        const char* target;
        int64_t tenths;
    } cases[] = {
        {false, "CP041000ENG000000", 150}, // old family: the lower factor
        {true, "CP041000ENG000000", 240},  // subtype 0x10: the higher factor
        {true, "CP040F00ENG000000", 150},
    };
    for (const auto& c : cases) {
        TestProgram t;
        t.program.panel.NewCpFamily = c.newFamily;
        t.program.panel.devices[kCP].targetSV = c.target;
        t.program.settings.UploadTimeEstimate = 300000;
        EXPECT_EQ(CpUpgradeWaitTenths(t.program), c.tenths) << c.target;
        t.program.settings.UploadTimeEstimate = 1000000;
        EXPECT_EQ(CpUpgradeWaitTenths(t.program), c.tenths * 10 / 3) << c.target;
    }
}

} // namespace
} // namespace nv::test
