#include "VersionText.h"

#include <cctype>
#include <cstdlib>

namespace nv {

namespace {
// Two characters read as hex; nullopt-like -1 when they are not hex digits.
long HexPair(const std::string& s)
{
    if (s.size() != 2)
        return -1;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return -1;
    return std::strtol(s.c_str(), nullptr, 16);
}
} // namespace

std::string FormatVersionText(const std::string& text)
{
    const size_t len = text.size();
    if (len <= 16)
        return text;
    const bool twenty = len == 20;
    std::string t = text;
    // Positions below are 0-based: p is the first of the six defaults characters.
    const size_t p = len - 6;

    const std::string d = t.substr(p, 2);
    const long value = HexPair(d);
    if (d == "FF" || value <= 0x99) {
        for (size_t at : {p, p + 2, p + 4}) {
            if (at >= t.size())
                break;
            if (t[at] == 'F') {
                t.erase(at, 6);
                break;
            }
        }
    }
    if (t.size() > p)
        t.insert(p, " ");

    if (!twenty) {
        // A "#" at 1-based position 9, 10 or 11 ends the languages: cut up to position 11.
        for (size_t at : {size_t(8), size_t(9), size_t(10)}) {
            if (at >= t.size())
                break;
            if (t[at] == '#') {
                t.erase(at, 11 - at);
                break;
            }
        }
    }
    if (t.size() > 8)
        t.insert(8, " ");
    t.insert(6, ".");
    t.insert(4, ".");
    return t;
}

} // namespace nv
