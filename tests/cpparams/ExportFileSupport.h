// Builds CP defaults files (.srp) for the tests: either layout, any length
// table, type code and data block, the header scrambled with the same
// scrambler the reader uses and whatever key the test chooses.
#pragma once

#include "ExportFile.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace nv::test {

inline ExportHeaderKey TestKey(unsigned seed)
{
    std::mt19937 rng(seed);
    ExportHeaderKey key;
    for (auto& b : key.table)
        b = uint8_t(rng());
    key.firstOffset = uint8_t(rng());
    key.oldOffset = uint8_t(rng());
    return key;
}

// The INI text that gives `key` to the program.
inline std::string KeyIni(const ExportHeaderKey& key)
{
    auto hex = [](uint8_t v) {
        const char* d = "0123456789ABCDEF";
        return std::string{d[v >> 4], d[v & 15]};
    };
    std::string table;
    for (uint8_t b : key.table)
        table += (table.empty() ? "" : " ") + hex(b);
    return "[Parameter export]\r\nHeaderKey=" + table + "\r\nHeaderOffset=" + hex(key.firstOffset) +
           "\r\nOldHeaderOffset=" + hex(key.oldOffset) + "\r\n";
}

struct SrpFile {
    bool oldLayout = false;
    std::vector<int32_t> lengths{4, 2, 5};
    int32_t type = 10;
    size_t dataSize = 4096;
    std::optional<int32_t> firstNumber{}; // in place of -N (new layout)
    size_t cut = 0;                        // bytes cut off the end
    bool writeHeader = true;               // false: the length table only
};

inline void Put32(std::string& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int k = 0; k < 4; ++k)
        out += char((u >> (8 * k)) & 0xFF);
}

// Field k (from 0) of the plain header: `length` characters of its own.
inline std::string HeaderField(size_t k, int32_t length)
{
    std::string f;
    for (int32_t i = 0; i < length; ++i)
        f += char('A' + int(k % 26) + (i % 2 ? 32 : 0));
    return f;
}

inline std::string DataBlock(size_t size, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    std::string d(size, '\0');
    for (auto& c : d)
        c = char(rng());
    return d;
}

inline const char* kPlainHeaderStart = "NV\x01\xFE" "x9";

inline std::string MakeSrp(const SrpFile& s, const ExportHeaderKey& key)
{
    std::string header = kPlainHeaderStart;
    if (s.writeHeader)
        for (size_t k = 0; k < s.lengths.size(); ++k)
            header += HeaderField(k, std::max(s.lengths[k], 0));
    std::string out;
    if (s.oldLayout) {
        for (int32_t l : s.lengths)
            Put32(out, l);
        for (char& c : header)
            c = char(uint8_t(uint8_t(c) - key.oldOffset));
        if (s.writeHeader) {
            out += header;
            Put32(out, s.type);
        }
    } else {
        Put32(out, s.firstNumber.value_or(-int32_t(s.lengths.size())));
        Put32(out, s.type);
        for (int32_t l : s.lengths)
            Put32(out, l);
        ScrambleExportHeader(header, true, key);
        if (s.writeHeader)
            out += header;
    }
    if (s.writeHeader)
        out += DataBlock(s.dataSize);
    out.resize(out.size() - std::min(s.cut, out.size()));
    return out;
}

} // namespace nv::test
