// A Program for the fuzz targets: no prompts, and a window state that is
// emptied before every input so the log does not grow without end.
#pragma once

#include "Program.h"

#include <cstdio>
#include <cstdlib>

namespace nv::fuzz {

class NoPrompts : public Prompts {
public:
    MsgAnswer MessageBox(const MessageRequest&) override { return MsgAnswer::Cancel; }
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
    DialogResult ShowModal(const std::string&) override { return DialogResult::Cancel; }
};

inline Program& FreshProgram()
{
    static ManualClock clock;
    static NoPrompts prompts;
    static Program program(clock, prompts, "/nonexistent");
    program.view = MainWindowState();
    program.log.timeText = [] { return std::string("00:00:00"); };
    return program;
}

// A broken promise of the code under test: report and stop the fuzzer.
#define NV_FUZZ_CHECK(cond)                                                                    \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);     \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

} // namespace nv::fuzz
