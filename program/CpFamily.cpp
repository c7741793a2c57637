#include "CpFamily.h"

#include "HexText.h"
#include "Program.h"

#include <string_view>

namespace nv {

namespace {
// Characters `first` (counted from 1) to `first + count - 1` of `text`;
// fewer, or none, when the text is shorter.
std::string_view Chars(std::string_view text, size_t first, size_t count)
{
    if (first == 0 || first > text.size())
        return {};
    return text.substr(first - 1, count);
}
} // namespace

bool IsCpVersionSubtypeHigh(const Program& p, const std::string& version)
{
    if (!p.panel.NewCpFamily)
        return false;
    const auto subtype = ParseHexDigits(Chars(version, 5, 2));
    return subtype.value_or(0) >= 0x10;
}

std::string GetConvInfoName(const Program& p, const std::string& version, bool newFamily)
{
    if (newFamily)
        return IsCpVersionSubtypeHigh(p, version) ? kConvInfoKRVQ : kConvInfoPLRA;
    return Chars(version, 3, 2) == "05" ? kConvInfoVQ7N : kConvInfoGPRS;
}

int CpTimeFactor(const Program& p)
{
    return IsCpVersionSubtypeHigh(p, p.panel.devices[kCP].targetSV) ? kCpTimeFactorHigh : kCpTimeFactor;
}

} // namespace nv
