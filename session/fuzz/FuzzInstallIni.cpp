// The export key reader on any text as the installation INI: it accepts
// exactly a [Parameter export] section whose key table has 20 hexadecimal
// bytes and whose two offsets are one byte each, and then the key written
// back in that form reads as the same key.
#include "ExportFile.h"
#include "FuzzCheck.h"
#include "Ini.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
std::string Hex(uint8_t b)
{
    char t[3];
    std::snprintf(t, sizeof t, "%02X", b);
    return t;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    const MemIniFile ini(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string error;
    const auto key = ParseExportHeaderKey(ini, &error);
    if (!key) {
        NV_FUZZ_CHECK(!error.empty());
        return 0;
    }
    NV_FUZZ_CHECK(ini.SectionExists(kSectionParameterExport));
    std::string table;
    for (uint8_t b : key->table)
        table += (table.empty() ? "" : ",") + Hex(b);
    MemIniFile written;
    written.WriteString(kSectionParameterExport, kKeyHeaderKey, table);
    written.WriteString(kSectionParameterExport, kKeyHeaderOffset, Hex(key->firstOffset));
    written.WriteString(kSectionParameterExport, kKeyOldHeaderOffset, Hex(key->oldOffset));
    const auto again = ParseExportHeaderKey(written);
    NV_FUZZ_CHECK(again && again->table == key->table && again->firstOffset == key->firstOffset &&
                  again->oldOffset == key->oldOffset);
    return 0;
}
