// NorvaneKQ: firmware management for the alarm control panel and its bus devices.
#include "Application.h"
#include "CheckServices.h"
#include "SerialBusPort.h"
#include "SessionFiles.h"
#include "UsbAdapter.h"
#include "CommPort.h"
#include "CompileWindow.h"
#include "DeviceRows.h"
#include "LinkedTamrel.h"
#include "Files.h"
#include "LoadFile.h"
#include "Merge2W.h"
#include "PlanServices.h"
#include "ViewDat.h"
#include "XlsSheetReader.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QUrl>
#include <exception>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(nv::AppTitle);
    int rc = 0;
    try {
        nv::SystemClock clock;
        nv::QtPrompts prompts;
        nv::Program program(clock, prompts, QCoreApplication::applicationDirPath().toStdString());
        nv::LinkedTamrel tamrel;
        program.tamrel = &tamrel;
        // MSComm1: the serial-port component, COM numbers through the table
        // in the program's folder.
        nv::PortTable portTable(program.ExeDir);
        nv::TCommModem comm(clock, portTable);
        nv::CommPortControl port(comm, portTable);
        nv::PosixProcessRunner runner;
        nv::ShellContext shell(program, port, runner);
        nv::UseUpdateDataFile(shell);
        nv::ShellServices services;
        services.openWithDesktop = [](const std::string& target) {
            QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
        };
        nv::AttachToEventLoop(program, &app);
        comm.OnLog = [&program](std::string_view line) { program.AddLog(line); };

        // The panel bus on MSComm1, and the services it needs of the shell,
        // the session files and the description checks.
        nv::SerialBusPort busPort(comm);
        nv::AttachSerialPort(program, comm, busPort);
        nv::InstallShellBusServices(shell);
        auto& bus = program.bus.services;
        bus.writePanelVersion = [&program] { nv::WritePanelVersion(program); };
        bus.writeDeviceStatusFile = [&program] { nv::WriteDeviceStatusFile(program); };
        nv::InstallCheckServices(program);
        nv::InstallPlanServices(program);
        nv::InstallDeviceRowHandler(program);
        nv::Windows windows = nv::CreateWindows(shell, services, prompts);
        windows.Form1->onLoadFile = [&program] { nv::AcLoadFileExecute(program); };
        windows.Form1->onMerge = [&program] { nv::P2WMergeClick(program); };
        // Compiler: the compile window, kept until the program ends; its
        // window belongs to the main window.
        nv::XlsSheetReader sheetReader(runner, nv::JoinPath(program.ExeDir, nv::XlsHelperName));
        nv::KQCompile compiler(program, sheetReader);
        auto* compileForm = new nv::KQCompileForm(compiler, windows.Form1);
        // Its "Dat File Viewer" opens the update data file viewer.
        nv::KQViewDat datViewer(program, compileForm);
        compiler.viewDatFile = [&datViewer](const std::string& path) { datViewer.Execute(path); };
        windows.Form1->onCompile = [&program, compileForm] {
            compileForm->Execute();
            program.Pump();
        };
        // Centred on the desktop.
        if (auto* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            windows.Form1->move(area.center() - windows.Form1->rect().center());
        }
        windows.Form1->show();
        rc = app.exec();
        nv::DestroyWindows(windows);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, nv::AppTitle, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, nv::AppTitle, QString());
    }
    (void)rc;
    return 0;
}
