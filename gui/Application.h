// Builds the program's windows in their fixed order and wires the main
// window to the logic.
#pragma once

#include "Boot.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "QtPrompts.h"
#include "ViewDat.h"

#include <memory>

namespace nv {

struct Windows {
    TForm1* Form1 = nullptr;
    TFormAbout* FormAbout = nullptr;
    TFormChangePassword* FormChangePassword = nullptr;
    TFormLogo* FormLogo = nullptr;
    TFormCommError* FormCommError = nullptr;
    TFormUpdateErr* FormUpdateErr = nullptr;
    TFormViewDat* FormViewDat = nullptr;
    TFormSetPort* FormSetPort = nullptr;
    TFormPassword* FormPassword = nullptr;
    TFormLog* FormLog = nullptr;
    // In creation order, for tests.
    std::vector<QWidget*> order;
    // What the windows use that the caller did not give (see below).
    std::shared_ptr<void> owned;
};

// Creates the ten windows (main window first), registers the modal ones with
// `prompts` and wires the shell's services and commands to `context`. The
// windows are owned by the caller (DestroyWindows).
Windows CreateWindows(ShellContext& context, ShellServices& services, QtPrompts& prompts);
// The same for callers that do not need the shell's port: the windows get a
// shell context of their own whose port never opens.
Windows CreateWindows(Program& program, ShellServices& services, QtPrompts& prompts);
void DestroyWindows(Windows& w);

// The main window's session commands (Connect, Update) and what the session
// needs of the shell (boot INI, the log's save question).
void WireSessionCommands(Program& program, ShellContext& context, TForm1& form);

// Connects the program's log and pump to the Qt event loop.
void AttachToEventLoop(Program& program, QObject* context);

// CheckDatCpType reads the update data file named in the boot INI (plain or
// DAT form) through Load File's loader, into MemoIni.
void UseUpdateDataFile(ShellContext& context);

} // namespace nv
