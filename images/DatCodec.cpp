/*
 * Implements the update-data-file codec: Base64 in both directions, splitting and joining memo
 * lines, the checksum line, and the DAT form. Reading goes through DecodeDat, which reads the file
 * with a size limit and passes it to DecodeDatText. DecodeDatText accepts plain INI text first;
 * otherwise it Base64-decodes, treats the last line as the checksum, rejoins the other lines and
 * compares their byte sum. Writing reverses this: EncodeDatText appends the checksum line and
 * encodes, and EncodeDat writes the result through WriteFileAtomic. kind and the returned
 * DatStatus are always set together, except for CannotRead.
 */
#include "DatCodec.h"

#include "Files.h"
#include "Ini.h"

#include <array>
#include <cstdio>

namespace nv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The negative markers cannot clash with the 6-bit values 0–63.
constexpr int8_t kInvalid = -1;
constexpr int8_t kPad = -2;
constexpr int8_t kSpace = -3;

// 7-bit decoding table: 6-bit value, padding, white space or invalid.
constexpr std::array<int8_t, 128> MakeDecodeTable()
{
    // Every entry starts invalid, so any character not listed below is rejected.
    std::array<int8_t, 128> t{};
    for (auto& v : t)
        v = kInvalid;
    for (int i = 0; i < 64; ++i)
        t[size_t(kAlphabet[i])] = int8_t(i);
    t['='] = kPad;
    t['\t'] = kSpace;
    t['\n'] = kSpace;
    t['\r'] = kSpace;
    t[' '] = kSpace;
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    // Four characters per started group of three bytes: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto b = [&](size_t k) { return uint32_t(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Example: "Man" (0x4D 0x61 0x6E) gives v = 0x4D616E, indices 19, 22, 5, 46, "TWFu".
        const uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        // Example: a lone "M" gives v = 0x4D0000, indices 19 and 16, "TQ==".
        const uint32_t v = b(i) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = b(i) << 16 | b(i + 1) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool TryBase64Decode(std::string_view text, std::string& out, std::string* error)
{
    out.clear();
    out.reserve(text.size() / 4 * 3);
    int8_t group[4];
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int8_t v = kDecode[c & 0x7F];
        if (v == kSpace)
            continue;
        if (v == kInvalid) {
            if (error)
                *error = "Bad Base64 input character at " + std::to_string(i) + ": " + std::to_string(unsigned(c)) +
                         " (decimal)";
            return false;
        }
        // Padding goes into the group as kPad, so the byte count can be chosen below.
        group[n++] = v;
        if (n < 4)
            continue;
        n = 0;
        // Padding inside the group counts as zero bits.
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = bits << 6 | uint32_t(group[k] < 0 ? 0 : group[k]);
        out += char(bits >> 16);
        if (group[2] == kPad)
            ; // one byte
        else if (group[3] == kPad)
            out += char((bits >> 8) & 0xFF);
        else {
            out += char((bits >> 8) & 0xFF);
            out += char(bits & 0xFF);
        }
        // Only a "=" in the fourth place stops decoding. A group of fewer than four characters
        // left at the end is dropped and still returns true.
        if (group[3] == kPad)
            break;
    }
    return true;
}

std::string Base64Decode(std::string_view text)
{
    std::string out, error;
    if (!TryBase64Decode(text, out, &error))
        throw Base64Error(error);
    return out;
}

// ---------------------------------------------------------------- memo text

std::vector<std::string> MemoLines(std::string_view memo)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < memo.size()) {
        const size_t nl = memo.find('\n', pos);
        // Examples: "a\r\n" gives ["a"], "a\r\nb" gives ["a","b"], "\r\n\r\n" gives ["",""], and
        // empty text gives no lines.
        std::string_view line = memo.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Only a CR just before an LF is removed; a CR at the very end of the text stays in the
        // line.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return lines;
}

std::string JoinMemoLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        // The last line also gets CR LF, so MemoLines followed by JoinMemoLines makes every line
        // end in CR LF.
        out += "\r\n";
    }
    return out;
}

uint32_t MemoByteSum(std::string_view memo)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < memo.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(memo[i]);
        if (c == '\n')
            continue;
        // A lone CR still counts as 13. Example: "AB\r\nC" sums 65 + 66 + 67 = 198.
        if (c == '\r' && i + 1 < memo.size() && memo[i + 1] == '\n')
            continue;
        sum += c;
    }
    return sum;
}

std::string ChecksumLineText(uint32_t sum)
{
    char buf[16];
    // 198 gives "00C6"; 0x12345 gives "12345", with no truncation.
    std::snprintf(buf, sizeof buf, "%04X", unsigned(sum));
    return buf;
}

bool ParseChecksumLine(std::string_view line, uint32_t& value)
{
    if (line.empty())
        return false;
    uint64_t v = 0;
    for (const char ch : line) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return false;
        v = v << 4 | uint64_t(d);
        // Accumulating in 64 bits catches a value above 32 bits before it wraps: the nine-digit
        // "100000000" fails on its last digit.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = uint32_t(v);
    return true;
}

// ---------------------------------------------------------------- DAT form

bool IsPlainDescription(std::string_view fileText)
{
    return IniDocument::Parse(fileText).SectionExists(UpdateVersionSection);
}

DatStatus DecodeDatText(std::string_view fileText, std::string& memo, int& kind)
{
    if (IsPlainDescription(fileText)) {
        kind = DataFilePlain;
        return DatStatus::Plain;
    }
    std::string decoded;
    // When the text is not Base64, the memo gets the raw file text.
    if (!TryBase64Decode(fileText, decoded)) {
        memo.assign(fileText);
        kind = DataFileBadBase64;
        return DatStatus::BadBase64;
    }
    kind = DataFileDat;
    std::vector<std::string> lines = MemoLines(decoded);
    uint32_t stored = 0;
    // Decoded text ending in CR LF yields no empty last line, so the checksum line is still the
    // last one.
    if (lines.empty() || !ParseChecksumLine(lines.back(), stored)) {
        memo = std::move(decoded);
        return DatStatus::NoChecksumLine;
    }
    lines.pop_back();
    // The lines are rejoined with CR LF so that the sum covers the same bytes the writer summed.
    memo = JoinMemoLines(lines);
    return MemoByteSum(memo) == stored ? DatStatus::ChecksumOk : DatStatus::ChecksumMismatch;
}

bool DecodeDat(const std::string& path, std::string& memo, int& kind, DatStatus* status)
{
    const auto text = ReadWholeFile(path, kMaxUpdateDataFileBytes);
    // An unreadable file leaves memo and kind unchanged.
    const DatStatus s = text ? DecodeDatText(*text, memo, kind) : DatStatus::CannotRead;
    if (status)
        *status = s;
    return DatAccepted(s);
}

std::string EncodeDatText(std::string_view memo)
{
    const std::string checksum = ChecksumLineText(MemoByteSum(memo));
    std::string text(memo);
    // Examples: "AB" sums 131 and becomes "AB\r\n0083"; "AB\r\n" becomes "AB\r\n0083\r\n". Both
    // read back as the memo "AB\r\n".
    if (text.empty())
        text = checksum + "\r\n";
    else if (text.back() == '\n')
        text += checksum + "\r\n";
    else
        text += "\r\n" + checksum;
    return Base64Encode(text);
}

bool EncodeDat(std::string& memo, const std::string& path, std::string* error)
{
    // The memo is replaced by its encoded text before the write, whether or not the write
    // succeeds.
    memo = EncodeDatText(memo);
    return WriteFileAtomic(path, memo, error);
}

} // namespace nv
