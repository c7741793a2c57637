#include "ProgramMain.h"

#include "CheckServices.h"
#include "CommPort.h"
#include "CompileWindow.h"
#include "Connect.h"
#include "DeviceRows.h"
#include "LinkedTamrel.h"
#include "Files.h"
#include "LoadFile.h"
#include "Merge2W.h"
#include "PlanServices.h"
#include "SerialBusPort.h"
#include "SessionFiles.h"
#include "UsbAdapter.h"
#include "ViewDat.h"
#include "XlsSheetReader.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace nv {

int RunProgramMain(QApplication& app, Clock& baseClock, QtPrompts& prompts, const ProgramMainOptions& o)
{
    // Waits of the main thread keep the busy window painting.
    PumpingClock clock(baseClock);
    Program program(clock, prompts, o.exeDir);
    LinkedTamrel tamrel;
    program.tamrel = &tamrel;
    // MSComm1: the serial-port component, COM numbers through the table
    // in the program's folder.
    PortTable portTable(program.paths.ExeDir);
    TCommModem comm(clock, portTable);
    CommPortControl port(comm, portTable);
    PosixProcessRunner runner;
    ShellContext shell(program, port, runner);
    UseUpdateDataFile(shell);
    ShellServices services;
    services.openWithDesktop = [](const std::string& target) {
        QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
    };
    AttachToEventLoop(program, &app);
    clock.SetPump(
        [&program] {
            // Only while a command holds the window disabled: it takes no input.
            if (!program.view.WindowEnabled())
                program.Pump();
        },
        std::this_thread::get_id());
    comm.OnLog = [&program](std::string_view line) { program.AddLog(line); };

    // The panel bus on MSComm1, and the services it needs of the shell,
    // the session files and the description checks.
    SerialBusPort busPort(comm);
    AttachSerialPort(program, comm, busPort);
    InstallShellBusServices(shell);
    auto& bus = program.bus.services;
    bus.writePanelVersion = [&program] { WritePanelVersion(program); };
    InstallCheckServices(program);
    InstallPlanServices(program);
    InstallDeviceRowHandler(program);
    Windows windows = CreateWindows(shell, services, prompts);
    windows.Form1->onLoadFile = [&program] { AcLoadFileExecute(program); };
    WireSessionCommands(program, shell, *windows.Form1);
    windows.Form1->onMerge = [&program] { P2WMergeClick(program); };
    // Compiler: the compile window, kept until the program ends; its
    // window belongs to the main window.
    XlsSheetReader sheetReader(runner, JoinPath(program.paths.ExeDir, XlsHelperName));
    KQCompile compiler(program, sheetReader);
    auto* compileForm = new KQCompileForm(compiler, windows.Form1);
    // Its "Dat File Viewer" opens the update data file viewer.
    KQViewDat datViewer(program, compileForm);
    compiler.viewDatFile = [&datViewer](const std::string& path) { datViewer.Execute(path); };
    windows.Form1->onCompile = [&program, compileForm] {
        compileForm->Execute();
        program.Pump();
    };
    if (o.centre) {
        if (auto* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            windows.Form1->move(area.center() - windows.Form1->rect().center());
        }
    }
    windows.Form1->show();
    if (o.started)
        o.started(program, windows);
    const int rc = app.exec();
    DestroyWindows(windows);
    return rc;
}

} // namespace nv
