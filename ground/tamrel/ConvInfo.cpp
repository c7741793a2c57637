/*
 * Parses INI text into ConvInfo. It reads the [Versions] Known list of version tags, a Dotted flag
 * and a [Faults] Throw name set, plus one section per known version with External, Notes and Edit
 * keys. Version tags are "S" and five hexadecimal digits, optionally with dots, and are ordered by
 * their numeric value. Edits are move, fill or set commands whose byte ranges must lie in the
 * first MinImageSize bytes. Any malformed input throws ConvInfoError naming the section and key,
 * so a partly filled ConvInfo is never returned.
 */
#include "ConvInfo.h"

#include "Ini.h"
#include "StandInResults.h"

#include <algorithm>
#include <sstream>

namespace nv::tamrel {

std::optional<Version> ParseVersion(std::string_view raw)
{
    std::string s;
    for (char c : Trim(raw))
        if (c != '.')
            s += c;
    // Dots are dropped first, so "s1.0a.3f" becomes "s10a3f", passes, and yields number 0x10A3F
    // and text "S10A3F".
    if (s.size() != 6 || (s[0] != 'S' && s[0] != 's'))
        return std::nullopt;
    Version v;
    v.text = "S";
    for (size_t i = 1; i < 6; ++i) {
        const char c = s[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else
            return std::nullopt;
        // Each hex digit is shifted in four bits at a time; five digits fit in 20 bits.
        v.number = (v.number << 4) | digit;
        v.text += char(c >= 'a' ? c - 'a' + 'A' : c);
    }
    return v;
}

std::string Dotted(const std::string& text)
{
    // Splits a six-character text into pairs: "S10A3F" gives "S1.0A.3F".
    return text.substr(0, 2) + "." + text.substr(2, 2) + "." + text.substr(4, 2);
}

namespace {

std::vector<std::string> Words(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

uint32_t ReadNumber(const std::string& word, const std::string& where)
{
    // Negative values are rejected, so every offset and count is non-negative before the cast.
    const auto n = ParseIniInteger(word);
    if (!n || *n < 0)
        throw ConvInfoError(where + ": not a number: " + word);
    return uint32_t(*n);
}

uint8_t ReadByte(const std::string& hex, const std::string& where)
{
    // The "0x" prefix makes the word read as hexadecimal, so "7f" gives 127. Three digits are
    // rejected by the size check even when the value is small, as with "07f".
    const auto n = ParseIniInteger("0x" + hex);
    if (hex.size() > 2 || !n || *n < 0 || *n > 0xFF)
        throw ConvInfoError(where + ": not a hexadecimal byte: " + hex);
    return uint8_t(*n);
}

void CheckRange(uint32_t offset, uint32_t count, const std::string& where)
{
    // Comparing count with MinImageSize minus offset, instead of adding offset and count, avoids
    // uint32 wrap-around. The offset test comes first, so the subtraction cannot underflow: offset
    // MinImageSize-1 passes with count 1 and fails with count 2.
    if (count == 0 || offset >= uint32_t(MinImageSize) || count > uint32_t(MinImageSize) - offset)
        throw ConvInfoError(where + ": outside the first " + std::to_string(MinImageSize) + " bytes");
}

Edit ParseEdit(const std::string& value, const std::string& where)
{
    const auto w = Words(value);
    Edit e;
    if (w.size() == 4 && EqualsNoCase(w[0], "move")) {
        e.kind = Edit::Move;
        e.offset = ReadNumber(w[1], where);
        e.to = ReadNumber(w[2], where);
        e.count = ReadNumber(w[3], where);
        // Both the source and the destination range must fit.
        CheckRange(e.offset, e.count, where);
        CheckRange(e.to, e.count, where);
    } else if (w.size() == 4 && EqualsNoCase(w[0], "fill")) {
        e.kind = Edit::Fill;
        e.offset = ReadNumber(w[1], where);
        e.count = ReadNumber(w[2], where);
        e.bytes.push_back(ReadByte(w[3], where));
        CheckRange(e.offset, e.count, where);
    } else if (w.size() == 3 && EqualsNoCase(w[0], "set")) {
        e.kind = Edit::Set;
        e.offset = ReadNumber(w[1], where);
        // Bytes come in pairs: "A0FF" gives {0xA0, 0xFF} and count 2, while "A0F" is rejected.
        if (w[2].empty() || w[2].size() % 2 != 0)
            throw ConvInfoError(where + ": bytes must be pairs of hexadecimal digits");
        for (size_t i = 0; i < w[2].size(); i += 2)
            e.bytes.push_back(ReadByte(w[2].substr(i, 2), where));
        e.count = uint32_t(e.bytes.size());
        CheckRange(e.offset, e.count, where);
    } else {
        throw ConvInfoError(where + ": expected move FROM TO COUNT, fill OFFSET COUNT BYTE or set OFFSET BYTES");
    }
    return e;
}

} // namespace

ConvInfo ParseConvInfo(std::string_view text)
{
    const IniDocument doc = IniDocument::Parse(text);
    ConvInfo info;
    const auto known = doc.Get("Versions", "Known");
    if (!known)
        throw ConvInfoError("[Versions] Known is missing");
    std::string list = *known;
    // Commas become spaces, so commas, blanks or both may separate the versions.
    std::replace(list.begin(), list.end(), ',', ' ');
    for (const auto& word : Words(list)) {
        const auto v = ParseVersion(word);
        if (!v)
            throw ConvInfoError("[Versions] Known: not a version: " + word);
        // Numbers must rise strictly, which also rejects duplicates written differently, such as
        // "S00001" and "s0.00.01".
        if (!info.versions.empty() && v->number <= info.versions.back().version.number)
            throw ConvInfoError("[Versions] Known: versions must rise: " + word);
        info.versions.push_back({*v, {}, {}, {}});
    }
    if (info.versions.empty())
        throw ConvInfoError("[Versions] Known lists no version");
    // Dotted is on only when the trimmed value is exactly "1".
    if (const auto d = doc.Get("Versions", "Dotted"))
        info.dotted = Trim(*d) == "1";
    if (const auto t = doc.Get("Faults", "Throw")) {
        std::string names = *t;
        std::replace(names.begin(), names.end(), ',', ' ');
        for (const auto& n : Words(names))
            info.throwIn.insert(n);
    }

    for (const auto& section : doc.Sections()) {
        if (EqualsNoCase(section, "Versions") || EqualsNoCase(section, "Faults"))
            continue;
        const auto v = ParseVersion(section);
        // Matched by number, so case and dots in a section header do not matter.
        auto it = v ? std::find_if(info.versions.begin(), info.versions.end(),
                                   [&](const KnownVersion& k) { return k.version.number == v->number; })
                    : info.versions.end();
        if (it == info.versions.end())
            throw ConvInfoError("[" + section + "] is not a known version");
        for (const auto& [key, value] : doc.Values(section)) {
            const std::string where = "[" + section + "] " + key;
            // Keys are compared without case. Any key beginning with "Edit", such as Edit1 or
            // EDIT2, appends an edit in the order Values yields them.
            if (EqualsNoCase(key, "External"))
                it->external = Trim(value);
            else if (EqualsNoCase(key, "Notes"))
                it->notes = Trim(value);
            else if (key.size() >= 4 && EqualsNoCase(std::string_view(key).substr(0, 4), "Edit"))
                it->edits.push_back(ParseEdit(value, where));
            else
                throw ConvInfoError(where + ": unknown key");
        }
        // Edits convert from the previous version, so the first listed version may not carry any.
        if (!it->edits.empty() && it == info.versions.begin())
            throw ConvInfoError("[" + section + "]: the lowest version has no previous version to convert from");
    }
    return info;
}

} // namespace nv::tamrel
