// Takes a picture of the main window with the splash and of each small
// dialog, for a person to look at (run under xvfb-run; not a test).
//   nv_screenshots OUTDIR
#include "Application.h"
#include "CompileWindow.h"
#include "XlsSheetReader.h"
#include "Process.h"
#include "DatCodec.h"
#include "ShellFakes.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = argv[1];
    nv::test::TempDir dir;
    nv::ScaledClock clock{1.0};
    nv::QtPrompts prompts;
    nv::Program program(clock, prompts, dir.Path());
    nv::AttachToEventLoop(program, &app);
    nv::test::PtyPortControl port;
    port.names = {{1, "Communications Port (COM1)"}, {3, "VZ USB Adapter (COM3)"}};
    nv::test::RecordingRunner runner;
    nv::ShellContext shell(program, port, runner);
    shell.Cost = nv::PasswordCost::Minimum();
    dir.Write(nv::kInstallIniName, "[Install]\r\nEntryPassword=AB12C\r\n");
    nv::LoadBootIni(shell);
    program.settings.CommPort = 3;
    nv::ShellServices services;
    nv::Windows w = nv::CreateWindows(shell, services, prompts);
    auto grab = [&](const QString& name) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + "/" + name + ".png");
    };
    auto shot = [&](const QString& name) {
        QTest::qWait(300);
        grab(name);
    };
    // The password and the port dialogs are pictured on their own below.
    program.settings.FirstActivation = true;
    program.AddLog("Comm Settings  Port:3   Mode:9600,n,8,1   Speed:1");
    w.Form1->move(20, 20);
    // The splash is shown modally by the main window's first showing and
    // closes at its timer's tick (3000 ms after its creation).
    QTimer::singleShot(1200, &app, [&] { grab("main_with_splash"); });
    w.Form1->show();
    QTest::qWait(3600);
    shot("main_after_splash");
    const QRect g = w.Form1->frameGeometry();
    program.settings.MainFormGeometry = nv::Geometry{g.top(), g.left(), g.height(), g.width()};

    auto each = [&](QDialog* d, const QString& name, const std::function<void()>& fill = {}) {
        d->show();
        if (fill)
            fill();
        shot(name);
        d->hide();
    };
    each(w.FormAbout, "about");
    each(w.FormCommError, "comm_error");
    program.session.UpdateDone = true;
    each(w.FormUpdateErr, "update_result_complete");
    program.session.UpdateError = true;
    each(w.FormUpdateErr, "update_result_failed");
    each(w.FormSetPort, "set_com_port");
    each(w.FormPassword, "entry_password",
         [&] { QTest::keyClicks(w.FormPassword->findChild<QLineEdit*>("EditPassword"), "ab1"); });
    each(w.FormChangePassword, "change_password", [&] {
        QTest::keyClicks(w.FormChangePassword->findChild<QLineEdit*>("EditPassword"), "ab12c");
    });
    // The viewer on a DAT file, and the form-designed viewer on a plain one.
    dir.Write("Panel.dat", nv::EncodeDatText("[Update version]\r\nVersion=2W-7\r\n\r\n"
                                             "[CP001]\r\nCPU=STM32\r\nSV=CP020104ENG000000\r\nSA=0\r\n"
                                             "EA=C4000\r\nFile=cp.hex\r\nNote=caf\xE9 \xB0" "C\r\n\r\n"
                                             "[LF003]\r\nCPU=S25FL0XX\r\nSV=LF020001ENG000000\r\nSA=1A000\r\n"
                                             "EA=7FFFFF\r\nFile=lf.hex\r\n"));
    {
        nv::KQViewDat viewer(program, w.Form1);
        QTimer::singleShot(0, &app, [&] { QTimer::singleShot(300, &app, [&] {
            grab("view_dat");
            viewer.Window()->close();
        }); });
        viewer.Execute(dir.File("Panel.dat"));
    }
    w.FormViewDat->Logic().SetPath(dir.File("Panel.dat"));
    each(w.FormViewDat, "form_view_dat");
    // The compile window on a real .xls sheet.
    std::filesystem::copy_file(std::string(NV_SHEETS_DIR) + "/full.xls", dir.File("full.xls"));
    nv::PosixProcessRunner sheetRunner;
    nv::XlsSheetReader sheets(sheetRunner, NV_XLS_HELPER);
    nv::KQCompile compiler(program, sheets);
    auto* compile = new nv::KQCompileForm(compiler, w.Form1);
    each(compile, "compile_window");
    nv::DestroyWindows(w);
    return 0;
}
