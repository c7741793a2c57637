// Builds the program's windows in their fixed order and wires the main
// window to the logic.
#pragma once

#include "Dialogs.h"
#include "MainWindow.h"
#include "QtPrompts.h"

namespace nv {

struct Windows {
    TForm1* Form1 = nullptr;
    QDialog* FormAbout = nullptr;
    QDialog* FormChangePassword = nullptr;
    TFormLogo* FormLogo = nullptr;
    QDialog* FormCommError = nullptr;
    QDialog* FormUpdateErr = nullptr;
    QDialog* FormViewDat = nullptr;
    QDialog* FormSetPort = nullptr;
    QDialog* FormPassword = nullptr;
    TFormLog* FormLog = nullptr;
    // In creation order, for tests.
    std::vector<QWidget*> order;
};

// Creates the ten windows (main window first) and registers the modal ones
// with `prompts`. The windows are owned by the caller (deleted with Form1's
// children or by DestroyWindows).
Windows CreateWindows(Program& program, ShellServices& services, QtPrompts& prompts);
void DestroyWindows(Windows& w);

// Connects the program's log and pump to the Qt event loop.
void AttachToEventLoop(Program& program, QObject* context);

} // namespace nv
