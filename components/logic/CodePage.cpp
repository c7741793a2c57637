/*
 * Converts text between UTF-8 and the single supported 8-bit code page, passing through UTF-32
 * code points. ToCodePage decodes strictly, then maps each code point to one byte through Encode.
 * FromCodePage maps each byte to a code point: through kHigh for 0x80..0x9F, and unchanged
 * otherwise. It then encodes the result to UTF-8. Encode searches the same kHigh table, so a byte
 * read with FromCodePage is written back as the same byte.
 */
#include "CodePage.h"

#include <cstdint>

namespace nv::comp {

int ParamCodePage = 0;

namespace {

// 0x80..0x9F of Windows-1252; the holes keep their C1 code points.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 0 and 1252 share one table.
bool Supported(int codePage) { return codePage == 0 || codePage == 1252; }

std::optional<uint8_t> Encode(char32_t c)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; any other code point needs
    // a kHigh entry, or it has no byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return uint8_t(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return uint8_t(0x80 + i);
    return std::nullopt;
}

} // namespace

std::u32string Utf8ToU32(const std::string& s, bool* ok)
{
    std::u32string out;
    bool good = true;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = uint8_t(s[i]);
        // n is the count of continuation bytes named by the lead byte. A stray continuation byte
        // or a byte 0xF8 and above gives -1.
        const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // The whole sequence must lie inside the string. For example, a lone 0xC3 at the end has i
        // + 1 equal to the size, so it is rejected.
        bool seqOk = n >= 0 && i + size_t(n) < s.size();
        char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; seqOk && k <= n; ++k) {
            const uint8_t t = uint8_t(s[i + size_t(k)]);
            if ((t & 0xC0) != 0x80)
                seqOk = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        // The minimum rejects overlong forms. For example, C0 80 decodes to 0, which is below
        // 0x80. Surrogates and values above 0x10FFFF are rejected too.
        const char32_t minimum = n == 1 ? 0x80 : n == 2 ? 0x800 : n == 3 ? 0x10000 : 0;
        if (!seqOk || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            good = false;
            out.push_back(0xFFFD);
            // Only the lead byte is consumed, so the bytes after it are decoded afresh. For
            // example, C3 28 gives U+FFFD and then '('.
            ++i;
            continue;
        }
        out.push_back(c);
        i += size_t(n) + 1;
    }
    if (ok)
        *ok = good;
    return out;
}

std::string U32ToUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> ToCodePage(const std::string& utf8, int codePage)
{
    if (!Supported(codePage))
        return std::nullopt;
    bool ok = false;
    const std::u32string u = Utf8ToU32(utf8, &ok);
    // Invalid UTF-8 is refused instead of being stored with its replacement characters.
    if (!ok)
        return std::nullopt;
    std::string out;
    // One byte per code point.
    out.reserve(u.size());
    for (char32_t c : u) {
        const auto b = Encode(c);
        if (!b)
            return std::nullopt;
        out += char(*b);
    }
    return out;
}

std::optional<std::string> FromCodePage(const std::string& bytes, int codePage)
{
    if (!Supported(codePage))
        return std::nullopt;
    std::u32string u;
    u.reserve(bytes.size());
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        // b - 0x80 stays within 0..31, the size of kHigh.
        u.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t(b));
    }
    return U32ToUtf8(u);
}

} // namespace nv::comp
