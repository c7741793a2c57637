// The resume of an interrupted bootload session against the panel simulator
// over a pseudo-terminal: a first program object connects and starts an
// update (device lists saved, enter-bootload broadcast, Mode "Bootload"),
// then it is gone as after a crash; a second program object on the same
// folder and the same simulated panel connects and finds the session.
#include "../cpparams/ExportFileSupport.h"
#include "../images/Tools.h"
#include "CpDefaults.h"
#include "BootloadControl.h"
#include "BusFrame.h"
#include "CheckServices.h"
#include "CommModem.h"
#include "Connect.h"
#include "DemoUpdatePanel.h"
#include "DeviceRows.h"
#include "Files.h"
#include "Ini.h"
#include "PanelSim.h"
#include "PlanFile.h"
#include "PlanServices.h"
#include "PortTable.h"
#include "PtyServer.h"
#include "Resume.h"
#include "ScriptedPrompts.h"
#include "ScriptedTamrel.h"
#include "SerialBusPort.h"
#include "SessionFiles.h"
#include "TempDir.h"
#include "TestProgram.h"
#include "UpdateRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace nv::test {
namespace {

constexpr double kScale = 10.0;
constexpr int kPort = 7;

// One life of the program: its own clock, prompts, program object, port
// table and serial component, on the folder and the panel it is given.
struct ProgramRun {
    ProgramRun(const std::string& dir, panelsim::PtyServer& server)
        : clock(kScale), pumping(clock), program(pumping, prompts, dir), ports(dir), comm(clock, ports), port(comm)
    {
        program.log.timeText = [] { return std::string("12:00:00"); };
        program.tamrel = &tamrel;
        EXPECT_TRUE(ports.Register(kPort, server.SlavePath()));
        program.settings.CommPort = kPort;
        AttachSerialPort(program, comm, port);
        InstallCheckServices(program);
        InstallPlanServices(program);
        InstallDeviceRowHandler(program);
        program.services.shell.saveLog = [this] { ++saveLogs; };
        program.view.SetControlEnabled("BitBtnConnect", true);
        program.settings.AccessLevel = 2;
        program.settings.Speed = 0;
    }
    ~ProgramRun()
    {
        program.bus.AttachPort(nullptr);
        comm.SetPortOpen(false);
    }
    std::vector<std::string> Log() { return LogTexts(program); }
    int LogCount(const std::string& text) { return LogTextCount(program, text); }

    ScaledClock clock;
    PumpingClock pumping;
    ScriptedPrompts prompts;
    ScriptedTamrel tamrel;
    Program program;
    PortTable ports;
    TCommModem comm;
    SerialBusPort port;
    int saveLogs = 0;
};

constexpr const char* kSections =
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n"
    "[CP032]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP040204ENG001122\r\nFILE=cp.mhx\r\n"
    "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n"
    "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";

std::string Panel(int kind, const std::string& cpVersion, const std::string& cpHw, int speed = 115200)
{
    return "panel-type " + std::to_string(kind) + "\nspeed " + std::to_string(speed) +
           "\nmodule hw 10 sw 22\n"
           "device 01 abbr=CP version=" +
           cpVersion + " lang=ENG defaults=001122 hw=" + cpHw +
           "\n"
           "device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02\n"
           "device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00\n";
}

class ResumeSim : public ::testing::Test {
protected:
    void StartPanel(const std::string& scenario)
    {
        std::string error;
        auto s = panelsim::ParseScenario(scenario, &error);
        ASSERT_TRUE(s) << error;
        sim = std::make_unique<panelsim::PanelSim>(*s);
        server = std::make_unique<panelsim::PtyServer>(*sim, kScale);
        ASSERT_TRUE(server->Start(&error)) << error;
        dir.Write("Update.INI", std::string("[Update version]\r\nVersion=test 1\r\n") + kSections);
        dir.Write("cp.mhx", "S9030000FC\r\n");
        dir.Write("pstn.hex", ":00000001FF\r\n");
        dir.Write("ha.hex", ":00000001FF\r\n");
        std::filesystem::create_directories(dir.File("ConvInfoGPRS"));
    }
    void WriteBootIni(int speed)
    {
        dir.Write(BootIniName, "[Comm settings]\r\nCommPort=7\r\nSpeed=" + std::to_string(speed) +
                                   "\r\n[Configuration]\r\nVZAccess=2\r\n[Update]\r\nData File=" +
                                   dir.File("Update.INI") + "\r\n");
    }
    void TearDown() override
    {
        if (server)
            server->Stop();
    }

    // The first life: a fresh connect, then the update's first steps up to
    // the record of bootload mode, and the program is gone.
    void InterruptedUpdate(bool usbAdapter, int speed = 0)
    {
        ProgramRun run(dir.Path(), *server);
        run.program.settings.UsbAdapterPort = usbAdapter ? kPort : 0;
        run.program.settings.Speed = speed;
        AcConnectExecute(run.program);
        ASSERT_TRUE(run.program.view.Control("BitBtnUpdate").enabled) << "the first connect offers Update";
        SaveDevicesForUpdate(run.program);
        BroadcastEnterBootload(run.program);
        SetSessionMode(run.program, SessionModeValue::Bootload);
        ASSERT_TRUE(AllInBootload());
    }

    bool InBootload(uint8_t address)
    {
        return server->With([&](panelsim::PanelSim& s) { return s.Device(address)->bootload; });
    }
    bool AllInBootload() { return InBootload(0x01) && InBootload(0xF3) && InBootload(0x41); }
    bool NoneInBootload() { return !InBootload(0x01) && !InBootload(0xF3) && !InBootload(0x41); }
    int ExitBootloads()
    {
        return server->With([](panelsim::PanelSim& s) { return s.CountRequests(0xFE, bus::CMD_EXIT_BOOTLOAD); });
    }
    std::string Mode() { return IniFile(dir.File(DevStatusIniName)).ReadString("Status", "Mode", "<none>"); }

    TempDir dir;
    std::unique_ptr<panelsim::PanelSim> sim;
    std::unique_ptr<panelsim::PtyServer> server;
};

// ---------------------------------------------------------------- the two questions

struct AnswerCase {
    const char* name;
    MsgAnswer resume;
    MsgAnswer deleteFiles;
    bool filesKept;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ResumeDeclined : public ResumeSim, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ResumeDeclined, KeepsOrDeletesTheSessionAndNeverLeavesUnrecordedBootloadDevices)
{
    const AnswerCase& c = GetParam();
    StartPanel(Panel(0, "010203", "01.00"));
    WriteBootIni(0);
    InterruptedUpdate(false);
    const int exitsBefore = ExitBootloads();

    {
        ProgramRun run(dir.Path(), *server);
        run.prompts.ExpectMessage(kMsgContinueResume, c.resume);
        run.prompts.ExpectMessage(kMsgDeleteDevicesData, c.deleteFiles);
        run.prompts.ExpectModal("TFormUpdateErr");
        AcConnectExecute(run.program);

        EXPECT_EQ(run.LogCount(kLogResumeDetected), 1);
        EXPECT_EQ(run.LogCount("Bootload mode:BOOTLOAD"), 1);
        // The plan and the ticks of the interrupted run are back.
        for (int i : {kCP, kPSTN, kHA})
            EXPECT_TRUE(run.program.view.Row(i).ticked) << DeviceKey(i);
        EXPECT_FALSE(run.program.session.ResumeSession) << "cleared by the end of the session";
        EXPECT_EQ(run.saveLogs, 0);
    }
    if (c.filesKept) {
        // Still recorded and still in bootload mode: the next start asks again.
        EXPECT_EQ(Mode(), ModeBootload);
        EXPECT_TRUE(AllInBootload());
        ProgramRun again(dir.Path(), *server);
        again.prompts.ExpectMessage(kMsgContinueResume, MsgAnswer::No);
        again.prompts.ExpectMessage(kMsgDeleteDevicesData, MsgAnswer::No);
        again.prompts.ExpectModal("TFormUpdateErr");
        AcConnectExecute(again.program);
        EXPECT_EQ(Mode(), ModeBootload);
    } else {
        // The record goes only after every device has left bootload mode.
        EXPECT_FALSE(FileExists(dir.File(DevStatusIniName)));
        EXPECT_TRUE(NoneInBootload());
        EXPECT_EQ(ExitBootloads(), exitsBefore + 2) << "one while the bus is re-initialised, one before the delete";
        EXPECT_TRUE(FileExists(dir.File(DevParamIniName))) << "the plan stays";
        // The next connect takes the fresh road.
        ProgramRun again(dir.Path(), *server);
        AcConnectExecute(again.program);
        EXPECT_EQ(again.LogCount(kLogResumeDetected), 0);
        EXPECT_TRUE(again.program.view.Control("BitBtnUpdate").enabled);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ResumeDeclined,
                         ::testing::Values(AnswerCase{"NoThenKeep", MsgAnswer::No, MsgAnswer::No, true},
                                           AnswerCase{"NoThenDelete", MsgAnswer::No, MsgAnswer::Yes, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumeSim, WithoutThePlanTheConnectEndsAndTheSessionStays)
{
    StartPanel(Panel(0, "010203", "01.00"));
    WriteBootIni(0);
    InterruptedUpdate(false);
    std::remove(dir.File(DevParamIniName).c_str());

    ProgramRun run(dir.Path(), *server);
    run.prompts.ExpectMessage(std::string(kMsgPlanFileMissing) + dir.File(DevParamIniName));
    run.prompts.ExpectModal("TFormUpdateErr");
    AcConnectExecute(run.program);
    EXPECT_EQ(Mode(), ModeBootload);
    EXPECT_TRUE(AllInBootload()) << "left as recorded";
    EXPECT_FALSE(run.program.view.Control("BitBtnUpdate").enabled);
}

// ---------------------------------------------------------------- the CP's parameters across a kept session

// The demo firmware of the simulator, with a CP whose parameters are
// converted; its write-back is refused from the second chunk on, so that
// the CP keeps a half-written parameter memory.
const std::string kUpdatePanel = std::string(panelsim::kDemoUpdatePanel) + "fault nack target=params at=2 count=0\n";

class ResumeParams : public ResumeSim {
protected:
    void SetUp() override
    {
        StartPanel(kUpdatePanel);
        WriteBootIni(0);
        for (const char* f : {"pstn.hex", "ha.hex"})
            std::filesystem::copy_file(std::string(NV_DEMO_DIR) + "/" + f, dir.File(f),
                                       std::filesystem::copy_options::overwrite_existing);
        // S-records with CR LF between them, as the Windows tools write them.
        RunTool("srec_cat " + Quote(std::string(NV_DEMO_DIR) + "/cp.mhx") + " -motorola -o " +
                Quote(dir.File("cp.mhx")) + " -motorola -line-termination=crlf");
        std::filesystem::create_directories(dir.File("ConvInfo"));
        original = Params();
    }
    std::vector<uint8_t> Params()
    {
        return server->With([](panelsim::PanelSim& s) { return std::vector<uint8_t>(s.CpParams().begin(), s.CpParams().end()); });
    }
    // The conversion marks both ends of the image, so that a write-back cut
    // short shows.
    static void ExpectConversions(ProgramRun& run, int n)
    {
        for (int i = 0; i < n; ++i)
            run.tamrel.ExpectConvert({.edit = [](std::vector<uint8_t>& image) {
                image[0] = 0xC5;
                image[0xF00] = 0x5A;
            }});
    }
    std::vector<uint8_t> Converted() const
    {
        auto out = original;
        out[0] = 0xC5;
        out[0xF00] = 0x5A;
        return out;
    }
    static std::vector<uint8_t> UpToPanelBytes(const std::vector<uint8_t>& v)
    {
        return std::vector<uint8_t>(v.begin(), v.begin() + 0xFF0);
    }
    std::string PlanValue(const std::string& section, const std::string& key)
    {
        return IniFile(dir.File(DevParamIniName)).ReadString(section, key, "<none>");
    }
    // The first life: the CP is programmed but its parameters are refused
    // twice, the PSTN and the HA are programmed; `retry` answers the retry
    // question (Yes: the devices have left bootload mode meanwhile and the
    // HA no longer answers, so the re-entry fails three times).
    void FirstLife(MsgAnswer retry)
    {
        ProgramRun run(dir.Path(), *server);
        ExpectConversions(run, 2);
        AcConnectExecute(run.program);
        ASSERT_TRUE(run.program.view.Control("BitBtnUpdate").enabled);
        run.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
        run.prompts.ExpectMessage("Continue with next attempt to update modules ?", retry, [this, retry] {
            if (retry != MsgAnswer::Yes)
                return;
            server->With([](panelsim::PanelSim& s) {
                for (const char* kind : {"never-bootload", "no-reply"}) {
                    panelsim::FaultSpec f;
                    f.kind = kind;
                    f.target = "41";
                    f.count = 0;
                    s.AddFault(f);
                }
                for (uint8_t a : {0x01, 0xF3, 0x41})
                    s.Device(a)->bootload = false;
                return 0;
            });
        });
        if (retry != MsgAnswer::Yes)
            run.prompts.ExpectMessage("Control Panel Update Failed.");
        run.prompts.ExpectModal("TFormUpdateErr");
        BitBtnUpdateClick(run.program);
        EXPECT_TRUE(run.prompts.AllUsed());
        EXPECT_EQ(run.LogCount("Update complete."), 0);
        EXPECT_EQ(run.LogCount("End program for device: Control Panel"), 2) << "programmed, twice";
        EXPECT_EQ(run.LogCount(kLogCpParamsNotWritten), 2);
        if (HasFailure())
            for (auto& l : run.Log())
                std::cerr << l << "\n";
    }

    // Connects, answers Yes to the resume; what the Update result dialog read.
    static std::string ConnectAndResume(ProgramRun& run)
    {
        std::string result;
        run.prompts.ExpectMessage(kMsgContinueResume, MsgAnswer::Yes);
        run.prompts.ExpectModal("TFormUpdateErr", DialogResult::Ok, [&] {
            result = run.program.session.UpdateDone && !run.program.session.UpdateError ? "Update complete."
                                                                                        : "Update failed.";
        });
        AcConnectExecute(run.program);
        return result;
    }

    std::vector<uint8_t> original;
};

// A session kept after its devices were given up leaves the plan as the run
// saved it: the resume converts the CP's saved parameters from the version
// the CP ran before the update and writes them back whole.
TEST_F(ResumeParams, AKeptSessionResumesFromThePlansOriginalVersions)
{
    FirstLife(MsgAnswer::Yes);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Mode(), ModeBootload);
    EXPECT_EQ(PlanValue("CP", "SV").substr(0, 8), "CP010203") << "the plan still says what the CP ran before";
    ASSERT_NE(UpToPanelBytes(Params()), UpToPanelBytes(Converted())) << "the CP holds half-written parameters";
    ASSERT_TRUE(FileExists(dir.File("CPParams.bin")));

    // The fault is mended; the next connect resumes.
    server->With([](panelsim::PanelSim& s) {
        s.ClearFaults();
        return 0;
    });
    ProgramRun run(dir.Path(), *server);
    ExpectConversions(run, 1);
    const std::string result = ConnectAndResume(run);
    EXPECT_TRUE(run.prompts.AllUsed());
    EXPECT_EQ(result, "Update complete.");
    EXPECT_EQ(run.LogCount("Identical CP-Parameters versions!"), 0);
    EXPECT_EQ(run.LogCount(std::string("CP parameters taken from the copy of this session: CPParams.bin")), 1);
    EXPECT_EQ(UpToPanelBytes(Params()), UpToPanelBytes(Converted()));
    EXPECT_FALSE(FileExists(dir.File("CPParams.bin"))) << "the CP got its parameters back";
    if (HasFailure())
        for (auto& l : run.Log())
            std::cerr << l << "\n";
}

// Declining the resume and deleting the session files keeps the session's
// copy of the CP's parameters when the CP did not get them back: it may be
// the only one left.
TEST_F(ResumeParams, DeletingTheSessionKeepsTheOnlyCopyOfTheParameters)
{
    FirstLife(MsgAnswer::No);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Mode(), ModeBootload);
    ASSERT_TRUE(FileExists(dir.File("CPParams.bin")));

    ProgramRun run(dir.Path(), *server);
    run.prompts.ExpectMessage(kMsgContinueResume, MsgAnswer::No);
    run.prompts.ExpectMessage(kMsgDeleteDevicesData, MsgAnswer::Yes);
    run.prompts.ExpectModal("TFormUpdateErr");
    AcConnectExecute(run.program);
    EXPECT_TRUE(run.prompts.AllUsed());
    EXPECT_FALSE(FileExists(dir.File(DevStatusIniName)));
    EXPECT_FALSE(FileExists(dir.File("CPParams.bin"))) << "no later session takes it for its own";

    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().starts_with("CPParams-"))
            kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    const auto bytes = ReadWholeFile(kept[0], SIZE_MAX);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->end()), original) << "the memory as first read";
    EXPECT_EQ(run.LogCount(std::string(kLogCpParamsCopyKept) + kept[0]), 1) << "the log says where it is";
}

// Defaults that the end of the session owed the CP (not programmed itself)
// and could not write keep the session; the resume, asked to write them as
// the interrupted session was, writes them whole.
TEST_F(ResumeParams, DefaultsNotWrittenAtTheEndAreWrittenByTheResume)
{
    const ExportHeaderKey key = TestKey(16);
    constexpr size_t kDataSize = 3168; // type 6, its shorter data block
    dir.Write(kInstallIniName, KeyIni(key));
    dir.Write("def.srp", MakeSrp({.type = 6, .dataSize = kDataSize}, key));
    std::string sections = kSections;
    sections.insert(sections.find("\r\n") + 2, "Defaults=def.srp\r\n");
    dir.Write("Update.INI", std::string("[Update version]\r\nVersion=test 1\r\n") + sections);
    {
        ProgramRun run(dir.Path(), *server);
        AcConnectExecute(run.program);
        ASSERT_TRUE(run.program.view.Control(kControlCheckBoxDef).enabled);
        run.program.view.SetControlChecked(kControlCheckBoxDef, true);
        run.program.view.SetTicked(kCP, false);
        run.prompts.ExpectMessage("Update selected devices ?", MsgAnswer::Yes);
        run.prompts.ExpectModal("TFormUpdateErr");
        BitBtnUpdateClick(run.program);
        EXPECT_TRUE(run.prompts.AllUsed());
        EXPECT_EQ(run.LogCount(kLogCpDefaultUploadError), 1);
        EXPECT_EQ(run.LogCount("Update complete."), 0);
    }
    ASSERT_EQ(Mode(), ModeBootload);
    server->With([](panelsim::PanelSim& s) {
        s.ClearFaults();
        return 0;
    });

    ProgramRun run(dir.Path(), *server);
    const std::string result = ConnectAndResume(run);
    EXPECT_TRUE(run.prompts.AllUsed());
    EXPECT_EQ(result, "Update complete.");
    EXPECT_EQ(run.LogCount("Update complete."), 1);
    EXPECT_EQ(run.LogCount(kLogCpDefaultUploadComplete), 1);
    auto expected = original;
    const std::string data = DataBlock(kDataSize);
    std::copy(data.begin(), data.end(), expected.begin());
    std::fill(expected.begin() + kDataSize, expected.begin() + 0xFF0, 0xFF);
    EXPECT_EQ(UpToPanelBytes(Params()), UpToPanelBytes(expected));
    EXPECT_EQ(Mode(), ModeNormal) << "the session is over";
    EXPECT_FALSE(FileExists(dir.File("PSTN.UPD"))) << "markers gone";
    if (HasFailure())
        for (auto& l : run.Log())
            std::cerr << l << "\n";
}

// ---------------------------------------------------------------- what a restart forgets

struct RestoreCase {
    const char* name;
    int kind;
    const char* cpVersion;
    const char* cpHw;
    bool usbAdapter;
    int speed; // boot INI Speed: 0 high, 1 low
    int panelType;
    bool newCpFamily;
    bool cpDefaultsAllowed;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class ResumeRestores : public ResumeSim, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ResumeRestores, PanelTypeCpFamilyAndDefaultsPermissionComeBack)
{
    const RestoreCase& c = GetParam();
    StartPanel(Panel(c.kind, c.cpVersion, c.cpHw, c.speed == 0 ? 115200 : 57600));
    WriteBootIni(c.speed);
    InterruptedUpdate(c.usbAdapter, c.speed);

    ProgramRun run(dir.Path(), *server);
    run.program.settings.UsbAdapterPort = c.usbAdapter ? kPort : 0;
    run.program.settings.Speed = c.speed;
    // What the fresh road would have set, wrong on purpose.
    run.program.panel.NewCpFamily = !c.newCpFamily;
    run.program.description.CpDefaultsAllowed = !c.cpDefaultsAllowed;
    run.prompts.ExpectMessage(kMsgContinueResume, MsgAnswer::No);
    run.prompts.ExpectMessage(kMsgDeleteDevicesData, MsgAnswer::No);
    run.prompts.ExpectModal("TFormUpdateErr");
    AcConnectExecute(run.program);

    EXPECT_EQ(run.program.panel.PanelType, c.panelType);
    EXPECT_EQ(run.program.panel.NewCpFamily, c.newCpFamily);
    EXPECT_EQ(run.program.description.CpDefaultsAllowed, c.cpDefaultsAllowed);
    EXPECT_EQ(run.LogCount(kLogResumeDetected), 1);
    // Through the USB adapter neither the wake-up byte nor the autodetect.
    EXPECT_EQ(run.LogCount("Autodetect"), c.usbAdapter ? 0 : 1);
    // The module listens at the stored speed only: back in bootload mode
    // (and recorded) means the port was opened at that speed.
    EXPECT_TRUE(AllInBootload()) << "back in bootload mode, recorded";
    EXPECT_EQ(Mode(), ModeBootload);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, ResumeRestores,
    ::testing::Values(RestoreCase{"FirstKindOldCp", 0, "010203", "01.00", false, 0, 0, false, true},
                      RestoreCase{"SecondKindLowSpeed", 1, "010203", "01.00", false, 1, 1, false, true},
                      RestoreCase{"OldCpBeforeDefaults", 0, "010104", "01.00", false, 0, 0, false, false},
                      RestoreCase{"NewFamilyCp", 1, "040204", "20.00", false, 0, 1, true, true},
                      RestoreCase{"ThroughTheUsbAdapter", 2, "010203", "01.00", true, 0, 2, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nv::test
