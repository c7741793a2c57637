// The log viewer's line reader on any bytes as a log file: the lines hold
// no line feed, and the lines with their line ends (LF or CR LF; a CR that
// ends the file is dropped) give back the whole file.
#include "FuzzSupport.h"
#include "Shell.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    const std::string path = fuzz::ScratchFile("NorvaneKQ.log", data, size);
    const std::vector<std::string> current = {"kept"};
    const auto lines = LogViewerLines(path, current);
    NV_FUZZ_CHECK(lines.has_value());
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    for (size_t i = 0; i < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        NV_FUZZ_CHECK(line.find('\n') == std::string::npos);
        NV_FUZZ_CHECK(in.substr(pos, line.size()) == line);
        pos += line.size();
        if (pos == in.size()) {
            NV_FUZZ_CHECK(i + 1 == lines->size());
            break;
        }
        if (in.substr(pos, 2) == "\r\n")
            pos += 2;
        else if (in[pos] == '\r')
            NV_FUZZ_CHECK(++pos == in.size() && i + 1 == lines->size()); // the file's last CR is dropped
        else
            NV_FUZZ_CHECK(in[pos++] == '\n');
    }
    NV_FUZZ_CHECK(pos == in.size());
    return 0;
}
