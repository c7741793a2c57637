// A Program on a temporary folder with scripted prompts and a fast clock.
#pragma once

#include "Program.h"
#include "ScriptedPrompts.h"
#include "TempDir.h"

namespace nv::test {

struct TestProgram {
    explicit TestProgram(double timeScale = 1000.0) : clock(timeScale), program(clock, prompts, dir.Path())
    {
        program.log.timeText = [] { return std::string("12:00:00"); };
    }
    TempDir dir;
    ScaledClock clock;
    ScriptedPrompts prompts;
    Program program;
};

} // namespace nv::test
