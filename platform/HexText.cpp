/*
 * Converts between hexadecimal text and 32-bit numbers or bytes for the settings files and the
 * log.
 */
#include "HexText.h"

namespace nv {

std::optional<uint32_t> ParseHexDigits(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + uint64_t(d);
        // The 32-bit bound is checked after each digit, so "100000000" is refused, while leading
        // zeros keep v at 0 and pass.
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return uint32_t(v);
}

std::string Hex2(uint8_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

} // namespace nv
