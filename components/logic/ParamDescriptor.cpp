/*
 * Reads and writes typed items of a parameter block, the byte buffer of DataInfo, through
 * TParameter. GetAddress and Locate turn an item number into a byte address and bit mask, using
 * Address, ItemOffset and BoolinMask, and check the bytes against the block size. UpdValues then
 * decodes or encodes by look-up list or DataType: hex multi-byte integers, BCD or scaled integers,
 * and strings. Strings go through the code page, and optionally through the CharConvert tables
 * that SetConvTbls builds. Look-up lists are name=value lines, taken from LookUpGet when the item
 * has none. A look-up write uses LookUpIndex, which ValName sets during a read.
 */
#include "ParamDescriptor.h"

#include "CodePage.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace nv::comp {

const char* ParamStatusText(ParamStatus s)
{
    switch (s) {
    case ParamStatus::Ok: return "ok";
    case ParamStatus::NoBlock: return "no parameter block";
    case ParamStatus::BadIndex: return "item number below 1";
    case ParamStatus::OutsideBlock: return "item outside the parameter block";
    case ParamStatus::NotANumber: return "not a valid number";
    case ParamStatus::EmptyText: return "empty text";
    case ParamStatus::DoesNotFit: return "value does not fit the item";
    case ParamStatus::NotRepresentable: return "character cannot be stored";
    case ParamStatus::NoLookUpValue: return "no look-up value";
    }
    return "?";
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits only (the text of a dtMBInt item), up to 32 bits.
std::optional<uint32_t> HexToU32(const std::string& text)
{
    // Stopping as soon as the value passes 32 bits keeps v far from 64-bit overflow.
    if (text.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return uint32_t(v);
}

// Bit selection of an eight-character mask text, bit 7 first; 0xFF otherwise.
uint8_t MaskBits(const std::string& mask)
{
    // Any length other than 8 selects the whole byte. Only '1' sets a bit, so "00110000" gives
    // 0x30.
    if (mask.size() != 8)
        return 0xFF;
    uint8_t m = 0;
    for (int i = 0; i < 8; ++i)
        if (mask[size_t(i)] == '1')
            m |= uint8_t(1u << (7 - i));
    return m;
}

// The lowest set bit is the field's unit: 0x30 gives 0x10. An empty mask gives 1, avoiding a
// division by zero.
uint8_t LowestBit(uint8_t mask) { return mask == 0 ? 1 : uint8_t(mask & -mask); }

bool FitsField(int64_t value, uint8_t mask, uint8_t shift)
{
    // The largest field value is mask / unit. For example, 0x30 / 0x10 = 3, so values 0..3 fit.
    return value >= 0 && value <= int64_t(mask / shift);
}

} // namespace

std::optional<int> StrToIntChecked(const std::string& text)
{
    size_t i = 0;
    // Leading blanks and tabs, an optional sign, and a '$' or 0x prefix are accepted, then digits
    // only; a trailing blank fails.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A prefix or sign with no digits after it, such as "$" or "-", fails.
    if (i >= text.size())
        return std::nullopt;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            return std::nullopt;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // For example, "-$10" gives -16, while "4294967295" in decimal is beyond INT_MAX and fails.
    if (base == 16 && !negative)
        return int(int32_t(uint32_t(v))); // "$FFFFFFFF" is -1, as the platform reads it
    const int64_t s = negative ? -int64_t(v) : int64_t(v);
    if (s < INT_MIN || s > INT_MAX)
        return std::nullopt;
    return int(s);
}

std::optional<int> LookUpLineValue(const std::string& line)
{
    // The last '=' splits the line, so a name may contain '='. For example, "a=b=5" has the name
    // "a=b" and the value 5.
    const size_t eq = line.rfind('=');
    if (eq == std::string::npos)
        return std::nullopt;
    // At most 10 characters are read. For example, "x=12345678901" gives 1234567890.
    return StrToIntChecked(line.substr(eq + 1, 10));
}

std::string LookUpLineName(const std::string& line)
{
    const size_t eq = line.rfind('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

void TParameter::SetCharConvert(const std::vector<std::string>& lines)
{
    CharConvert = lines;
    SetConvTbls();
}

void TParameter::SetConvTbls()
{
    // An empty list leaves the tables as they were.
    if (CharConvert.empty())
        return;
    if (!charToCode_) {
        charToCode_ = std::make_unique<std::array<uint8_t, 256>>();
        codeToChar_ = std::make_unique<std::array<uint8_t, 256>>();
    }
    // Codes and characters that no line maps become 0x20.
    charToCode_->fill(0x20);
    codeToChar_->fill(0x20);
    for (const std::string& line : CharConvert) {
        const size_t eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        int c = 0;
        const std::u32string u = Utf8ToU32(name);
        // A one-character name is that character's byte. Any other name is read as a number
        // 0..255, and an unreadable name counts as 0. For example, "A=5" and "65=5" both set
        // charToCode[65] = 5.
        if (u.size() == 1) {
            const auto b = ToCodePage(name, ParamCodePage);
            if (!b)
                continue; // a character the code page cannot hold has no code
            c = uint8_t((*b)[0]);
        } else {
            c = StrToIntChecked(name).value_or(0);
            if (c < 0 || c > 255)
                continue; // no such character in an 8-bit table
        }
        // The value of that name: the first line with this name decides.
        std::string valueText;
        for (const std::string& other : CharConvert) {
            const size_t e = other.find('=');
            const std::string n = e == std::string::npos ? other : other.substr(0, e);
            if (n == name) {
                valueText = e == std::string::npos ? std::string() : other.substr(e + 1);
                break;
            }
        }
        // Only the low 8 bits of the value are used. When two characters share a code, the later
        // line decides codeToChar.
        const uint8_t code = uint8_t(StrToIntChecked(valueText).value_or(0) & 0xFF);
        (*charToCode_)[size_t(c)] = code;
        (*codeToChar_)[code] = uint8_t(c);
    }
}

int TParameter::GetAddress(int index, std::string& mask) const
{
    // Without bit packing, the address is Address + (index - 1) * ItemOffset and the mask is
    // BoolinMask.
    mask = BoolinMask;
    int64_t address = int64_t(index - 1) * ItemOffset + Address;
    if (mask.size() == 1 && (mask[0] == '1' || mask[0] == '2' || mask[0] == '4')) {
        // A single digit 1, 2 or 4 gives the bits per item. For example, with 2 bits and index 6,
        // b = 10, so the address is Address + 1 and the mask is "00001100".
        const int n = mask[0] - '0';
        const int64_t b = int64_t(index - 1) * n;
        address = Address + b / 8;
        const unsigned bits = ((1u << n) - 1u) << (b % 8);
        mask.assign(8, '0');
        for (int i = 0; i < 8; ++i)
            if (bits & (1u << (7 - i)))
                mask[size_t(i)] = '1';
    }
    return int(std::clamp<int64_t>(address, INT_MIN, INT_MAX));
}

const std::vector<std::string>& TParameter::GetLookUpList() const
{
    // The item's own list comes first; only an empty own list borrows the list of LookUpGet.
    if (!LookUpList.empty() || !LookUpGet)
        return LookUpList;
    return LookUpGet->LookUpList;
}

int TParameter::GetLookUpValue(int index) const
{
    const auto& list = GetLookUpList();
    if (index < 0 || size_t(index) >= list.size())
        return -1;
    if (list[size_t(index)].find('=') == std::string::npos)
        return -1;
    return LookUpLineValue(list[size_t(index)]).value_or(-1);
}

std::string TParameter::GetLookUpName(int index) const
{
    const auto& list = GetLookUpList();
    if (index < 0 || size_t(index) >= list.size())
        return {};
    const std::string& line = list[size_t(index)];
    const size_t eq = line.rfind('=');
    // A line starting with '=' has no name.
    if (eq == std::string::npos || eq == 0)
        return {};
    return line.substr(0, eq);
}

ParamStatus TParameter::GetLookUpValByName(const std::string& name, int& value) const
{
    // An unknown name still returns Ok with value -1. Only the first line with the name counts,
    // and its unreadable value gives NotANumber.
    value = -1;
    for (const std::string& line : GetLookUpList()) {
        if (line.find('=') == std::string::npos || LookUpLineName(line) != name)
            continue;
        const auto v = LookUpLineValue(line);
        if (!v)
            return ParamStatus::NotANumber;
        value = *v;
        return ParamStatus::Ok;
    }
    return ParamStatus::Ok;
}

int TParameter::FindLookUpValue(int value) const
{
    // Only the item's own LookUpList is searched, and lines without a name are skipped.
    for (size_t i = 0; i < LookUpList.size(); ++i) {
        const std::string& line = LookUpList[i];
        if (LookUpLineName(line).empty())
            continue;
        if (LookUpLineValue(line) == value)
            return int(i);
    }
    return -1;
}

std::string TParameter::ValName(const std::vector<std::string>& list, int value)
{
    // LookUpIndex is what a later look-up write stores; it stays -1 when no line has the value.
    LookUpIndex = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].find('=') == std::string::npos)
            continue;
        if (LookUpLineValue(list[i]) == value) {
            LookUpIndex = int(i);
            return LookUpLineName(list[i]);
        }
    }
    return {};
}

int TParameter::GetByteLength() const
{
    const int ml = std::max(MaxLength, 0);
    if (!GetLookUpList().empty() || DataType == dtInteger)
        return 1;
    // For example, a MaxLength of 5 gives 3 bytes.
    if (DataType == dtMBInt)
        return (ml + 1) / 2;
    return CharLength == cl8Bits ? ml : (ml + 1) / 2;
}

int TParameter::GetIntValue(int index)
{
    std::string scratch;
    // A failure reads as 0, the same as a stored 0.
    if (UpdValues(scratch, index, 'V') != ParamStatus::Ok)
        return 0;
    return LastValue;
}

// Finds the item and checks that every byte the operation touches lies in the block.
ParamStatus TParameter::Locate(int index, char direction, int& address, uint8_t& mask) const
{
    // Direction 'W' writes, 'R' reads the text, and any other letter (such as 'V') reads only the
    // raw value.
    if (!DataInfo || !DataInfo->HasData())
        return ParamStatus::NoBlock;
    if (index < 1)
        return ParamStatus::BadIndex;
    std::string maskText;
    address = GetAddress(index, maskText);
    mask = MaskBits(maskText);

    const int64_t ml = std::max(MaxLength, 0);
    const bool lookUp = !GetLookUpList().empty();
    int64_t bytes = 1; // the item's own byte (raw value and kept bits)
    if (DataType == dtMBInt) {
        bytes = std::max<int64_t>(bytes, (ml + 1) / 2);
        // A read uses at most 4 bytes of a dtMBInt item, while a write clears all (ml + 1) / 2 of
        // them.
        if (direction != 'W')
            bytes = std::max<int64_t>(1, std::min<int64_t>((ml + 1) / 2, 4));
    }
    if (!lookUp && (DataType == dtString || DataType == dtCheckBox) && (direction == 'W' || direction == 'R')) {
        const bool packed = CharLength == cl4Bits && !CharConvert.empty();
        bytes = std::max<int64_t>(bytes, packed ? (ml + 1) / 2 : ml);
    }
    const int64_t size = int64_t(DataInfo->Data()->size());
    // Bit-packed and spaced items are computed in 64 bits so that a huge
    // index cannot wrap back into the block.
    int64_t exact = int64_t(index - 1) * ItemOffset + Address;
    // The same bit offset as GetAddress, in 64 bits. For example, with 4 bits per item, index 3
    // starts at Address + 1.
    if (BoolinMask.size() == 1 && (BoolinMask[0] == '1' || BoolinMask[0] == '2' || BoolinMask[0] == '4'))
        exact = Address + int64_t(index - 1) * (BoolinMask[0] - '0') / 8;
    // For example, in a 10-byte block an item at 9 that needs 2 bytes is outside.
    if (exact < 0 || exact + bytes > size)
        return ParamStatus::OutsideBlock;
    return ParamStatus::Ok;
}

ParamStatus TParameter::UpdValues(std::string& value, int index, char direction)
{
    int address = 0;
    uint8_t mask = 0xFF;
    if (const ParamStatus s = Locate(index, direction, address, mask); s != ParamStatus::Ok)
        return s;
    const uint8_t shift = LowestBit(mask);
    uint8_t* item = DataInfo->Data()->data() + address;
    const int ml = std::max(MaxLength, 0);
    const bool lookUp = !GetLookUpList().empty();

    if (direction != 'W') {
        uint32_t raw = 0;
        if (DataType == dtMBInt) {
            const int n = std::min((ml + 1) / 2, 4);
            // Little-endian: the bytes 34 12 give 0x1234.
            for (int i = n - 1; i >= 0; --i)
                raw = (raw << 8) | item[i];
        } else {
            // The masked field divided by its unit: byte 0xB7 with mask 0x30 gives 3.
            raw = uint32_t((item[0] & mask) / shift);
        }
        LastValue = int(raw);
        if (direction != 'R')
            return ParamStatus::Ok;

        if (lookUp) {
            value = ValName(GetLookUpList(), int(raw));
            return ParamStatus::Ok;
        }
        switch (DataType) {
        case dtMBInt: {
            // Zero shows as empty text.
            if (raw == 0) {
                value.clear();
                return ParamStatus::Ok;
            }
            static const char* digits = "0123456789ABCDEF";
            std::string hex;
            // Uppercase hex padded to MaxLength: 0x1A with MaxLength 4 gives "001A".
            for (uint32_t v = raw; v; v >>= 4)
                hex.insert(hex.begin(), digits[v & 0xF]);
            if (int(hex.size()) < ml)
                hex.insert(0, size_t(ml) - hex.size(), '0');
            value = hex;
            return ParamStatus::Ok;
        }
        case dtInteger:
            if (CharLength == cl4Bits) {
                // BCD: 0x42 reads as 42.
                value = std::to_string((raw / 16) * 10 + raw % 16);
            } else {
                // Scaled: with Increment 5 and MinValue 10, raw 3 reads as 25. An Increment of 0
                // or less shows the raw value.
                const int64_t s = Increment > 0 ? Increment : 1;
                const int64_t o = Increment > 0 ? MinValue : 0;
                value = std::to_string(int64_t(raw) * s + o);
            }
            return ParamStatus::Ok;
        default:
            value = ReadString(item);
            return ParamStatus::Ok;
        }
    }

    // Writing: every value is checked before a byte changes.
    const uint8_t kept = uint8_t(item[0] & ~mask);
    auto store = [&](int64_t v) -> ParamStatus {
        if (!FitsField(v, mask, shift))
            return ParamStatus::DoesNotFit;
        const uint8_t b = uint8_t(((v * shift) & mask) | kept);
        item[0] = b;
        DataInfo->Modified = true;
        return ParamStatus::Ok;
    };

    if (lookUp) {
        // The text is not used here; the line chosen by LookUpIndex gives the value, and an index
        // of -1 yields NoLookUpValue.
        const int v = GetLookUpValue(LookUpIndex);
        if (v < 0)
            return ParamStatus::NoLookUpValue;
        return store(v);
    }
    switch (DataType) {
    case dtMBInt: {
        uint32_t v = 0;
        // Empty text writes 0.
        if (!value.empty()) {
            const auto parsed = HexToU32(value);
            if (!parsed)
                return ParamStatus::NotANumber;
            v = *parsed;
        }
        const int n = (ml + 1) / 2;
        // For example, with MaxLength 2 (one byte), "1FF" does not fit. From 4 bytes on, every
        // 32-bit value fits and the bytes past the fourth are zeroed.
        if (n < 4 && (uint64_t(v) >> (8 * n)) != 0)
            return ParamStatus::DoesNotFit;
        for (int i = 0; i < n; ++i)
            item[i] = i < 4 ? uint8_t(v >> (8 * i)) : 0;
        DataInfo->Modified = true;
        return ParamStatus::Ok;
    }
    case dtInteger: {
        if (CharLength == cl4Bits) {
            // Two digits are read as BCD: "" becomes "00", "7" becomes "07", and only the first
            // two characters count, so "42" stores 0x42.
            std::u32string t = Utf8ToU32(value);
            if (t.empty())
                t = U"00";
            else if (t.size() == 1)
                t.insert(t.begin(), U'0');
            auto digit = [](char32_t c) { return c >= U'0' && c <= U'9' ? int(c - U'0') : -1; };
            const int hi = digit(t[0]);
            const int lo = digit(t[1]);
            if (hi < 0 || lo < 0)
                return ParamStatus::NotANumber;
            const int bcd = hi * 16 + lo;
            // A full-byte item stores the BCD byte directly; a masked one must fit mask / unit.
            if (mask == 0xFF) {
                item[0] = uint8_t(bcd);
                DataInfo->Modified = true;
                return ParamStatus::Ok;
            }
            return store(bcd);
        }
        const auto n = StrToIntChecked(value);
        if (!n)
            return ParamStatus::NotANumber;
        const int64_t s = Increment > 0 ? Increment : 1;
        const int64_t o = Increment > 0 ? MinValue : 0;
        // The inverse of the read scaling. The division truncates, so with Increment 5 and
        // MinValue 10, "27" stores 3 and reads back as 25.
        return store((int64_t(*n) - o) / s);
    }
    default:
        return WriteString(value, item, mask, shift, kept);
    }
}

ParamStatus TParameter::WriteString(const std::string& value, uint8_t* item, uint8_t mask, uint8_t shift,
                                    uint8_t kept)
{
    const int ml = std::max(MaxLength, 0);
    // Converting to the code page comes first, so text it cannot hold fails before any byte
    // changes.
    const auto converted = ToCodePage(value, ParamCodePage);
    if (!converted)
        return ParamStatus::NotRepresentable;
    std::string text = *converted;

    // A one-character item without a conversion table is its character's
    // byte; with a table it goes through the table like longer items, so
    // that it reads back as written.
    if (DataType == dtString && ml == 1 && CharConvert.empty()) {
        if (text.empty())
            return ParamStatus::EmptyText;
        const int64_t v = uint8_t(text[0]);
        if (!FitsField(v, mask, shift))
            return ParamStatus::DoesNotFit;
        const uint8_t b = uint8_t(((v * shift) & mask) | kept);
        item[0] = b;
        DataInfo->Modified = true;
        return ParamStatus::Ok;
    }

    // Bytes below 33 are stripped only when the text starts with a blank. For example, " \tAB"
    // becomes "AB".
    if (!text.empty() && text[0] == ' ') {
        size_t i = 0;
        while (i < text.size() && uint8_t(text[i]) < 33)
            ++i;
        text.erase(0, i);
    }
    // The padding guarantees the indexes 0..MaxLength-1, so a short text fills the rest with
    // blanks.
    text.append(size_t(ml), ' ');
    if (!CharConvert.empty() && !charToCode_)
        SetConvTbls();

    std::vector<uint8_t> out;
    if (CharLength == cl4Bits && !CharConvert.empty()) {
        // Even characters go to the high nibble and odd ones to the low nibble. The copy starts
        // from the existing bytes, so with MaxLength 3 the low nibble of the second byte keeps its
        // old value.
        const size_t bytes = size_t(ml + 1) / 2;
        out.assign(item, item + bytes);
        for (int i = 0; i < ml; ++i) {
            const uint8_t nibble = (*charToCode_)[uint8_t(text[size_t(i)])] & 0x0F;
            uint8_t& b = out[size_t(i / 2)];
            if (i % 2 == 0)
                b = uint8_t((nibble << 4) | (b & 0x0F)); // an odd last character keeps its place
            else
                b = uint8_t((b & 0xF0) | nibble);
        }
    } else if (CharConvert.empty()) {
        out.assign(size_t(ml), 0);
        // Bytes are copied until a NUL; the rest stays 0.
        for (int i = 0; i < ml && text[size_t(i)] != '\0'; ++i)
            out[size_t(i)] = uint8_t(text[size_t(i)]);
    } else {
        out.resize(size_t(ml));
        for (int i = 0; i < ml; ++i)
            out[size_t(i)] = (*charToCode_)[uint8_t(text[size_t(i)])];
    }
    std::copy(out.begin(), out.end(), item);
    DataInfo->Modified = true;
    return ParamStatus::Ok;
}

std::string TParameter::ReadString(const uint8_t* item) const
{
    const int ml = std::max(MaxLength, 0);
    std::string work(size_t(ml), ' ');
    // The tables are built on first use, even during a const read.
    if (!CharConvert.empty() && !charToCode_)
        const_cast<TParameter*>(this)->SetConvTbls();
    if (CharLength == cl4Bits && !CharConvert.empty()) {
        for (int i = 0; i < ml; ++i) {
            const uint8_t b = item[i / 2];
            // High nibble first, matching WriteString.
            work[size_t(i)] = char((*codeToChar_)[i % 2 == 0 ? (b >> 4) : (b & 0x0F)]);
        }
    } else if (CharConvert.empty()) {
        int i = 0;
        for (; i < ml && item[i] != 0; ++i)
            work[size_t(i)] = char(item[i]);
        // Positions after a NUL become NULs, which the trim below removes.
        for (; i < ml; ++i)
            work[size_t(i)] = '\0';
    } else {
        for (int i = 0; i < ml; ++i)
            work[size_t(i)] = char((*codeToChar_)[item[i]]);
    }
    // Trailing blanks, control bytes and NULs are trimmed.
    while (!work.empty() && uint8_t(work.back()) < 33)
        work.pop_back();
    // The conversion fails only for an unsupported code page, which gives empty text.
    return FromCodePage(work, ParamCodePage).value_or(std::string());
}

} // namespace nv::comp
