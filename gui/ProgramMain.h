// The program as its entry point builds it: the program object on the given
// clock and prompts, the serial-port component with its port-number table,
// the shell, the panel bus and its services, the checks, the device rows,
// the windows and every command wired to the logic. The program entry runs
// it with the system clock and real message boxes; the test driver
// (tests/drive) runs the same with a scaled clock and scripted answers.
#pragma once

#include "Application.h"
#include "Clock.h"
#include "QtPrompts.h"

#include <functional>
#include <string>

class QApplication;

namespace nv {

struct ProgramMainOptions {
    std::string exeDir;
    // Centre the main window on the desktop (the program does; the driver
    // has no desktop to speak of).
    bool centre = true;
    // Called once the main window is shown, before the event loop runs.
    std::function<void(Program&, Windows&)> started;
};

// Builds everything, shows the main window, runs the event loop and tears
// everything down again; returns the event loop's exit code.
int RunProgramMain(QApplication& app, Clock& clock, QtPrompts& prompts, const ProgramMainOptions& options);

} // namespace nv
