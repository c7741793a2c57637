// Load File on plain update data files of 1,000, 10,000 and 100,000 small
// sections: prints the best of three loads for each size, the time per
// section, and the growth from one size to the next (10 for linear growth).
// Not a test (scripts/bench-loadfile.sh).
#include "DatCodec.h"
#include "NoPrompts.h"
#include "Files.h"
#include "LoadFile.h"
#include "Program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using nv::NoPrompts;

// A plain description: the version section, then `sections` sections of one
// or two entries each (about 14 bytes a section, as a real file of devices).
std::string PlainFile(int sections)
{
    std::string text = std::string("[") + nv::UpdateVersionSection + "]\r\nVersion=1.0\r\n";
    for (int i = 0; i < sections; ++i) {
        text += "[D" + std::to_string(i) + "]\r\nA=" + std::to_string(i % 10) + "\r\n";
        if (i % 4 == 0)
            text += "B=x\r\n";
    }
    return text;
}

} // namespace

int main()
{
    char dirTemplate[] = "/tmp/nv-loadfile-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    nv::SystemClock clock;
    NoPrompts prompts;
    nv::Program program(clock, prompts, dir);

    double previous = 0;
    int status = 0;
    for (const int sections : {1000, 10000, 100000}) {
        const std::string path = nv::JoinPath(dir, "plain" + std::to_string(sections) + ".ini");
        const std::string text = PlainFile(sections);
        if (!nv::WriteFileAtomic(path, text)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            status = 1;
            break;
        }
        double best = 0;
        for (int run = 0; run < 3; ++run) {
            std::string memo;
            int kind = -2;
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = nv::LoadUpdateDataFile(program, path, memo, kind);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (!ok || kind != nv::DataFilePlain || memo.empty()) {
                std::fprintf(stderr, "load of %s failed\n", path.c_str());
                return 1;
            }
            best = run == 0 || s < best ? s : best;
        }
        std::printf("%7d sections (%8zu bytes): %8.4f s, %6.2f us a section", sections, text.size(), best,
                    best * 1e6 / sections);
        if (previous > 0)
            std::printf(", x%.1f over the size before", best / previous);
        std::printf("\n");
        previous = best;
        nv::DeleteFileIfExists(path);
    }
    ::rmdir(dir);
    return status;
}
