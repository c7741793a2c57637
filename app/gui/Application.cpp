/*
 * Builds the program's windows, registers the modal ones with the prompts by their T-prefixed
 * class names, deletes them again in reverse creation order, and links the program's log and pump
 * to the Qt event loop. CreateWindows makes Form1 before FormLog because FormLog takes the main
 * window as the window it centres on. The main window itself is not registered with the prompts.
 * AttachToEventLoop keeps references to the Program, so the Program must outlive the event loop.
 */
#include "Application.h"

#include <QApplication>
#include <QMetaObject>

namespace nv {

Windows CreateWindows(Program& p, ShellServices& s, QtPrompts& prompts)
{
    Windows w;
    w.Form1 = new TForm1(p, s, prompts);
    w.FormAbout = new PlainDialog("FormAbout", QString("About ") + AppTitle);
    w.FormChangePassword = new PlainDialog("FormChangePassword", "Change Entry Password");
    w.FormLogo = new TFormLogo();
    w.FormCommError = new PlainDialog("FormCommError", "Communication error");
    w.FormUpdateErr = new PlainDialog("FormUpdateErr", AppTitle);
    w.FormViewDat = new PlainDialog("FormViewDat", "View");
    w.FormSetPort = new PlainDialog("FormSetPort", "Set COM Port");
    w.FormPassword = new PlainDialog("FormPassword", "Entry Password");
    // Form1 is passed as the window to centre on, not as a Qt parent: FormLog has no parent.
    w.FormLog = new TFormLog(p, w.Form1);
    w.order = {w.Form1, w.FormAbout, w.FormChangePassword, w.FormLogo, w.FormCommError,
               w.FormUpdateErr, w.FormViewDat, w.FormSetPort, w.FormPassword, w.FormLog};

    prompts.RegisterDialog("TFormAbout", w.FormAbout);
    prompts.RegisterDialog("TFormChangePassword", w.FormChangePassword);
    prompts.RegisterDialog("TFormLogo", w.FormLogo);
    prompts.RegisterDialog("TFormCommError", w.FormCommError);
    prompts.RegisterDialog("TFormUpdateErr", w.FormUpdateErr);
    prompts.RegisterDialog("TFormViewDat", w.FormViewDat);
    prompts.RegisterDialog("TFormSetPort", w.FormSetPort);
    prompts.RegisterDialog("TFormPassword", w.FormPassword);
    prompts.RegisterDialog("TFormLog", w.FormLog);
    return w;
}

void DestroyWindows(Windows& w)
{
    // Walks `order` backwards, so FormLog, the last window made, is deleted first and Form1 last.
    for (auto it = w.order.rbegin(); it != w.order.rend(); ++it)
        delete *it;
    // Nulls every pointer and empties `order`, so a second call deletes nothing.
    w = Windows{};
}

void AttachToEventLoop(Program& p, QObject* context)
{
    // The log compares callers against this id to tell main-thread lines from posted ones.
    p.log.SetMainThread(std::this_thread::get_id());
    // A line posted by a worker is appended when the event loop gets to it.
    p.log.onPosted = [&p, context] {
        // The queued call runs DrainPosted later on `context`'s thread, not inside the posting
        // worker's call.
        QMetaObject::invokeMethod(context, [&p] { p.log.DrainPosted(); }, Qt::QueuedConnection);
    };
    // Lets long main-thread work handle pending events, including queued log drains, when it calls
    // Pump.
    p.pumpHook = [] { QCoreApplication::processEvents(); };
}

} // namespace nv
