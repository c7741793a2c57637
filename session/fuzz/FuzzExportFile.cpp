// The CP defaults file reader on any bytes: it never reads outside them, an
// accepted file gives a data block of the size its type code takes, taken
// from the end of the file, and a refused file changes no text. The header
// scrambler restores whatever it scrambled, under a key taken from the input.
#include "ExportFile.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nv;
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    ExportHeaderKey key;
    for (size_t i = 0; i < key.table.size(); ++i)
        key.table[i] = i < size ? data[size - 1 - i] : uint8_t(i * 37);
    key.firstOffset = size > 0 ? data[0] : 0x5B;
    key.oldOffset = size > 1 ? data[1] : 0x21;

    ExportTexts texts;
    texts.fill("-");
    if (ParseExportFile(in, texts, key)) {
        NV_FUZZ_CHECK(texts[0].size() == 6);
        const int32_t type = std::stoi(texts[1]);
        const std::string& block = texts[7];
        NV_FUZZ_CHECK(block.size() > 0 && block.size() <= 4096);
        NV_FUZZ_CHECK(int(block.size()) == ExportDataSize(type, int64_t(block.size())));
        NV_FUZZ_CHECK(in.substr(size - block.size()) == block);
    } else {
        for (const auto& t : texts)
            NV_FUZZ_CHECK(t == "-");
    }

    std::string header(in.substr(0, 4096));
    ScrambleExportHeader(header, true, key);
    ScrambleExportHeader(header, false, key);
    NV_FUZZ_CHECK(header == in.substr(0, 4096));
    return 0;
}
