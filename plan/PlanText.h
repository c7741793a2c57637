// Small text helpers of the update plan and the version rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv::plan {

// Characters `first` (counted from 1) to `first + count - 1` of `text`;
// fewer, or none, when the text is shorter.
std::string Chars(std::string_view text, size_t first, size_t count);

// A text of decimal digits only (leading zeros allowed) as a number; any
// other text, the empty one included, is nullopt.
std::optional<int64_t> ParseDecimal(std::string_view text);

// A text of hexadecimal digits only, as read behind "0x": at most 32
// significant bits. Any other text, the empty one included, is nullopt.
std::optional<int64_t> ParseHex(std::string_view text);

} // namespace nv::plan
