// NorvaneKQ: firmware management for the alarm control panel and its bus devices.
#include "Application.h"
#include "DeviceRows.h"
#include "LinkedTamrel.h"
#include "LoadFile.h"

#include <QApplication>
#include <QDesktopServices>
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
        nv::ShellServices services;
        services.openWithDesktop = [](const std::string& target) {
            QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
        };
        nv::AttachToEventLoop(program, &app);
        nv::InstallDeviceRowHandler(program);
        nv::Windows windows = nv::CreateWindows(program, services, prompts);
        windows.Form1->onLoadFile = [&program] { nv::AcLoadFileExecute(program); };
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
