// NorvaneKQ: firmware management for the alarm control panel and its bus devices.
#include "ProgramMain.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char* argv[])
{
    // It is made outside the try block, so the message boxes in the handlers still have an
    // application object.
    QApplication app(argc, argv);
    QApplication::setApplicationName(nv::AppTitle);
    try {
        nv::SystemClock clock;
        nv::QtPrompts prompts;
        nv::ProgramMainOptions options;
        options.exeDir = QCoreApplication::applicationDirPath().toStdString();
        nv::RunProgramMain(app, clock, prompts, options);
    } catch (const std::exception& e) {
        // Any exception escaping setup or the event loop is shown in a critical box titled with
        // the application name; one of unknown type shows an empty message.
        QMessageBox::critical(nullptr, nv::AppTitle, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, nv::AppTitle, QString());
    }
    return 0;
}
