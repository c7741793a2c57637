// A Program on a temporary folder with scripted prompts and a fast clock.
#pragma once

#include "Program.h"
#include "ScriptedPrompts.h"
#include "ScriptedTamrel.h"
#include "TempDir.h"

namespace nv::test {

struct TestProgram {
    explicit TestProgram(double timeScale = 1000.0) : clock(timeScale), program(clock, prompts, dir.Path())
    {
        program.log.timeText = [] { return std::string("12:00:00"); };
        program.tamrel = &tamrel;
    }
    TempDir dir;
    ScaledClock clock;
    ScriptedPrompts prompts;
    ScriptedTamrel tamrel;
    Program program;
};

} // namespace nv::test
