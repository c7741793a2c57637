/*
 * Reads a binary export file into its text fields. ParseExportHeaderKey loads the key from the
 * settings. ParseExportFile uses ExportCursor to read little-endian lengths, the header and the
 * data block. A negative first number marks the newer layout, whose header ScrambleExportHeader
 * unscrambles; the older five-field layout is shifted back by one offset. ExportDataSize sets the
 * data bytes each type code needs, and the file must end exactly after them.
 */
#include "ExportFile.h"

#include "HexText.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace nv {

namespace {

constexpr size_t kKeyTableSize = std::tuple_size_v<decltype(ExportHeaderKey::table)>;
constexpr int64_t kMaxHeaderFields = 50;
constexpr int64_t kOldLayoutFields = 5;
constexpr int64_t kPlainHeaderPrefix = 6;
constexpr int64_t kHeaderSlack = 8;
// The whole parameter memory.
constexpr int kFullDataBlock = 4096;

std::optional<uint8_t> ParseHexByte(std::string_view text)
{
    const auto v = ParseHexDigits(text);
    if (!v || *v > 0xFF)
        return std::nullopt;
    return uint8_t(*v);
}

std::string Trimmed(std::string_view text)
{
    // Any byte up to the space counts as blank, control characters included.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Little-endian signed 32-bit numbers from the front of the file's bytes.
class ExportCursor {
public:
    explicit ExportCursor(std::string_view bytes) : bytes_(bytes) {}
    bool Read32(int32_t& v)
    {
        if (Left() < 4)
            return false;
        uint32_t u = 0;
        // Bytes are combined from the highest address down, so FB FF FF FF reads as -5.
        for (int k = 3; k >= 0; --k)
            u = (u << 8) | static_cast<unsigned char>(bytes_[pos_ + size_t(k)]);
        v = static_cast<int32_t>(u);
        pos_ += 4;
        return true;
    }
    // `n` bytes; the caller made sure they are there.
    std::string Take(size_t n)
    {
        std::string s(bytes_.substr(pos_, n));
        // substr stops at the end of the bytes, so pos_ advances only by what was taken and Left
        // never goes negative.
        pos_ += s.size();
        return s;
    }
    int64_t Left() const { return int64_t(bytes_.size() - pos_); }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

} // namespace

// ---------------------------------------------------------------- settings

std::optional<ExportHeaderKey> ParseExportHeaderKey(const IniAccess& ini, std::string* error)
{
    auto fail = [&](const std::string& what) -> std::optional<ExportHeaderKey> {
        if (error)
            *error = std::string("[") + kSectionParameterExport + "] " + what;
        return std::nullopt;
    };
    ExportHeaderKey key;
    const auto table = ini.Get(kSectionParameterExport, kKeyHeaderKey);
    if (!table)
        return fail(std::string(kKeyHeaderKey) + " is missing");
    std::string text = *table;
    // Commas and whitespace both separate the bytes. Each must be one hex value up to 0xFF, and
    // there must be exactly kKeyTableSize of them.
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    std::string item;
    size_t n = 0;
    while (in >> item) {
        const auto b = ParseHexByte(item);
        if (!b || n >= kKeyTableSize)
            return fail(std::string(kKeyHeaderKey) + " must be 20 hexadecimal bytes");
        key.table[n++] = *b;
    }
    if (n != kKeyTableSize)
        return fail(std::string(kKeyHeaderKey) + " must be 20 hexadecimal bytes");
    for (const auto& [name, target] : {std::pair{kKeyHeaderOffset, &key.firstOffset},
                                       std::pair{kKeyOldHeaderOffset, &key.oldOffset}}) {
        const auto v = ini.Get(kSectionParameterExport, name);
        const auto b = v ? ParseHexByte(Trimmed(*v)) : std::nullopt;
        if (!b)
            return fail(std::string(name) + (v ? " must be one hexadecimal byte" : " is missing"));
        *target = *b;
    }
    return key;
}

// ---------------------------------------------------------------- format

void ScrambleExportHeader(std::string& text, bool scramble, const ExportHeaderKey& key)
{
    if (text.empty())
        return;
    auto byte = [&](size_t i) -> uint8_t { return static_cast<uint8_t>(text[i]); };
    size_t index = 0;
    if (scramble) {
        // Both directions take the table index from the plain first byte: scrambling before the
        // offset is added, unscrambling after it is removed. Example: a plain first byte of 65
        // gives index 65 % 20 = 5, so byte 1 uses table[5] and byte 2 uses table[6], wrapping
        // after table[19].
        index = byte(0) % kKeyTableSize;
        text[0] = char(uint8_t(byte(0) + key.firstOffset));
    } else {
        text[0] = char(uint8_t(byte(0) - key.firstOffset));
        index = byte(0) % kKeyTableSize;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        const uint8_t k = key.table[index];
        text[i] = char(uint8_t(scramble ? byte(i) + k : byte(i) - k));
        index = (index + 1) % kKeyTableSize;
    }
}

int ExportDataSize(int32_t typeCode, int64_t available)
{
    switch (typeCode) {
    case 2:
    case 3:
    case 5:
        return 500;
    case 4:
        return 138;
    case 6:
        // Type 6 takes exactly 3168 or 4090 bytes as they are. Any other size asks for 4096, so
        // the caller's exact-size test passes only when 4096 bytes are left.
        return (available == 3168 || available == 4090) ? int(available) : kFullDataBlock;
    case 7:
        return 189;
    case 8:
        return 154;
    case 10:
    case 15:
        return kFullDataBlock;
    default:
        return 0;
    }
}

bool ParseExportFile(std::string_view bytes, ExportTexts& texts, const ExportHeaderKey& key)
{
    ExportCursor in(bytes);
    int32_t first = 0;
    if (!in.Read32(first))
        return false;

    int32_t typeCode = 0;
    std::vector<int64_t> lengths;
    const bool newLayout = first < 0;
    if (newLayout) {
        // The negation is done in 64 bits, so the most negative int32 gives 2^31, which the
        // 50-field limit rejects.
        const int64_t n = -int64_t(first);
        if (n > kMaxHeaderFields || !in.Read32(typeCode))
            return false;
        for (int64_t k = 0; k < n; ++k) {
            int32_t length = 0;
            if (!in.Read32(length) || length < 0)
                return false;
            lengths.push_back(length);
        }
    } else {
        lengths.push_back(first);
        for (int64_t k = 1; k < kOldLayoutFields; ++k) {
            int32_t length = 0;
            if (!in.Read32(length) || length < 0)
                return false;
            lengths.push_back(length);
        }
    }

    // At most 50 lengths below 2^31 each: the sum fits easily in 64 bits,
    // and it is held against what the file has before anything is read.
    int64_t headerLength = kPlainHeaderPrefix;
    for (int64_t length : lengths)
        headerLength += length;
    // In the old layout, the type code's four bytes follow the header. Example: lengths 10, 0, 3,
    // 0, 0 give a 19-byte header, so at least 27 bytes must follow.
    if (in.Left() < headerLength + kHeaderSlack)
        return false;

    std::string header = in.Take(size_t(headerLength));
    if (newLayout) {
        ScrambleExportHeader(header, false, key);
    } else {
        for (char& c : header)
            c = char(uint8_t(static_cast<uint8_t>(c) + key.oldOffset));
        if (!in.Read32(typeCode))
            return false;
    }
    if (typeCode > 10 && typeCode != 15)
        return false;

    const int64_t available = in.Left();
    const int size = ExportDataSize(typeCode, available);
    const int64_t third = lengths.size() >= 3 ? lengths[2] : 0;
    // The data block must fill the rest of the file exactly, and the third length must be
    // non-zero, so a new layout with fewer than three fields fails.
    if (size == 0 || third == 0 || available != size)
        return false;

    texts[0] = header.substr(0, size_t(kPlainHeaderPrefix));
    texts[1] = std::to_string(typeCode);
    size_t position = size_t(kPlainHeaderPrefix);
    // Zero lengths leave their text as it was. In the example above, texts[2] gets header bytes 6
    // to 15 and texts[4] gets bytes 16 to 18.
    for (size_t k = 0; k < 5 && k < lengths.size(); ++k) {
        if (lengths[k] > 0) {
            texts[2 + k] = header.substr(position, size_t(lengths[k]));
            position += size_t(lengths[k]);
        }
    }
    texts[7] = in.Take(size_t(size));
    // Header fields from the sixth on go to texts[8] onward, after the data block in texts[7];
    // lengths past the ninth are ignored.
    for (size_t k = 5; k < 9 && k < lengths.size(); ++k) {
        texts[8 + (k - 5)] = header.substr(position, size_t(lengths[k]));
        position += size_t(lengths[k]);
    }
    return true;
}

} // namespace nv
