// The .XLS sheet reader on any bytes, as the compile window uses it: the
// workbook goes to the helper NorvaneXlsRead (built beside this target),
// whose answer is read back; rows 1 to 20 are read and each accepted row is
// split. Whatever the helper does with the bytes, the reader answers with a
// workbook or a refusal, never more than 20 rows of twelve cells.
#include "CompileSheet.h"
#include "Process.h"
#include "XlsSheetReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string BesideThisProgram(const char* name)
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        std::abort();
    std::string self(buf, size_t(n));
    return self.substr(0, self.find_last_of('/') + 1) + name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/FuzzXlsSheet-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();

    static nv::PosixProcessRunner runner;
    static nv::XlsSheetReader reader = [] {
        nv::XlsSheetReader r(runner, BesideThisProgram(nv::XlsHelperName));
        r.timeoutMs = 5000; // below libFuzzer's own time-out
        return r;
    }();
    auto book = reader.Open(path);
    if (!book)
        return 0;
    std::vector<std::string> rows;
    if (!nv::ReadSheetRows(*book, rows) || rows.size() > size_t(nv::SheetRowsRead))
        std::abort();
    for (const auto& row : rows) {
        // Twelve cells joined: at least eleven separators (a cell may hold more).
        if (std::count(row.begin(), row.end(), ';') < nv::SheetColumns - 1)
            std::abort();
        nv::SplitSheetRow(row);
    }
    return 0;
}
