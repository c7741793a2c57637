// NorvaneXlsRead: reads the cells of an .XLS workbook for the program, in a
// process of its own, so that a damaged or hostile workbook can at worst
// end this process, never the program.
//
//   NorvaneXlsRead <workbook> <rows> <columns>
//
// Output on success (exit 0): "OK\n", then for each cell of rows 1 to
// <rows>, columns A on to <columns>, row by row: its length in bytes in
// decimal, ":", its bytes. On failure (exit 2): "ERR\n" and the reason.
#include "XlsCells.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    const int rows = std::atoi(argv[2]);
    const int columns = std::atoi(argv[3]);
    if (rows < 1 || rows > 1000 || columns < 1 || columns > 256)
        return 64;
    std::vector<std::string> cells;
    std::string error;
    if (!nv::ReadXlsCells(argv[1], rows, columns, cells, error)) {
        std::fputs(("ERR\n" + error).c_str(), stdout);
        return 2;
    }
    std::string out = "OK\n";
    for (const auto& cell : cells)
        out += std::to_string(cell.size()) + ":" + cell;
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
