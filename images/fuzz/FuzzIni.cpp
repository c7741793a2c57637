// The INI reader on any text: parsing never fails, its text parses back to
// the same text, a simple key written into it reads back, and after edits
// the document reads the same as its text parsed anew.
#include "FuzzSupport.h"
#include "Ini.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::Parse(in);
    const std::string text = doc.Text();
    NV_FUZZ_CHECK(IniDocument::Parse(text).Text() == text);

    for (const auto& section : doc.Sections()) {
        NV_FUZZ_CHECK(doc.SectionExists(section));
        for (const auto& [key, value] : doc.Values(section))
            NV_FUZZ_CHECK(doc.Get(section, key).has_value());
    }

    // A plain section and key (letters of the input) written, then read.
    std::string name;
    for (size_t i = 0; i < size && name.size() < 8; ++i)
        if ((data[i] >= 'a' && data[i] <= 'z') || (data[i] >= 'A' && data[i] <= 'Z'))
            name += char(data[i]);
    if (name.empty())
        name = "S";
    doc.Set(name, "Key" + name, "value");
    NV_FUZZ_CHECK(doc.Get(name, "KEY" + name) == std::optional<std::string>("value"));
    NV_FUZZ_CHECK(IniDocument::Parse(doc.Text()).Get(name, "key" + name) == std::optional<std::string>("value"));

    // Edits keep the section index true: the document reads as its text
    // parsed anew.
    if (size > 0 && data[0] % 2 == 0)
        doc.EraseSection(name);
    else
        doc.DeleteKey(name, "Key" + name);
    const IniDocument again = IniDocument::Parse(doc.Text());
    NV_FUZZ_CHECK(again.Sections() == doc.Sections());
    for (const auto& section : doc.Sections())
        NV_FUZZ_CHECK(again.Values(section) == doc.Values(section));
    return 0;
}
