// The resume of an interrupted bootload session against the panel simulator
// over a pseudo-terminal: a first program object connects and starts an
// update (device lists saved, enter-bootload broadcast, Mode "Bootload"),
// then it is gone as after a crash; a second program object on the same
// folder and the same simulated panel connects and finds the session.
#include "BootloadControl.h"
#include "BusFrame.h"
#include "CheckServices.h"
#include "CommModem.h"
#include "Connect.h"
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
        program.CommPort = kPort;
        AttachSerialPort(program, comm, port);
        InstallCheckServices(program);
        InstallPlanServices(program);
        InstallDeviceRowHandler(program);
        program.shell.saveLog = [this] { ++saveLogs; };
        program.view.SetControlEnabled("BitBtnConnect", true);
        program.AccessLevel = 2;
        program.Speed = 0;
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
        run.program.UsbAdapterPort = usbAdapter ? kPort : 0;
        run.program.Speed = speed;
        AcConnectExecute(run.program);
        ASSERT_TRUE(run.program.view.Control("BitBtnUpdate").enabled) << "the first connect offers Update";
        SaveDevicesForUpdate(run.program);
        BroadcastEnterBootload(run.program);
        run.program.SessionMode = ModeBootload;
        WriteSessionMode(run.program);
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
        EXPECT_FALSE(run.program.ResumeSession) << "cleared by the end of the session";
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
    run.program.UsbAdapterPort = c.usbAdapter ? kPort : 0;
    run.program.Speed = c.speed;
    // What the fresh road would have set, wrong on purpose.
    run.program.NewCpFamily = !c.newCpFamily;
    run.program.CpDefaultsAllowed = !c.cpDefaultsAllowed;
    run.prompts.ExpectMessage(kMsgContinueResume, MsgAnswer::No);
    run.prompts.ExpectMessage(kMsgDeleteDevicesData, MsgAnswer::No);
    run.prompts.ExpectModal("TFormUpdateErr");
    AcConnectExecute(run.program);

    EXPECT_EQ(run.program.PanelType, c.panelType);
    EXPECT_EQ(run.program.NewCpFamily, c.newCpFamily);
    EXPECT_EQ(run.program.CpDefaultsAllowed, c.cpDefaultsAllowed);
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
