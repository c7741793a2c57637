// Load File and Connect in the real main window, offscreen, against the
// panel simulator over a pseudo-terminal with the real serial component.
// With NV_SHOT set to a file name, the window after the connect is saved
// there as a picture (run under xvfb-run with QT_QPA_PLATFORM=xcb).
#include "Application.h"
#include "CheckServices.h"
#include "CommPort.h"
#include "Connect.h"
#include "DeviceRows.h"
#include "LoadFile.h"
#include "PanelSim.h"
#include "PlanServices.h"
#include "PortTable.h"
#include "PtyServer.h"
#include "SerialBusPort.h"
#include "SessionFiles.h"
#include "TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QLabel>
#include <gtest/gtest.h>

#include <cstdlib>

namespace nv::test {
namespace {

// The scale that both the program's clock and the pseudo-terminal server get, so their timing
// matches.
constexpr double kScale = 10.0;
// The boot INI below names port 7, and SetUp maps it to the pseudo-terminal's slave side.
constexpr int kPort = 7;

constexpr const char* kScenario = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00
device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02
device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00
)";

constexpr const char* kDescription =
    "[Update version]\r\nVersion=window test\r\n"
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n"
    "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n"
    "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";

class ConnectWindow : public ::testing::Test {
protected:
    // SetUp builds the simulator and its pseudo-terminal server first. Next come the port table,
    // modem, port control, shell and bus port, each built on the ones before it. The program's
    // services and the pump are installed before the windows are created.
    void SetUp() override
    {
        std::string error;
        auto scenario = panelsim::ParseScenario(kScenario, &error);
        ASSERT_TRUE(scenario) << error;
        sim = std::make_unique<panelsim::PanelSim>(*scenario);
        server = std::make_unique<panelsim::PtyServer>(*sim, kScale);
        ASSERT_TRUE(server->Start(&error)) << error;
        ports = std::make_unique<PortTable>(p.paths.ExeDir);
        ASSERT_TRUE(ports->Register(kPort, server->SlavePath()));
        comm = std::make_unique<TCommModem>(tp.clock, *ports);
        control = std::make_unique<CommPortControl>(*comm, *ports);
        shell = std::make_unique<ShellContext>(p, *control, runner);
        busPort = std::make_unique<SerialBusPort>(*comm);
        p.bus.services.openPortWithSettings = [this](const std::string& s) { return OpenPortWithSettings(*shell, s); };
        AttachSerialPort(p, *comm, *busPort);
        InstallCheckServices(p);
        InstallPlanServices(p);
        InstallDeviceRowHandler(p);
        AttachToEventLoop(p, qApp);
        tp.pumpingClock.SetPump([this] {
            // Events are handled in the waits only while the window is disabled. Each such pump is
            // counted, and the test records whether the central widget took input then.
            if (!p.view.WindowEnabled()) {
                busyPumps++;
                windowTookInput |= windows.Form1->centralWidget()->isEnabled();
                p.Pump();
            }
        }, std::this_thread::get_id());
        windows = CreateWindows(*shell, services, prompts);
        windows.Form1->onLoadFile = [this] { AcLoadFileExecute(p); };
        WireSessionCommands(p, *shell, *windows.Form1);
        windows.Form1->show();

        // The description that Load File is answered with; its sections match the simulator's
        // three devices.
        tp.dir.Write("Panel.INI", kDescription);
        // Speed=0 and CommPort=7 come from this boot INI; the access level it gives is overridden
        // just below.
        tp.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=7\r\nSpeed=0\r\n[Configuration]\r\nVZAccess=2\r\n");
        LoadBootIni(*shell);
        p.settings.AccessLevel = 2;
    }
    // The windows go first. The bus then drops the port before the modem it wraps is closed and
    // destroyed, and the server stops last.
    void TearDown() override
    {
        DestroyWindows(windows);
        p.bus.AttachPort(nullptr);
        if (comm)
            comm->SetPortOpen(false);
        comm.reset();
        if (server)
            server->Stop();
    }
    template <typename T>
    T* Find(const std::string& name)
    {
        // A missing widget is recorded as a failure and null is returned.
        auto* w = windows.Form1->findChild<T*>(QString::fromStdString(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    TestProgram tp{kScale};
    Program& p = tp.program;
    QtPrompts prompts;
    ShellServices services;
    PosixProcessRunner runner;
    std::unique_ptr<panelsim::PanelSim> sim;
    std::unique_ptr<panelsim::PtyServer> server;
    std::unique_ptr<PortTable> ports;
    std::unique_ptr<TCommModem> comm;
    std::unique_ptr<CommPortControl> control;
    std::unique_ptr<ShellContext> shell;
    std::unique_ptr<SerialBusPort> busPort;
    Windows windows;
    int busyPumps = 0;
    bool windowTookInput = false;
};

TEST_F(ConnectWindow, LoadFileThenConnectFillsTheRowsAndOffersUpdate)
{
    // Clicking Load opens a file dialog, answered here with Panel.INI's path.
    tp.prompts.ExpectOpen(tp.dir.File("Panel.INI"));
    Find<QPushButton>("BitBtnLoad")->click();
    auto* connect = Find<QPushButton>("BitBtnConnect");
    ASSERT_TRUE(connect->isEnabled());
    auto* update = Find<QPushButton>("BitBtnUpdate");
    // Update stays disabled until a connect succeeds.
    EXPECT_FALSE(update->isEnabled());

    connect->click();

    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_TRUE(update->isEnabled());
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_TRUE(windows.Form1->centralWidget()->isEnabled());
    // Disabled, and still handled, through the waits of the connect.
    EXPECT_GT(busyPumps, 10);
    EXPECT_FALSE(windowTookInput);

    struct Row {
        const char* suffix;
        bool ticked;
        const char* current;
    };
    // GSM and ComMod are not on this panel, so their rows stay unticked, disabled and empty.
    const Row rows[] = {{"CP", true, "CP01.02.03 ENG 001122"},
                        {"PSTN", true, "PS02.03.04 ENG"},
                        {"HA", true, "HA02.00.00 ENG 000000"},
                        {"GSM", false, ""},
                        {"ComMod", false, ""}};
    for (const auto& r : rows) {
        const std::string s = r.suffix;
        auto* box = Find<QCheckBox>("CheckBox" + s);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), r.ticked) << s;
        // Every row found is both ticked and enabled; every absent one is neither.
        EXPECT_EQ(box->isEnabled(), r.ticked) << s;
        EXPECT_EQ(Find<QLineEdit>("EditSV_" + s)->text().toStdString(), r.current) << s;
    }
    EXPECT_FALSE(Find<QLineEdit>("EditTargetSV_PSTN")->text().isEmpty());

    if (const char* shot = std::getenv("NV_SHOT")) {
        // At least 900 by 700, so the saved picture shows the whole form.
        windows.Form1->resize(windows.Form1->sizeHint().expandedTo(QSize(900, 700)));
        // Processes events so the resize is laid out before the window is grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(windows.Form1->grab().save(QString::fromLocal8Bit(shot)));
    }
}

} // namespace
} // namespace nv::test

int main(int argc, char** argv)
{
    // Runs offscreen unless a platform was chosen; this is set before QApplication is created,
    // which reads it.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
