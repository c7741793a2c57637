// The CP defaults file format (.srp, the panel's parameter export): pure
// functions on the file's bytes, no program state.
//
// Numbers are signed 32-bit little-endian. Two layouts, told apart by the
// sign of the first number:
//   new layout: -N (1 to 50), type code, N lengths, header (6 + the sum of
//               the lengths bytes, scrambled), data block;
//   old layout: L1 ... L5, header (every byte lowered by a fixed offset),
//               type code, data block.
// Only the data block is used: it is the parameter memory image.
//
// The header scrambler's key table and offsets are part of the export
// format. They are installation settings (see the README), never constants
// of the program.
#pragma once

#include "Ini.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

// ---- installation settings of the export format
inline constexpr const char* kSectionParameterExport = "Parameter export";
inline constexpr const char* kKeyHeaderKey = "HeaderKey";           // 20 hex bytes
inline constexpr const char* kKeyHeaderOffset = "HeaderOffset";     // one hex byte
inline constexpr const char* kKeyOldHeaderOffset = "OldHeaderOffset"; // one hex byte

inline constexpr const char* kMsgWrongFileFormat = "Wrong File Format";

// ---- the export format

// The header scrambler: a key table of 20 bytes and the first byte's offset
// (new layout), and the one offset of every header byte (old layout).
struct ExportHeaderKey {
    std::array<uint8_t, 20> table{};
    uint8_t firstOffset = 0;
    uint8_t oldOffset = 0;
};

// Reads the settings from [Parameter export] of an INI (the installation's
// NorvaneKQInstall.INI); nullopt, with `error` saying what is missing or
// wrong, when they are not all there.
std::optional<ExportHeaderKey> ParseExportHeaderKey(const IniAccess& ini, std::string* error = nullptr);

// Scrambles (true) or descrambles (false) a new-layout header in place.
void ScrambleExportHeader(std::string& text, bool scramble, const ExportHeaderKey& key);

// The data block size a type code takes (`available`: the bytes left after
// the header and the type code), or 0 when the type code is not accepted.
int ExportDataSize(int32_t typeCode, int64_t available);

// The reader's 12 texts: 0 the header's first six characters, 1 the type
// code in decimal, 2 to 6 header fields 1 to 5, 7 the data block, 8 to 11
// header fields 6 to 9. A field of length 0 (2 to 6) or one the length table
// does not have leaves its text as the caller passed it.
using ExportTexts = std::array<std::string, 12>;

// The reader on the file's bytes: true when the file is accepted (texts
// filled), false otherwise (texts as they were). Never reads outside
// `bytes`; the header length cannot overflow.
bool ParseExportFile(std::string_view bytes, ExportTexts& texts, const ExportHeaderKey& key);

} // namespace nv
