// A Program for the fuzz targets: no prompts, and a window state that is
// emptied before every input so the log does not grow without end.
#pragma once

#include "FuzzCheck.h"
#include "NoPrompts.h"
#include "Program.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace nv::fuzz {

inline Program& FreshProgram()
{
    static ManualClock clock;
    static NoPrompts prompts;
    static Program program(clock, prompts, "/nonexistent");
    program.view = MainWindowState();
    program.log.timeText = [] { return std::string("00:00:00"); };
    return program;
}

// The files written into the scratch folder. Never destroyed: the clean-up
// at exit runs after the statics are gone.
inline std::set<std::string>& ScratchFiles()
{
    static auto* files = new std::set<std::string>;
    return *files;
}

// A folder of this run for the targets whose code under test reads a file
// (in memory where /dev/shm is there); emptied and removed at exit.
inline const std::string& ScratchDir()
{
    static const std::string& dir = *new std::string([] {
        std::string made;
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string t = std::string(base) + "/nvfuzz-XXXXXX";
            if (::mkdtemp(t.data())) {
                made = t;
                break;
            }
        }
        if (made.empty())
            std::abort();
        std::atexit([] {
            for (const auto& f : ScratchFiles())
                ::unlink(f.c_str());
            ::rmdir(ScratchDir().c_str());
        });
        return made;
    }());
    return dir;
}

// Writes `data` to `name` in the scratch folder (no flush to the disk) and
// returns the path.
inline std::string ScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchDir() + "/" + name;
    ScratchFiles().insert(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        std::abort();
    return path;
}

// A Program whose folder is the scratch folder, reset like FreshProgram.
inline Program& FreshProgramInScratch()
{
    static ManualClock clock;
    static NoPrompts prompts;
    static Program program(clock, prompts, ScratchDir());
    program.view = MainWindowState();
    program.log.timeText = [] { return std::string("00:00:00"); };
    return program;
}

} // namespace nv::fuzz
