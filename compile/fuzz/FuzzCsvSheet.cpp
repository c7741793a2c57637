// The CSV sheet's line splitter on any bytes: the lines hold no line end,
// and the lines with the line ends between them (CR LF, CR or LF) give back
// the whole input.
#include "CompileSheet.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto lines = nv::CsvSheetLines(in);
    size_t pos = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        NV_FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        NV_FUZZ_CHECK(in.substr(pos, line.size()) == line);
        pos += line.size();
        if (pos == in.size()) {
            NV_FUZZ_CHECK(i + 1 == lines.size() && !line.empty());
            break;
        }
        NV_FUZZ_CHECK(in[pos] == '\r' || in[pos] == '\n');
        pos += in.substr(pos, 2) == "\r\n" ? 2 : 1;
    }
    NV_FUZZ_CHECK(pos == in.size());
    return 0;
}
