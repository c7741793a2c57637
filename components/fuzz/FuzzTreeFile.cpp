// The tree file reader on any text: every record it gives is a line of the
// text holding a positive number, its values are the tab lines right after
// it (without the tab), in order, and nothing is read twice. Also packed
// dates: a value that decodes encodes back to itself.
#include "ListFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

using namespace nv::comp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 8) {
        qint64 v;
        std::memcpy(&v, data, 8);
        for (qint64 packed : {v, v & 0xFFFFFFFFLL})
            if (const auto dt = DosToDateTime(packed))
                FUZZ_CHECK(DateTimeToDos(*dt) == std::optional<uint32_t>(uint32_t(packed)));
    }
    const QStringList lines = SplitLines(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto records = ReadTreeLines(lines);
    qsizetype at = 0; // the next line a record may start at
    for (const TreeRecord& r : records) {
        while (at < lines.size() && lines[at] != r.text)
            ++at;
        FUZZ_CHECK(at < lines.size());
        const auto n = ReadInt(r.text);
        FUZZ_CHECK(n && *n > 0);
        ++at;
        for (const QString& child : r.children) {
            FUZZ_CHECK(at < lines.size());
            FUZZ_CHECK(lines[at] == "\t" + child);
            ++at;
        }
    }
    FUZZ_CHECK(qsizetype(records.size()) <= lines.size());
    return 0;
}
