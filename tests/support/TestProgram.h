// A Program on a temporary folder with scripted prompts and a fast clock.
#pragma once

#include "Program.h"
#include "ScriptedPrompts.h"
#include "ScriptedTamrel.h"
#include "TempDir.h"

#include <string>
#include <vector>

namespace nv::test {

// The program's log texts without their time stamps (events pumped first,
// so that lines posted by other threads are in).
inline std::vector<std::string> LogTexts(Program& p)
{
    p.Pump();
    std::vector<std::string> out;
    for (const auto& l : p.view.LogLines())
        out.push_back(l.size() > 11 ? l.substr(11) : l);
    return out;
}

// How many log lines read exactly `text`.
inline int LogTextCount(Program& p, const std::string& text)
{
    int n = 0;
    for (const auto& l : LogTexts(p))
        n += l == text;
    return n;
}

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
