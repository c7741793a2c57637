// Hexadecimal texts of the settings and description files, and of bytes in
// the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

// One or more hexadecimal digits and nothing else (no prefix, no blanks),
// read as a number of at most 32 bits; nullopt otherwise.
std::optional<uint32_t> ParseHexDigits(std::string_view text);

// A byte as two upper-case hexadecimal digits ("0A").
std::string Hex2(uint8_t value);

} // namespace nv
