// CSV sheet text, the row split and the compiled description: the first 19
// lines are split as the compile window splits them; the rows the
// completeness check lets through (no control character in a written text)
// are written as the compiler writes them, and the description read back
// must hold no key the writer does not write: a sheet can never add one.
#include "CompileSheet.h"
#include "DatCodec.h"
#include "Description.h"
#include "Ini.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<nv::CompileRow> rows;
    const auto lines = nv::MemoLines(text);
    for (size_t i = 0; i < lines.size() && i < size_t(nv::CompileRowCount); ++i) {
        const auto f = nv::SplitSheetRow(lines[i]);
        bool clean = true;
        for (const auto* t : {&f.HWV, &f.CPU, &f.SA, &f.EA, &f.TargetFirmware, &f.File})
            clean = clean && !nv::HasControlCharacter(*t);
        rows.push_back({f.HWV, f.CPU, f.SA, f.EA, f.TargetFirmware, f.File, clean});
        if (!clean)
            rows.back().section.clear(); // the check leaves it out (its "Defaults" aside)
    }
    const std::string memo = nv::RenderDescription(nv::BuildDescription(rows, "sheet.csv", ""));
    const nv::MemIniFile back(memo);
    static const std::set<std::string> allowed = {"CPU", "SA", "EA", "SV", "FILE", "VERSION", ""};
    for (const auto& section : back.Sections())
        for (const auto& key : back.Keys(section))
            if (!allowed.count(nv::UpperText(nv::Trim(key)))) {
                std::fprintf(stderr, "section [%s] gained key \"%s\"\n", section.c_str(), key.c_str());
                std::abort();
            }
    return 0;
}
