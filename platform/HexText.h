// Hexadecimal texts of the settings and description files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nv {

// One or more hexadecimal digits and nothing else (no prefix, no blanks),
// read as a number of at most 32 bits; nullopt otherwise.
std::optional<uint32_t> ParseHexDigits(std::string_view text);

} // namespace nv
