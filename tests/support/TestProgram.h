// A Program on a temporary folder with scripted prompts and a fast clock.
#pragma once

#include "Program.h"
#include "ScriptedPrompts.h"
#include "ScriptedTamrel.h"
#include "TempDir.h"

namespace nv::test {

struct TestProgram {
    explicit TestProgram(double timeScale = 1000.0)
        : clock(timeScale), pumpingClock(clock), program(pumpingClock, prompts, dir.Path())
    {
        program.log.timeText = [] { return std::string("12:00:00"); };
        program.tamrel = &tamrel;
    }
    TempDir dir;
    ScaledClock clock;
    // The program's clock: the scaled clock, pumping only when a test sets
    // a pump (as the program does for its window).
    PumpingClock pumpingClock;
    ScriptedPrompts prompts;
    ScriptedTamrel tamrel;
    Program program;
};

} // namespace nv::test
