// Load File on any bytes as the update data file: a plain description
// (one with the "Update version" section) loads, and the memo it gives reads
// back as the same sections with the same entries, in the same order; no log
// line quotes more than a few hundred characters of the file.
#include "DatCodec.h"
#include "FuzzSupport.h"
#include "Ini.h"
#include "LoadFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    Program& p = fuzz::FreshProgramInScratch();
    const std::string path = fuzz::ScratchFile("Update.INI", data, size);
    std::string memo;
    int kind = -2;
    const bool ok = LoadUpdateDataFile(p, path, memo, kind);

    const IniDocument in = IniDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (in.SectionExists(UpdateVersionSection)) {
        NV_FUZZ_CHECK(ok && kind == DataFilePlain);
        const IniDocument out = IniDocument::Parse(memo);
        NV_FUZZ_CHECK(out.Sections() == in.Sections());
        for (const auto& section : in.Sections())
            NV_FUZZ_CHECK(out.Values(section) == in.Values(section));
    }
    for (const auto& line : p.view.LogLines())
        NV_FUZZ_CHECK(line.size() <= 512);
    return 0;
}
