/*
 * Slices and parses plan texts without throwing: bad input gives an empty string or nullopt.
 */
#include "PlanText.h"

namespace nv::plan {

std::string Chars(std::string_view text, size_t first, size_t count)
{
    // Counting from 1: Chars("ABCDE", 2, 3) gives "BCD"; a first of 0 or past the end gives empty.
    if (first == 0 || first > text.size())
        return {};
    return std::string(text.substr(first - 1, count));
}

std::optional<int64_t> ParseDecimal(std::string_view text)
{
    // Eighteen digits at most keep v below 10^18, inside int64_t.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<int64_t> ParseHex(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + d;
        // Checked after each digit, so "100000000" fails on its ninth digit while "000000001"
        // passes.
        if (v > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    return v;
}

} // namespace nv::plan
