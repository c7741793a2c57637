// The connection module's commands against the simulator.
#include "SimFixture.h"

#include "BootloadControl.h"
#include "BusFrame.h"
#include "BusTexts.h"
#include "CaseNames.h"

namespace nv::test {
namespace {

class ModuleCommands : public SimBus {
protected:
    // Only the panel version is written by what these tests run.
    SessionFileWrites sessionFileWrites;
    // Counts the DevStatus.INI writes made while the fixture lives; SessionFileWrites swaps in a
    // counting writer for its lifetime, so no file lands on disk.
    int PanelVersionWrites() const { return sessionFileWrites.count(); }
    // Counts calls to the checkUsbAdapter service, which StartPanel replaces with a counter.
    int usbChecks = 0;
    // The scenario is kBasicPanel with `extra` appended; kBasicPanel ends with a newline, so each
    // extra line is a scenario line of its own.
    void StartPanel(const std::string& extra = "", const std::string& settings = "115200,n,8,1")
    {
        Start(std::string(kBasicPanel) + extra, settings);
        // Installed after Start, so the counter stays in place for the rest of the test.
        p.bus.services.checkUsbAdapter = [this] { ++usbChecks; };
    }
    // 0xFE is the destination that Autodetect leaves in FrameDestination, so these counts cover
    // only requests addressed that way.
    int StatusRequests() { return Requests(0xFE, bus::CMD_MODULE_STATUS); }
    int ModeRequests() { return Requests(0xFE, bus::CMD_SET_BUS_MODE); }
};

// The wake-up byte needs the port at 300 baud, and sending it takes at least 2000 clock ms.
TEST_F(ModuleCommands, WakeUpByteGoesOutAtThreeHundredBaud)
{
    StartPanel();
    // Timed measures the program's scaled clock, not real time, so the bounds below are clock
    // milliseconds.
    const uint32_t took = Timed([&] { SendWakeUpByte(p.bus, EnvOf(p)); });
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.WakeUps(); }), 1);
    EXPECT_EQ(comm->Settings, "300,n,8,1");
    EXPECT_GE(took, 2000u);
}

// The port starts at 9600 with Speed 0 and ends at the scenario's 115200; a stale frame
// destination of 0x41 is reset to 0xFE.
TEST_F(ModuleCommands, AutodetectFindsTheTarvixModule)
{
    StartPanel("", "9600,n,8,1");
    p.settings.Speed = 0;
    p.bus.FrameDestination = 0x41; // left by an image transfer
    EXPECT_TRUE(Autodetect(p));
    EXPECT_EQ(comm->Settings, "115200,n,8,1");
    EXPECT_EQ(p.bus.FrameDestination, 0xFE);
    EXPECT_TRUE(Logged("Autodetect"));
    EXPECT_TRUE(Logged("Connected with Tarvix module,Version HWR:10 SWR:22"));
    // A successful autodetect writes the panel version once; the failure cases expect no write.
    EXPECT_EQ(PanelVersionWrites(), 1);
    EXPECT_EQ(p.view.StatusText(0), "Autodetect");
    EXPECT_EQ(p.view.StatusText(1), "");
}

// With Speed 1 the port ends at the scenario's 57600; PanelType 2 makes the log name the
// Communication module.
TEST_F(ModuleCommands, AutodetectOnTheCommunicationModuleAtLowSpeed)
{
    StartPanel("speed 57600\n", "9600,n,8,1");
    p.settings.Speed = 1;
    p.panel.PanelType = 2;
    p.session.HiddenSession = true;
    EXPECT_TRUE(Autodetect(p));
    EXPECT_EQ(comm->Settings, "57600,n,8,1");
    EXPECT_TRUE(Logged("Connected with Communication module,Version HWR:10 SWR:22"));
    EXPECT_EQ(p.view.StatusText(0), "") << "hidden session: no activity text";
}

// One failing autodetect case: `what` names it in output and in the test name, `extra` adds
// scenario lines, `speed` goes into settings.Speed.
struct AutodetectFailure {
    const char* what;
    const char* extra;
    int speed;
};

// Lets gtest print the case by its name instead of raw bytes.
void PrintTo(const AutodetectFailure& c, std::ostream* os)
{
    *os << c.what;
}

class AutodetectFails : public ModuleCommands, public ::testing::WithParamInterface<AutodetectFailure> {};

TEST_P(AutodetectFails, TimesOutAfterFifteenSecondsWithTheCommunicationErrorDialog)
{
    StartPanel(GetParam().extra);
    p.settings.Speed = GetParam().speed;
    std::string statusAtDialog;
    // The callback runs while the dialog is up, so it records status slot 1 at that moment; slot 1
    // is checked empty again afterwards.
    tp.prompts.ExpectModal("TFormCommError", DialogResult::Ok, [&] { statusAtDialog = p.view.StatusText(1); });
    bool ok = true;
    const uint32_t took = Timed([&] { ok = Autodetect(p); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_TRUE(Logged("Timeout:Wrong Connection."));
    EXPECT_EQ(statusAtDialog, "Wrong Connection.");
    EXPECT_EQ(p.view.StatusText(1), "");
    EXPECT_GE(took, 15000u);
    // At one request about every 54 ms, 15000 ms would give roughly 277, so 20 is a loose lower
    // bound; in the wrong-speed case requests can reach the simulator as noise, so both journal
    // kinds are summed.
    EXPECT_GT(StatusRequests() + Sim([](panelsim::PanelSim& s) {
                  return int(std::count(s.Journal().begin(), s.Journal().end(), "noise"));
              }),
              20)
        << "a request about every 54 ms";
    EXPECT_EQ(PanelVersionWrites(), 0);
}

// Two cases: the module gone at Speed 0, and a plain scenario tried with Speed 1.
INSTANTIATE_TEST_SUITE_P(Cases, AutodetectFails,
                         ::testing::Values(AutodetectFailure{"module gone", "fault module-gone\n", 0},
                                           AutodetectFailure{"wrong speed", "", 1}),
                         [](const auto& info) { return CaseName(info.param.what); });

// A stray 0x5A before a reply and a bad checksum on the second one are both skipped; autodetect
// still succeeds and logs the preamble error.
TEST_F(ModuleCommands, AutodetectSkipsAGarbledReplyAndAWrongChecksum)
{
    StartPanel("fault garble target=module bytes=5A\nfault bad-checksum target=module at=2\n");
    p.settings.Speed = 0;
    EXPECT_TRUE(Autodetect(p));
    EXPECT_TRUE(Logged("Wait_ResponseStatus:Wrong Preamble"));
    EXPECT_TRUE(Logged("Connected with Tarvix module,Version HWR:10 SWR:22"));
}

// The basic panel reports mode 5, the same value the simulator holds after a switch to normal
// mode.
TEST_F(ModuleCommands, StatusBusReportsTheMode)
{
    StartPanel();
    int mode = 0;
    EXPECT_TRUE(StatusBUS(p, true, mode));
    EXPECT_EQ(mode, 5);
    EXPECT_TRUE(Logged("Connected"));
}

// The trouble bit makes the call fail, but the mode is still written out; the error text goes to
// both the log and status slot 1.
TEST_F(ModuleCommands, StatusBusTroubleBitFailsButSetsTheMode)
{
    StartPanel("fault bus-trouble\n");
    int mode = 0;
    EXPECT_FALSE(StatusBUS(p, false, mode));
    EXPECT_EQ(mode, 5);
    EXPECT_FALSE(Logged("Connected"));
    EXPECT_TRUE(Logged("StatusBUS:BUS Trouble"));
    EXPECT_EQ(p.view.StatusText(1), "StatusBUS:BUS Trouble");
}

// With no reply, the call waits at least 5000 ms once and sends only one request.
TEST_F(ModuleCommands, StatusBusTimesOutAfterFiveSeconds)
{
    StartPanel("fault no-reply target=module count=0\n");
    int mode = -1;
    bool ok = true;
    const uint32_t took = Timed([&] { ok = StatusBUS(p, true, mode); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Logged("Timeout:Wrong connection"));
    EXPECT_GE(took, 5000u);
    EXPECT_EQ(StatusRequests(), 1) << "one time-out, no second request";
}

// The frame has 7 bytes plus its checksum, so 8 are appended; 7 are left afterwards, which means
// one call drops only the first byte.
TEST_F(ModuleCommands, StatusReplyFromAnotherAddressIsSkippedByteByByte)
{
    StartPanel("fault no-reply target=module count=0\n");
    // A module status reply that claims to come from 0x41.
    bus::Bytes foreign = {0x00, 0xF6, 0x41, 0x04, 0x05, 0x10, 0x22};
    // The checksum is valid, so the receiver address is the only fault in the frame.
    foreign.push_back(bus::FrameChecksum(foreign));
    p.bus.AppendReceived(foreign.data(), foreign.size());
    EXPECT_TRUE(Wait_ResponseStatus(p.bus, EnvOf(p)) == false);
    EXPECT_TRUE(Logged("Wait_ResponseStatus:Wrong Receiver"));
    EXPECT_EQ(p.bus.ReceivedCopy().size(), 7u);
}

// Bootload mode puts the simulator in mode 1 and normal mode puts it back in mode 5, each with one
// mode request.
TEST_F(ModuleCommands, BusModeSwitchesConfirmedByStatus)
{
    StartPanel();
    EXPECT_TRUE(SetBusBootloadMode(p));
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.BusMode(); }), 1);
    EXPECT_TRUE(Logged("Set BUS in BootLoad Mode"));
    EXPECT_TRUE(Logged("Bootload mode BUS is set "));
    EXPECT_TRUE(SetBusNormalMode(p));
    EXPECT_EQ(Sim([](panelsim::PanelSim& s) { return s.BusMode(); }), 5);
    EXPECT_TRUE(Logged("Set BUS in Normal Mode"));
    EXPECT_TRUE(Logged("Normal mode BUS is set "));
    EXPECT_EQ(LogCount(" "), 2);
    EXPECT_EQ(ModeRequests(), 2);
}

// With PanelType 2, both mode calls succeed without sending a mode or status request.
TEST_F(ModuleCommands, CommunicationModulePanelSendsNoModeCommand)
{
    StartPanel();
    p.panel.PanelType = 2;
    EXPECT_TRUE(SetBusNormalMode(p));
    EXPECT_TRUE(SetBusBootloadMode(p));
    EXPECT_TRUE(Logged("Normal mode is set for Comm.Module."));
    EXPECT_TRUE(Logged("Bootload mode is set for Comm.Module."));
    EXPECT_EQ(ModeRequests(), 0);
    EXPECT_EQ(StatusRequests(), 0);
}

// The module ignores the mode command, so three tries each send a mode request and get a status
// reply; then the dialog shows and the call fails.
TEST_F(ModuleCommands, ModeNotConfirmedAfterThreeTriesShowsTheDialog)
{
    StartPanel("fault ignore-bus-mode\n");
    tp.prompts.ExpectModal("TFormCommError");
    EXPECT_FALSE(SetBusBootloadMode(p));
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(ModeRequests(), 3);
    EXPECT_EQ(LogCount("Connected"), 3) << "each try's status exchange answered";
    EXPECT_TRUE(Logged("Setting BUS in BootLoad Mode error"));
}

// Each of the three tries takes at least 500 + 700 + 5000 = 6200 ms, so 18600 ms or more in all.
TEST_F(ModuleCommands, DeadModuleNormalModeTakesThreeFullTries)
{
    StartPanel("fault module-gone\n");
    tp.prompts.ExpectModal("TFormCommError");
    bool ok = true;
    const uint32_t took = Timed([&] { ok = SetBusNormalMode(p); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(LogCount("Timeout:Wrong connection"), 3);
    EXPECT_TRUE(Logged("Setting BUS in Normal Mode error"));
    EXPECT_GE(took, 3u * (500 + 700 + 5000));
}

// The simulator's bootloading device F3 is returned to normal by one exit command, with a wait of
// at least 13000 ms; the USB check stays unused.
TEST_F(ModuleCommands, ExitBootloadReturnsTheDevicesAndWaits)
{
    StartPanel("device F3 abbr=PS mode=bootload\n");
    const uint32_t took = Timed([&] { ExitBootloadMode(p, false); });
    EXPECT_GE(took, 13000u);
    EXPECT_FALSE(Sim([](panelsim::PanelSim& s) { return s.Device(0xF3)->bootload; }));
    EXPECT_EQ(Requests(0xFE, bus::CMD_EXIT_BOOTLOAD), 1);
    EXPECT_TRUE(Logged("Exit from Bootload mode"));
    EXPECT_EQ(p.view.StatusText(0), "Exit from Bootload mode");
    EXPECT_EQ(usbChecks, 0);
}

// With PanelType 2 and `true` passed, the wait is at least 18000 ms and the USB adapter is checked
// once.
TEST_F(ModuleCommands, ExitBootloadThroughTheCommunicationModuleWaitsLonger)
{
    StartPanel();
    p.panel.PanelType = 2;
    const uint32_t took = Timed([&] { ExitBootloadMode(p, true); });
    EXPECT_GE(took, 18000u);
    EXPECT_EQ(usbChecks, 1);
    EXPECT_TRUE(Logged("Exit from Bootload mode using Communication module"));
}

} // namespace
} // namespace nv::test
