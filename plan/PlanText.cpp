#include "PlanText.h"
#include "HexText.h"

namespace nv::plan {

std::string Chars(std::string_view text, size_t first, size_t count)
{
    if (first == 0 || first > text.size())
        return {};
    return std::string(text.substr(first - 1, count));
}

std::optional<int64_t> ParseDecimal(std::string_view text)
{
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
    const auto v = ParseHexDigits(text);
    if (!v)
        return std::nullopt;
    return int64_t(*v);
}

} // namespace nv::plan
