// The parameter descriptor against the byte layouts it promises, one table
// of cases, plus a write-then-read property over random layouts.
#include "CodePage.h"
#include "ParamDescriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace nv::comp;

namespace {

using Bytes = std::vector<uint8_t>;

// Each case configures a fresh parameter over a block holding before, then calls UpdValues once
// with input as its text, index as the item number and direction 'R' for a read or 'W' for a
// write.
struct Case {
    const char* name;
    std::function<void(TParameter&)> config;
    Bytes before;
    char direction;
    int index;
    std::string input;
    Bytes after; // the block after the operation
    // This is checked only for reads that return Ok.
    std::string text; // the text after the operation (reads)
    ParamStatus status;
    // The value -99 means the case does not check LookUpIndex.
    int lookUpIndex = -99; // checked when not -99
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Ten conversion lines, 0=0 to 9=9, map each digit character to its value for packed digits.
std::vector<std::string> Digits()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(std::to_string(i) + "=" + std::to_string(i));
    return lines;
}

// Bit-packed items fill each byte from the low bits up: with 4-bit items, item 2 of 0x0A is the
// high nibble, so writing 5 gives 0x5A. For scaled integers, 27 with Increment 5 and MinValue 10
// gives (27 - 10) / 5 = 3.4 and stores 3, which reads back as 3 * 5 + 10 = 25. Multi-byte hex is
// stored low byte first, so 1A2B becomes 2B 1A. Packed digits go high nibble first, so an odd
// count keeps the last byte's low nibble. In HugeIndexDoesNotWrap, (65537 - 1) * 65536 is 2^32,
// which is 0 in 32-bit arithmetic.
const Case kCases[] = {
    // Bit-packed and masked items.
    {"Mask4Item2Write5KeepsLowNibble", [](TParameter& p) { p.BoolinMask = "4"; p.DataType = dtInteger; },
     {0x0A}, 'W', 2, "5", {0x5A}, "5", ParamStatus::Ok},
    {"MaskMiddleBitsReads7", [](TParameter& p) { p.BoolinMask = "00111000"; p.DataType = dtInteger; },
     {0xFF}, 'R', 1, "", {0xFF}, "7", ParamStatus::Ok},
    {"MaskMiddleBitsWriteKeepsNeighbours", [](TParameter& p) { p.BoolinMask = "00001100"; p.DataType = dtInteger; },
     {0xF3}, 'W', 1, "2", {0xFB}, "2", ParamStatus::Ok},
    {"Mask1Item9SecondByte", [](TParameter& p) { p.BoolinMask = "1"; p.DataType = dtInteger; },
     {0x00, 0x00}, 'W', 9, "1", {0x00, 0x01}, "1", ParamStatus::Ok},
    {"TwoBitValueTooBigRefused", [](TParameter& p) { p.BoolinMask = "2"; p.DataType = dtInteger; },
     {0xFF}, 'W', 2, "4", {0xFF}, "4", ParamStatus::DoesNotFit},
    {"TwoBitLookUpValueTooBigRefused",
     [](TParameter& p) { p.BoolinMask = "2"; p.LookUpList = {"A=1", "B=9"}; p.LookUpIndex = 1; },
     {0x00}, 'W', 1, "", {0x00}, "", ParamStatus::DoesNotFit},
    {"TwoBitLookUpWriteKeepsNeighbours",
     [](TParameter& p) { p.BoolinMask = "2"; p.LookUpList = {"A=1", "B=2"}; p.LookUpIndex = 1; },
     {0xC3}, 'W', 2, "", {0xCB}, "", ParamStatus::Ok},
    // Scaled integers and BCD.
    {"ScaledWrite27Stores3", [](TParameter& p) { p.DataType = dtInteger; p.Increment = 5; p.MinValue = 10; },
     {0x00}, 'W', 1, "27", {0x03}, "27", ParamStatus::Ok},
    {"ScaledRead3Gives25", [](TParameter& p) { p.DataType = dtInteger; p.Increment = 5; p.MinValue = 10; },
     {0x03}, 'R', 1, "", {0x03}, "25", ParamStatus::Ok},
    {"IntegerAbove255Refused", [](TParameter& p) { p.DataType = dtInteger; },
     {0x11}, 'W', 1, "300", {0x11}, "300", ParamStatus::DoesNotFit},
    {"NegativeIntegerRefused", [](TParameter& p) { p.DataType = dtInteger; },
     {0x11}, 'W', 1, "-1", {0x11}, "-1", ParamStatus::DoesNotFit},
    {"IntegerNotANumber", [](TParameter& p) { p.DataType = dtInteger; },
     {0x11}, 'W', 1, "12a", {0x11}, "12a", ParamStatus::NotANumber},
    {"BcdOneDigit", [](TParameter& p) { p.DataType = dtInteger; p.CharLength = cl4Bits; },
     {0xFF}, 'W', 1, "7", {0x07}, "7", ParamStatus::Ok},
    {"BcdTwoDigits", [](TParameter& p) { p.DataType = dtInteger; p.CharLength = cl4Bits; },
     {0x00}, 'W', 1, "42", {0x42}, "42", ParamStatus::Ok},
    {"BcdEmptyIsZero", [](TParameter& p) { p.DataType = dtInteger; p.CharLength = cl4Bits; },
     {0x99}, 'W', 1, "", {0x00}, "", ParamStatus::Ok},
    {"BcdRead42", [](TParameter& p) { p.DataType = dtInteger; p.CharLength = cl4Bits; },
     {0x42}, 'R', 1, "", {0x42}, "42", ParamStatus::Ok},
    {"BcdLetterRefused", [](TParameter& p) { p.DataType = dtInteger; p.CharLength = cl4Bits; },
     {0x42}, 'W', 1, "4x", {0x42}, "4x", ParamStatus::NotANumber},
    // Multi-byte hexadecimal integers.
    {"MBIntWrite1A2B", [](TParameter& p) { p.DataType = dtMBInt; p.MaxLength = 4; },
     {0, 0, 0x77}, 'W', 1, "1A2B", {0x2B, 0x1A, 0x77}, "1A2B", ParamStatus::Ok},
    {"MBIntZeroReadsEmpty", [](TParameter& p) { p.DataType = dtMBInt; p.MaxLength = 4; },
     {0, 0}, 'R', 1, "x", {0, 0}, "", ParamStatus::Ok},
    {"MBIntThreeDigitsTwoBytes", [](TParameter& p) { p.DataType = dtMBInt; p.MaxLength = 3; },
     {0x23, 0x01, 0x55}, 'R', 1, "", {0x23, 0x01, 0x55}, "123", ParamStatus::Ok},
    {"MBIntPadsToMaxLength", [](TParameter& p) { p.DataType = dtMBInt; p.MaxLength = 4; },
     {0x0F, 0x00}, 'R', 1, "", {0x0F, 0x00}, "000F", ParamStatus::Ok},
    {"MBIntTooBigRefused", [](TParameter& p) { p.DataType = dtMBInt; p.MaxLength = 2; },
     {0x00}, 'W', 1, "1FF", {0x00}, "1FF", ParamStatus::DoesNotFit},
    {"MBIntNotHex", [](TParameter& p) { p.DataType = dtMBInt; p.MaxLength = 4; },
     {1, 2}, 'W', 1, "G1", {1, 2}, "G1", ParamStatus::NotANumber},
    // Strings.
    {"StringTrimsLeadingAndPads", [](TParameter& p) { p.MaxLength = 6; },
     {0, 0, 0, 0, 0, 0}, 'W', 1, "  AB", {'A', 'B', ' ', ' ', ' ', ' '}, "  AB", ParamStatus::Ok},
    {"StringReadStopsAtZero", [](TParameter& p) { p.MaxLength = 6; },
     {'A', 'B', 0, 'C', 0, 0}, 'R', 1, "", {'A', 'B', 0, 'C', 0, 0}, "AB", ParamStatus::Ok},
    {"StringWindows1252", [](TParameter& p) { p.MaxLength = 4; },
     {0, 0, 0, 0}, 'W', 1, "\xE2\x82\xAC" "\xC3\xA9xy", {0x80, 0xE9, 'x', 'y'}, "", ParamStatus::Ok},
    {"StringReads1252", [](TParameter& p) { p.MaxLength = 3; },
     {0x80, 0xE9, 'x'}, 'R', 1, "", {0x80, 0xE9, 'x'}, "\xE2\x82\xAC" "\xC3\xA9x", ParamStatus::Ok},
    {"StringUnrepresentableRefused", [](TParameter& p) { p.MaxLength = 4; },
     {1, 2, 3, 4}, 'W', 1, "\xCE\xA9mega", {1, 2, 3, 4}, "", ParamStatus::NotRepresentable},
    {"OneCharStringEmptyRefused", [](TParameter& p) { p.MaxLength = 1; },
     {'Q'}, 'W', 1, "", {'Q'}, "", ParamStatus::EmptyText},
    {"OneCharStringStoresCodePageByte", [](TParameter& p) { p.MaxLength = 1; },
     {'Q'}, 'W', 1, "\xE2\x82\xAC", {0x80}, "", ParamStatus::Ok},
    {"PackedDigitsOddLengthKeepsLast",
     [](TParameter& p) { p.CharLength = cl4Bits; p.MaxLength = 5; p.SetCharConvert(Digits()); },
     {0, 0, 0x0F}, 'W', 1, "12345", {0x12, 0x34, 0x5F}, "", ParamStatus::Ok},
    {"PackedDigitsOddLengthReads",
     [](TParameter& p) { p.CharLength = cl4Bits; p.MaxLength = 5; p.SetCharConvert(Digits()); },
     {0x12, 0x34, 0x5F}, 'R', 1, "", {0x12, 0x34, 0x5F}, "12345", ParamStatus::Ok},
    {"OneConvertedCharacterGoesThroughTheTable",
     [](TParameter& p) { p.MaxLength = 1; p.SetCharConvert({"A=1"}); },
     {0x00}, 'W', 1, "A", {0x01}, "", ParamStatus::Ok},
    {"OnePackedCharacterIsANibble",
     [](TParameter& p) { p.CharLength = cl4Bits; p.MaxLength = 1; p.SetCharConvert(Digits()); },
     {0x03}, 'W', 1, "8", {0x83}, "", ParamStatus::Ok},
    {"ConvertedBytes",
     [](TParameter& p) { p.MaxLength = 3; p.SetCharConvert({"A=1", "B=2", "C=3"}); },
     {0, 0, 0}, 'W', 1, "CAB", {3, 1, 2}, "", ParamStatus::Ok},
    // Look-up lists.
    {"LookUpNoMatchReadsEmpty", [](TParameter& p) { p.LookUpList = {"Off=0", "On=1"}; },
     {0x02}, 'R', 1, "x", {0x02}, "", ParamStatus::Ok, -1},
    {"LookUpReadsName", [](TParameter& p) { p.LookUpList = {"Off=0", "On=1"}; },
     {0x01}, 'R', 1, "", {0x01}, "On", ParamStatus::Ok, 1},
    {"LookUpWriteWithoutLineWritesNothing", [](TParameter& p) { p.LookUpList = {"Off=0", "On=1"}; p.LookUpIndex = 5; },
     {0x07}, 'W', 1, "", {0x07}, "", ParamStatus::NoLookUpValue},
    // Items that are not in the block.
    {"ItemZeroRefused", [](TParameter& p) { p.DataType = dtInteger; },
     {0x05}, 'R', 0, "", {0x05}, "", ParamStatus::BadIndex},
    {"ItemBeyondBlockRead", [](TParameter& p) { p.DataType = dtInteger; p.ItemOffset = 1; },
     {1, 2}, 'R', 3, "", {1, 2}, "", ParamStatus::OutsideBlock},
    {"ItemBeyondBlockWrite", [](TParameter& p) { p.DataType = dtInteger; p.ItemOffset = 2; },
     {1, 2}, 'W', 2, "9", {1, 2}, "9", ParamStatus::OutsideBlock},
    {"StringRunsPastBlock", [](TParameter& p) { p.MaxLength = 4; p.Address = 1; },
     {1, 2, 3, 4}, 'W', 1, "AB", {1, 2, 3, 4}, "AB", ParamStatus::OutsideBlock},
    {"BitPackedItemPastBlock", [](TParameter& p) { p.BoolinMask = "1"; p.DataType = dtInteger; },
     {0, 0}, 'W', 17, "1", {0, 0}, "1", ParamStatus::OutsideBlock},
    {"NegativeAddress", [](TParameter& p) { p.DataType = dtInteger; p.Address = -1; },
     {0, 0}, 'R', 1, "", {0, 0}, "", ParamStatus::OutsideBlock},
    {"HugeIndexDoesNotWrap", [](TParameter& p) { p.DataType = dtInteger; p.ItemOffset = 65536; },
     {0, 0}, 'W', 65537, "1", {0, 0}, "1", ParamStatus::OutsideBlock},
};

class DescriptorCase : public ::testing::TestWithParam<Case> {};

// Each case gets its own block and parameter. DataInfo is set before config runs, and text is a
// copy because UpdValues writes into it on reads.
TEST_P(DescriptorCase, BytesTextAndStatus)
{
    const Case& c = GetParam();
    TDataInfo block;
    block.AttachData(c.before);
    TParameter p;
    p.DataInfo = &block;
    c.config(p);
    std::string text = c.input;
    EXPECT_EQ(p.UpdValues(text, c.index, c.direction), c.status) << ParamStatusText(c.status);
    EXPECT_EQ(*block.Data(), c.after);
    if (c.direction == 'R' && c.status == ParamStatus::Ok) {
        EXPECT_EQ(text, c.text);
    }
    if (c.direction == 'W') {
        // On writes the text argument is left as given, whatever the status.
        EXPECT_EQ(text, c.input) << "a write leaves the text alone";
    }
    // Modified is set only by a write that returns Ok; reads and refused writes leave it false.
    EXPECT_EQ(block.Modified, c.direction == 'W' && c.status == ParamStatus::Ok);
    if (c.lookUpIndex != -99) {
        EXPECT_EQ(p.LookUpIndex, c.lookUpIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DescriptorCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bit-count mask places items by bits alone, so ItemOffset plays no part: 1-bit items 1 to 8
// share byte 10 from bit 0 up, and item 9 starts byte 11. With 2-bit items, item 3 is bits 4 and 5
// of byte 10, and item 5 moves on to bits 0 and 1 of byte 11. The mask string is written most
// significant bit first.
TEST(ParamDescriptor, AddressesOfBitPackedItems)
{
    TParameter p;
    p.Address = 10;
    p.ItemOffset = 3;
    std::string mask;
    p.BoolinMask = "1";
    const char* masks[] = {"00000001", "00000010", "00000100", "00001000",
                           "00010000", "00100000", "01000000", "10000000"};
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(p.GetAddress(i, mask), 10) << i;
        EXPECT_EQ(mask, masks[i - 1]) << i;
    }
    EXPECT_EQ(p.GetAddress(9, mask), 11);
    EXPECT_EQ(mask, "00000001");
    p.BoolinMask = "2";
    EXPECT_EQ(p.GetAddress(3, mask), 10);
    EXPECT_EQ(mask, "00110000");
    EXPECT_EQ(p.GetAddress(5, mask), 11);
    EXPECT_EQ(mask, "00000011");
    p.BoolinMask = "00111000"; // not bit-packed: spaced items, mask unchanged
    // Item 3 with ItemOffset 3 lands at 10 + 2 * 3 = 16.
    EXPECT_EQ(p.GetAddress(3, mask), 16);
    EXPECT_EQ(mask, "00111000");
}

// Lines split at the last '=', so A=B=7 is named A=B with value 7. A value that is not a number
// reads as -1, and so does an index past the end. A line with an empty name is never found. Name
// search is case-sensitive, and a miss still returns Ok with -1.
TEST(ParamDescriptor, LookUpHelpersAndBorrowedList)
{
    TParameter own;
    own.LookUpList = {"Low=1", "Mid=x", "=5", "A=B=7", "High=3"};
    EXPECT_EQ(own.GetLookUpValue(0), 1);
    EXPECT_EQ(own.GetLookUpValue(1), -1);
    EXPECT_EQ(own.GetLookUpValue(3), 7);
    EXPECT_EQ(own.GetLookUpValue(9), -1);
    EXPECT_EQ(own.GetLookUpName(2), "");
    EXPECT_EQ(own.GetLookUpName(3), "A=B");
    EXPECT_EQ(own.FindLookUpValue(5), -1) << "a line without a name is never found";
    EXPECT_EQ(own.FindLookUpValue(3), 4);
    int v = 0;
    EXPECT_EQ(own.GetLookUpValByName("High", v), ParamStatus::Ok);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(own.GetLookUpValByName("high", v), ParamStatus::Ok);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(own.GetLookUpValByName("Mid", v), ParamStatus::NotANumber);

    TDataInfo block;
    block.AttachData({0x03});
    TParameter borrower;
    borrower.DataInfo = &block;
    borrower.DataType = dtString;
    borrower.MaxLength = 6;
    borrower.LookUpGet = &own;
    EXPECT_EQ(borrower.GetByteLength(), 1);
    std::string text;
    EXPECT_EQ(borrower.UpdValues(text, 1, 'R'), ParamStatus::Ok);
    EXPECT_EQ(text, "High");
    EXPECT_EQ(borrower.LookUpIndex, 4);
    borrower.LookUpIndex = 0;
    EXPECT_EQ(borrower.UpdValues(text, 1, 'W'), ParamStatus::Ok);
    EXPECT_EQ((*block.Data())[0], 1);
    EXPECT_EQ(borrower.FindLookUpValue(1), -1) << "searches its own list only";
}

TEST(ParamDescriptor, ConversionTablesSkipCodesOutsideAByte)
{
    TDataInfo block;
    block.AttachData({0, 0, 0});
    TParameter p;
    p.DataInfo = &block;
    p.MaxLength = 3;
    // The left side is a character or a character code. Codes 300 and -1 fit no byte, so those two
    // lines add nothing and no character maps to 2 or 3.
    p.SetCharConvert({"A=1", "300=2", "-1=3", "66=4", "C=260"});
    ASSERT_TRUE(p.HasConvTbls());
    std::string text = "ABC";
    EXPECT_EQ(p.UpdValues(text, 1, 'W'), ParamStatus::Ok);
    EXPECT_EQ(*block.Data(), (Bytes{1, 4, 4})) << "'B' is code 66; 'C' keeps the low 8 bits of 260";
    EXPECT_EQ(p.UpdValues(text, 1, 'R'), ParamStatus::Ok);
    EXPECT_EQ(text, "ACC") << "code 4 was given last to 'C'";
}

// An integer takes one byte whatever MaxLength says. Multi-byte hex takes (MaxLength + 1) / 2
// bytes (3 gives 2, 8 gives 4), and so do packed strings (5 gives 3). 8-bit strings and check
// boxes take MaxLength bytes.
TEST(ParamDescriptor, ByteLengths)
{
    struct L { TDataType type; TCharLength len; int ml; int bytes; };
    const L table[] = {{dtInteger, cl8Bits, 9, 1}, {dtMBInt, cl8Bits, 3, 2}, {dtMBInt, cl8Bits, 8, 4},
                       {dtString, cl8Bits, 6, 6}, {dtString, cl4Bits, 5, 3}, {dtCheckBox, cl8Bits, 2, 2}};
    for (const L& l : table) {
        TParameter p;
        p.DataType = l.type;
        p.CharLength = l.len;
        p.MaxLength = l.ml;
        EXPECT_EQ(p.GetByteLength(), l.bytes) << int(l.type) << " " << l.ml;
    }
}

// A block with no data attached and a null DataInfo both give NoBlock, and GetIntValue falls back
// to 0.
TEST(ParamDescriptor, NoBlockAttached)
{
    TDataInfo block;
    TParameter p;
    p.DataInfo = &block;
    std::string text = "1";
    EXPECT_EQ(p.UpdValues(text, 1, 'W'), ParamStatus::NoBlock);
    p.DataInfo = nullptr;
    EXPECT_EQ(p.UpdValues(text, 1, 'R'), ParamStatus::NoBlock);
    EXPECT_EQ(p.GetIntValue(1), 0);
}

// All 256 byte values are converted to UTF-8 and back, and the round trip must return the same 256
// bytes.
TEST(CodePage, RoundTripOfAllBytes)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    const auto utf8 = FromCodePage(all);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(ToCodePage(*utf8), all);
    EXPECT_FALSE(ToCodePage("\xC3")) << "broken UTF-8";
    EXPECT_FALSE(ToCodePage("abc", 1251)) << "an unsupported code page";
}

// Every value written into a random layout reads back as written, and no
// byte outside the item's field changes.
TEST(ParamDescriptor, WriteThenReadProperty)
{
    // A fixed seed makes every round reproducible, and SCOPED_TRACE names the round, kind and
    // value when a check fails.
    std::mt19937 rng(20261217);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 3000; ++round) {
        Bytes before(12);
        for (auto& b : before)
            b = uint8_t(pick(0, 255));
        TDataInfo block;
        block.AttachData(before);
        TParameter p;
        p.DataInfo = &block;
        // Address 0 to 3 plus (index - 1) * ItemOffset reaches at most 3 + 2 * 2 = 7, so the
        // widest field, a 5-byte string, ends at byte 11, the last of the 12.
        p.Address = pick(0, 3);
        p.ItemOffset = pick(1, 2);
        p.ItemCount = 3;
        const int index = pick(1, 3);
        std::string value;
        std::string expected;
        // There is one bit mask per block byte: set bits may change, and the final loop requires
        // every other bit to equal its value before the write.
        Bytes field(before.size(), 0); // bits the write may change
        const int kind = pick(0, 4);
        if (kind == 0) { // bit-packed integers
            // n-bit items take values from 0 to 2^n - 1. GetAddress reports the byte and a mask
            // whose character i stands for bit 7 - i.
            const int n = std::array{1, 2, 4}[size_t(pick(0, 2))];
            p.BoolinMask = std::to_string(n);
            p.DataType = dtInteger;
            const int v = pick(0, (1 << n) - 1);
            value = expected = std::to_string(v);
            std::string mask;
            const int a = p.GetAddress(index, mask);
            for (int i = 0; i < 8; ++i)
                if (mask[size_t(i)] == '1')
                    field[size_t(a)] |= uint8_t(1 << (7 - i));
        } else if (kind == 1) { // scaled integers
            p.DataType = dtInteger;
            p.Increment = pick(0, 4);
            p.MinValue = pick(-5, 5);
            // Increment 0 means no scaling, so the value is the raw byte; otherwise it is raw *
            // Increment + MinValue. For example, Increment 3, MinValue -2 and raw 10 give 28.
            const int s = p.Increment > 0 ? p.Increment : 1;
            const int o = p.Increment > 0 ? p.MinValue : 0;
            const int raw = pick(0, 255);
            value = expected = std::to_string(raw * s + o);
            field[size_t(p.Address + (index - 1) * p.ItemOffset)] = 0xFF;
        } else if (kind == 2) { // multi-byte hexadecimal
            p.DataType = dtMBInt;
            p.MaxLength = pick(1, 8);
            // The value takes (MaxLength + 1) / 2 bytes, up to 4. Values start at 1 because zero
            // reads back empty, and they are printed as upper-case hex padded to MaxLength digits,
            // the form a read returns.
            const int bytes = (p.MaxLength + 1) / 2;
            const uint64_t limit = bytes >= 4 ? 0xFFFFFFFFull : (1ull << (8 * bytes)) - 1;
            const uint32_t v = uint32_t(std::uniform_int_distribution<uint64_t>(1, limit)(rng));
            char buf[16];
            std::snprintf(buf, sizeof buf, "%0*X", p.MaxLength, v);
            value = expected = buf;
            const int a = p.Address + (index - 1) * p.ItemOffset;
            for (int i = 0; i < bytes; ++i)
                field[size_t(a + i)] = 0xFF;
        } else if (kind == 3) { // Windows-1252 strings
            p.MaxLength = pick(2, 5);
            const int len = pick(1, p.MaxLength);
            std::string bytes;
            for (int i = 0; i < len; ++i) {
                int c = pick(33, 255);
                if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D || c == 0xA0)
                    c = 'x';
                bytes += char(c);
            }
            value = expected = *FromCodePage(bytes);
            // The whole MaxLength is marked as field because the write pads the bytes the text
            // does not use.
            const int a = p.Address + (index - 1) * p.ItemOffset;
            for (int i = 0; i < p.MaxLength; ++i)
                field[size_t(a + i)] = 0xFF;
        } else { // packed digits, odd and even lengths
            p.CharLength = cl4Bits;
            p.MaxLength = pick(1, 5);
            p.SetCharConvert(Digits());
            for (int i = 0; i < p.MaxLength; ++i)
                value += char('0' + pick(0, 9));
            expected = value;
            const int a = p.Address + (index - 1) * p.ItemOffset;
            // Digit i goes to byte a + i / 2, in the high nibble for even i and the low nibble for
            // odd i. With MaxLength 3, the low nibble of byte a + 1 is outside the field and must
            // survive.
            for (int i = 0; i < p.MaxLength; ++i)
                field[size_t(a + i / 2)] |= i % 2 == 0 ? 0xF0 : 0x0F;
        }
        SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(kind) + " value " + value);
        ASSERT_EQ(p.UpdValues(value, index, 'W'), ParamStatus::Ok);
        std::string back;
        ASSERT_EQ(p.UpdValues(back, index, 'R'), ParamStatus::Ok);
        EXPECT_EQ(back, expected);
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ((*block.Data())[i] & ~field[i], before[i] & ~field[i]) << "byte " << i;
    }
}

} // namespace
