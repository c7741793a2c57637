// The CP defaults file reader as a table over generated files, the header
// scrambler (a hand-computed case and round trips under several keys), the
// data block sizes and the installation settings that carry the key.
#include "ExportFileSupport.h"

#include "Ini.h"

#include <gtest/gtest.h>

namespace nv::test {
namespace {

// Every reader case and the key-dependence test share this key. Seeding std::mt19937 with 42 makes
// it the same on every run, so a failing case can be repeated.
const ExportHeaderKey kKey = TestKey(42);

// ---------------------------------------------------------------- scrambler

TEST(ScrambleExportHeader, HandComputedCase)
{
    // Index i of the table holds i + 1, so the expected text below can be worked out by hand.
    ExportHeaderKey key;
    for (size_t i = 0; i < key.table.size(); ++i)
        key.table[i] = uint8_t(i + 1);
    key.firstOffset = 0x10;
    // 'A' = 65: start index 65 % 20 = 5, key values 6, 7, 8, ... follow.
    std::string text = "ABCDEFG";
    // The expected "QHJLNPR" follows from the test's own numbers. 'A' (65) plus firstOffset 0x10
    // gives 'Q' (81). 'B' (66) plus table[5] = 6 gives 'H' (72). 'C' (67) plus table[6] = 7 gives
    // 'J'. Each later byte takes the next table entry.
    ScrambleExportHeader(text, true, key);
    EXPECT_EQ(text, "QHJLNPR");
    // Descrambling with false must undo every shift. It works from the same start index the plain
    // first byte chose.
    ScrambleExportHeader(text, false, key);
    EXPECT_EQ(text, "ABCDEFG");
}

// Both kinds of wrap-around show in three bytes. 19 + 0xFF = 274 is stored as 0x12. 0x20 +
// table[19] 0xF0 = 0x110 is stored as 0x10. The third byte then takes table[0], giving 0x10 + 0x20
// = 0x30.
TEST(ScrambleExportHeader, KeyIndexWrapsAndBytesWrap)
{
    ExportHeaderKey key;
    key.table.fill(0);
    key.table[19] = 0xF0; // the first byte 19 (19 % 20) starts at the last key value
    key.table[0] = 0x20;
    key.firstOffset = 0xFF;
    std::string text = {char(19), char(0x20), char(0x10)};
    ScrambleExportHeader(text, true, key);
    EXPECT_EQ(text, (std::string{char(0x12), char(0x10), char(0x30)}));
}

class ScrambleRoundTrip : public ::testing::TestWithParam<unsigned> {};

// Five seeds give five keys (see the instantiation below), and each key is tried on random texts
// of several lengths.
TEST_P(ScrambleRoundTrip, DescramblingRestoresEveryHeader)
{
    const ExportHeaderKey key = TestKey(GetParam());
    // The text generator uses a seed apart from the key's seed, so the texts do not repeat the
    // key's bytes.
    std::mt19937 rng(GetParam() * 7 + 1);
    // 19, 20 and 21 sit at the table length named in the hand-computed case (65 % 20). They catch
    // an off-by-one where the key index wraps.
    for (size_t length : {1, 2, 6, 19, 20, 21, 64, 1000}) {
        std::string plain(length, '\0');
        for (auto& c : plain)
            c = char(rng());
        std::string text = plain;
        ScrambleExportHeader(text, true, key);
        // Only longer texts must come out changed. A one-byte text shifts only by firstOffset,
        // which a random key may make zero, so a short text can scramble to itself.
        if (length > 6) {
            EXPECT_NE(text, plain) << "length " << length;
        }
        ScrambleExportHeader(text, false, key);
        EXPECT_EQ(text, plain) << "length " << length;
    }
    // An empty text must stay empty. Scrambling it must not read a first byte that is not there.
    std::string empty;
    ScrambleExportHeader(empty, true, key);
    EXPECT_TRUE(empty.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ScrambleRoundTrip, ::testing::Values(1u, 2u, 77u, 1234u, 99999u));

// ---------------------------------------------------------------- data block sizes

TEST(ExportDataSize, ByTypeCode)
{
    // Each case gives a type code, the byte count the file has left, and the size ExportDataSize
    // must return.
    struct Case {
        int32_t type;
        int64_t available;
        int size;
    };
    // Types 2, 3 and 5 give 500 whatever is available. Type 6 keeps 3168, 4090 and 4096 as they
    // are and gives 4096 for any other count. Types 4, 7 and 8 give their own counts here, and 10
    // and 15 give 4096. The other codes listed, including negatives and the int32 extremes, give
    // 0.
    const Case cases[] = {
        {2, 500, 500},   {3, 0, 500},       {5, 4096, 500},    {4, 138, 138},     {6, 3168, 3168},
        {6, 4090, 4090}, {6, 4096, 4096},   {6, 4000, 4096},   {6, 0, 4096},      {7, 189, 189},
        {8, 154, 154},   {10, 4096, 4096},  {15, 1, 4096},     {0, 4096, 0},      {1, 4096, 0},
        {9, 4096, 0},    {11, 4096, 0},     {14, 4096, 0},     {16, 4096, 0},     {-1, 4096, 0},
        {INT32_MIN, 0, 0}, {INT32_MAX, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportDataSize(c.type, c.available), c.size) << "type " << c.type << " available " << c.available;
}

// ---------------------------------------------------------------- reader

constexpr const char* kKeep = "(caller's)";

// `accepted` is what ParseExportFile must return for the file that `file` describes.
struct ReaderCase {
    const char* name;
    SrpFile file;
    bool accepted;
};
// gtest prints a failing parameter through this function, so the message shows the case name.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ExportReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ExportReader, GeneratedFile)
{
    const ReaderCase& c = GetParam();
    const std::string file = MakeSrp(c.file, kKey);
    ExportTexts texts;
    // Every slot starts as kKeep, so the checks below can tell a slot the reader wrote from one it
    // left alone.
    texts.fill(kKeep);
    const bool accepted = ParseExportFile(file, texts, kKey);
    ASSERT_EQ(accepted, c.accepted);
    // A refused file must leave all texts as they were, not half-filled.
    if (!accepted) {
        for (const auto& t : texts)
            EXPECT_EQ(t, kKeep) << "a refused file changes no text";
        return;
    }
    // On acceptance, slot 0 holds the descrambled header start and slot 1 holds the type in
    // decimal. Slot 7 holds the data block unchanged.
    EXPECT_EQ(texts[0], kPlainHeaderStart);
    EXPECT_EQ(texts[1], std::to_string(c.file.type));
    EXPECT_EQ(texts[7], DataBlock(c.file.dataSize));
    const auto& L = c.file.lengths;
    // Fields 1 to 5 go to slots 2 to 6, and only when their length is positive. A field of length
    // 0 leaves its slot at kKeep.
    for (size_t k = 0; k < 5; ++k) {
        const bool has = k < L.size() && L[k] > 0;
        EXPECT_EQ(texts[2 + k], has ? HeaderField(k, L[k]) : kKeep) << "field " << k + 1;
    }
    // Fields 6 to 9 go to slots 8 to 11 whenever they exist, even with length 0. Fields after the
    // ninth are not checked.
    for (size_t k = 5; k < 9; ++k)
        EXPECT_EQ(texts[8 + (k - 5)], k < L.size() ? HeaderField(k, L[k]) : kKeep) << "field " << k + 1;
}

// A length table of `n` equal entries, used for the limit of 50 fields and for the largest
// lengths.
std::vector<int32_t> Many(size_t n, int32_t length)
{
    return std::vector<int32_t>(n, length);
}

// The default file has 4 bytes for the first number, 4 for the type and 12 for the three lengths.
// The header is 6 + 4 + 2 + 5 = 17 bytes, and the data block is 4096, for 4133 bytes in all. So a
// cut of 4096 + 3 ends inside the header, 4096 + 17 + 6 ends halfway through the lengths, and 4096
// + 17 + 4 + 12 leaves only the first number. A data size must match ExportDataSize for its type
// to be accepted, so type 6 with 4000 is refused.
const ReaderCase kReaderCases[] = {
    {"N3Lengths425Type10", {}, true},
    {"DataBlock4095", {.dataSize = 4095}, false},
    {"DataBlock4097", {.dataSize = 4097}, false},
    {"Type6With4090", {.type = 6, .dataSize = 4090}, true},
    {"Type6With3168", {.type = 6, .dataSize = 3168}, true},
    {"Type6With4096", {.type = 6, .dataSize = 4096}, true},
    {"Type6With4000", {.type = 6, .dataSize = 4000}, false},
    {"Type4With138", {.type = 4, .dataSize = 138}, true},
    {"Type2With500", {.type = 2, .dataSize = 500}, true},
    {"Type7With189", {.type = 7, .dataSize = 189}, true},
    {"Type8With154", {.type = 8, .dataSize = 154}, true},
    {"Type15", {.type = 15}, true},
    {"Type11", {.type = 11}, false},
    {"Type9", {.type = 9}, false},
    {"TypeNegative", {.type = -3}, false},
    {"N51", {.lengths = Many(51, 1)}, false},
    {"N50", {.lengths = Many(50, 1)}, true},
    {"N10FieldsSixToNine", {.lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, true},
    {"N2ThirdLengthMissing", {.lengths = {4, 2}}, false},
    {"ThirdLength0", {.lengths = {4, 2, 0, 5}}, false},
    {"FirstLength0", {.lengths = {0, 2, 5}}, true},
    {"NegativeLength", {.lengths = {4, -2, 5}}, false},
    {"OldLayout", {.oldLayout = true, .lengths = {3, 2, 4, 1, 0}}, true},
    {"OldLayoutType4", {.oldLayout = true, .lengths = {3, 2, 4, 1, 7}, .type = 4, .dataSize = 138}, true},
    {"OldLayoutNegativeLength", {.oldLayout = true, .lengths = {3, 2, -4, 1, 0}}, false},
    {"OldLayoutThirdLength0", {.oldLayout = true, .lengths = {3, 2, 0, 1, 0}}, false},
    {"TruncatedInTheData", {.cut = 1}, false},
    {"TruncatedInTheHeader", {.cut = 4096 + 3}, false},
    {"TruncatedInTheLengths", {.cut = 4096 + 17 + 6}, false},
    {"OnlyTheFirstNumber", {.cut = 4096 + 17 + 4 + 12}, false},
    {"LengthsBeyondTheFile", {.lengths = {INT32_MAX, INT32_MAX, INT32_MAX}, .writeHeader = false}, false},
    {"FiftyLargestLengths", {.lengths = Many(50, INT32_MAX), .writeHeader = false}, false},
    {"FirstNumberMostNegative", {.firstNumber = INT32_MIN}, false},
};

// The case names become test names, so each generated file reports on its own.
INSTANTIATE_TEST_SUITE_P(Table, ExportReader, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportReaderBytes, EmptyAndShortInputs)
{
    ExportTexts texts;
    // An empty input and a three-byte one, too short even for the first number, must both be
    // refused.
    for (std::string_view bytes : {std::string_view(), std::string_view("\xFF\xFF\xFF", 3)})
        EXPECT_FALSE(ParseExportFile(bytes, texts, kKey));
}

// The header fields depend on the key: the same file read with another key
// gives other header texts, and the data block all the same.
TEST(ExportReaderBytes, OnlyTheHeaderDependsOnTheKey)
{
    // One file built with kKey is read with kKey and with the key of seed 43. The reader must
    // accept both.
    const std::string file = MakeSrp({}, kKey);
    ExportTexts right, wrong;
    ASSERT_TRUE(ParseExportFile(file, right, kKey));
    ASSERT_TRUE(ParseExportFile(file, wrong, TestKey(43)));
    // Header fields 1 to 3 are compared joined together. The data block must be the same under
    // both keys.
    EXPECT_NE(right[2] + right[3] + right[4], wrong[2] + wrong[3] + wrong[4]);
    EXPECT_EQ(right[7], wrong[7]);
}

// ---------------------------------------------------------------- installation settings

TEST(ExportHeaderKeySettings, ReadFromTheInstallationIni)
{
    const ExportHeaderKey key = TestKey(5);
    // The key goes through the INI text KeyIni writes and back, and table and both offsets must
    // come out unchanged.
    const auto read = ParseExportHeaderKey(MemIniFile(KeyIni(key)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->table, key.table);
    EXPECT_EQ(read->firstOffset, key.firstOffset);
    EXPECT_EQ(read->oldOffset, key.oldOffset);

    // Section and key names in lower case must be found. Commas must work as separators, one-digit
    // hex values must be read, and a value with spaces around it ("5B") must still parse.
    const auto commas = ParseExportHeaderKey(MemIniFile(
        "[parameter export]\r\nheaderkey=1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,10,11,12,13,FF\r\n"
        "HeaderOffset= 5B \r\nOldHeaderOffset=0\r\n"));
    ASSERT_TRUE(commas);
    EXPECT_EQ(commas->table[19], 0xFF);
    EXPECT_EQ(commas->firstOffset, 0x5B);
}

TEST(ExportHeaderKeySettings, IncompleteSettingsAreRefusedWithTheReason)
{
    // The complete 20-value table line that several cases reuse.
    const std::string table = "HeaderKey=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13\r\n";
    // Each case pairs INI text with a phrase the error must contain. The fourth case drops the
    // final CRLF and adds a 21st value, "14", so the count is checked from above as well as below.
    // "XY" is not hex, and "100" does not fit in one byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", "HeaderKey is missing"},
        {"[Parameter export]\r\nHeaderOffset=1\r\nOldHeaderOffset=2\r\n", "HeaderKey is missing"},
        {"[Parameter export]\r\nHeaderKey=00 01 02\r\nHeaderOffset=1\r\nOldHeaderOffset=2\r\n", "20 hexadecimal"},
        {"[Parameter export]\r\n" + table.substr(0, table.size() - 2) + " 14\r\nHeaderOffset=1\r\nOldHeaderOffset=2\r\n",
         "20 hexadecimal"},
        {"[Parameter export]\r\nHeaderKey=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 XY\r\n"
         "HeaderOffset=1\r\nOldHeaderOffset=2\r\n",
         "20 hexadecimal"},
        {"[Parameter export]\r\n" + table + "OldHeaderOffset=2\r\n", "HeaderOffset is missing"},
        {"[Parameter export]\r\n" + table + "HeaderOffset=100\r\nOldHeaderOffset=2\r\n", "one hexadecimal byte"},
        {"[Parameter export]\r\n" + table + "HeaderOffset=1\r\n", "OldHeaderOffset is missing"},
    };
    for (const auto& [ini, reason] : cases) {
        std::string error;
        // A refused key must come with a reason. The error string is filled through the pointer.
        EXPECT_FALSE(ParseExportHeaderKey(MemIniFile(ini), &error)) << ini;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

} // namespace
} // namespace nv::test
