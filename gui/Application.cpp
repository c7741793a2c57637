/*
 * Creates the program's windows, registers each modal one with the prompts under its class name,
 * and wires the main window's callbacks and the shell's hooks to the logic. The callbacks capture
 * the context, program and prompts by reference, so these must outlive the windows. A caller
 * without a shell gets a shell context whose port never opens, kept alive through Windows::owned.
 * DestroyWindows deletes the windows in reverse creation order.
 */
#include "Application.h"

#include "Connect.h"
#include "LoadFile.h"
#include "UpdateRun.h"

#include <QApplication>
#include <QMetaObject>

namespace nv {

Windows CreateWindows(ShellContext& c, ShellServices& s, QtPrompts& prompts)
{
    Program& p = c.p;
    WireShellServices(c, s);
    Windows w;
    w.Form1 = new TForm1(p, s, prompts);
    w.FormAbout = new TFormAbout(p, s);
    w.FormChangePassword = new TFormChangePassword(c);
    w.FormLogo = new TFormLogo();
    w.FormCommError = new TFormCommError(p);
    w.FormUpdateErr = new TFormUpdateErr(p);
    w.FormViewDat = new TFormViewDat(p);
    w.FormSetPort = new TFormSetPort(c, w.Form1);
    w.FormPassword = new TFormPassword(c);
    w.FormLog = new TFormLog(p, w.Form1);
    // Kept in creation order so that DestroyWindows can delete the windows in reverse.
    w.order = {w.Form1, w.FormAbout, w.FormChangePassword, w.FormLogo, w.FormCommError,
               w.FormUpdateErr, w.FormViewDat, w.FormSetPort, w.FormPassword, w.FormLog};

    // Registered by class name, which is the key that ShowModal takes.
    prompts.RegisterDialog("TFormAbout", w.FormAbout);
    prompts.RegisterDialog("TFormChangePassword", w.FormChangePassword);
    prompts.RegisterDialog("TFormLogo", w.FormLogo);
    prompts.RegisterDialog("TFormCommError", w.FormCommError);
    prompts.RegisterDialog("TFormUpdateErr", w.FormUpdateErr);
    prompts.RegisterDialog("TFormViewDat", w.FormViewDat);
    prompts.RegisterDialog("TFormSetPort", w.FormSetPort);
    prompts.RegisterDialog("TFormPassword", w.FormPassword);
    prompts.RegisterDialog("TFormLog", w.FormLog);

    // Captures the context by reference, so it must outlive the main window.
    w.Form1->onSetPort = [&c] { AcSetPortExecute(c); };
    w.Form1->onChangePassword = [&prompts] { prompts.ShowModal("TFormChangePassword"); };
    return w;
}

namespace {
class ClosedPort : public PortControl {
public:
    bool Open(int, const std::string&) override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    std::vector<std::string> SerialPortList() override { return {}; }
};

struct OwnShell {
    // The port and runner are declared before the context, so they are constructed first and the
    // context receives references to finished members.
    explicit OwnShell(Program& p) : context(p, port, runner) {}
    ClosedPort port;
    PosixProcessRunner runner;
    ShellContext context;
};
} // namespace

Windows CreateWindows(Program& p, ShellServices& s, QtPrompts& prompts)
{
    auto own = std::make_shared<OwnShell>(p);
    Windows w = CreateWindows(own->context, s, prompts);
    // The shared_ptr<void> deletes the OwnShell with its real type once the last copy of owned
    // goes.
    w.owned = own;
    return w;
}

void DestroyWindows(Windows& w)
{
    // Windows created with Form1, such as FormSetPort and FormLog, are deleted before it.
    for (auto it = w.order.rbegin(); it != w.order.rend(); ++it)
        delete *it;
    // Resets every pointer and releases owned only after all windows are gone.
    w = Windows{};
}

void WireSessionCommands(Program& p, ShellContext& c, TForm1& form)
{
    p.shell.loadBootIni = [&c] { LoadBootIni(c); };
    p.shell.saveBootIni = [&c] { return SaveBootIni(c); };
    p.shell.saveLog = [&p] { SaveLog(p); };
    form.onConnect = [&p] { AcConnectExecute(p); };
    form.onUpdate = [&p] { BitBtnUpdateClick(p); };
}

void AttachToEventLoop(Program& p, QObject* context)
{
    p.log.SetMainThread(std::this_thread::get_id());
    // A line posted by a worker is appended when the event loop gets to it.
    p.log.onPosted = [&p, context] {
        // onPosted may be called from a worker thread. The queued call runs DrainPosted later, in
        // the event loop of context's thread.
        QMetaObject::invokeMethod(context, [&p] { p.log.DrainPosted(); }, Qt::QueuedConnection);
    };
    // Lets long operations handle pending events in between.
    p.pumpHook = [] { QCoreApplication::processEvents(); };
}

void UseUpdateDataFile(ShellContext& c)
{
    c.loadUpdateDescription = [&p = c.p]() -> std::optional<std::string> {
        // Yields nothing when either the path or the file fails to load, and otherwise the text
        // that was loaded into MemoIni.
        if (!LoadDataFilePath(p) || !LoadUpdateDataFileToMemoIni(p, p.DataFilePath))
            return std::nullopt;
        return p.view.MemoIniText();
    };
}

} // namespace nv
