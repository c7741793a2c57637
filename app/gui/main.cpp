// NorvaneKQ: firmware management for the alarm control panel and its bus devices.
#include "Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <exception>

namespace {

// Stands in for the serial-port component until it is linked in: no port
// opens, so the Set COM Port dialog is offered.
class NoSerialPort : public nv::PortControl {
public:
    bool Open(int, const std::string&) override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    std::string LastError() const override { return "no serial-port component in this build"; }
    std::vector<std::string> SerialPortList() override { return {}; }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(nv::AppTitle);
    int rc = 0;
    try {
        nv::SystemClock clock;
        nv::QtPrompts prompts;
        nv::Program program(clock, prompts, QCoreApplication::applicationDirPath().toStdString());
        NoSerialPort port;
        nv::PosixProcessRunner runner;
        nv::ShellContext shell(program, port, runner);
        shell.loadUpdateDescription = [&program] { return nv::PlainUpdateDescription(program.DataFilePath); };
        nv::ShellServices services;
        services.openWithDesktop = [](const std::string& target) {
            QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
        };
        nv::AttachToEventLoop(program, &app);
        nv::Windows windows = nv::CreateWindows(shell, services, prompts);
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
