// The Intel HEX writer of the 2W panel merge, judged by srec_cat and objcopy.
#include "Files.h"
#include "Merge2W.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace nv {
namespace {

using test::Quote;
using test::ReadBytes;
using test::RunTool;

std::string Text(const std::vector<uint8_t>& image, uint32_t length)
{
    return IntelHexText(image.data(), image.size(), length);
}

std::vector<std::string> Records(const std::string& text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto eol = text.find("\r\n", pos);
        if (eol == std::string::npos) {
            out.push_back(text.substr(pos)); // a record without CR LF: a fault the tests see
            break;
        }
        out.push_back(text.substr(pos, eol - pos));
        pos = eol + 2;
    }
    return out;
}

TEST(IntelHexWriter, SixteenBytesAt0x20000GiveTheExtendedAddressTheRowAndTheEnd)
{
    std::vector<uint8_t> image(0x20100, 0xFF);
    for (int i = 0; i < 16; ++i)
        image[0x20000 + i] = uint8_t(i);
    EXPECT_EQ(Text(image, 0x20000 + 16), ":020000040002F8\r\n"
                                         ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                         ":00000001FF\r\n");
}

struct LayoutCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> bytes; // non-0xFF bytes of the image
    uint32_t length;
    std::vector<std::string> records;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

class IntelHexLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(IntelHexLayout, RecordsAreExactlyThese)
{
    const auto& c = GetParam();
    std::vector<uint8_t> image(0x40000, 0xFF);
    for (auto [a, v] : c.bytes)
        image[a] = v;
    EXPECT_EQ(Records(Text(image, c.length)), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntelHexLayout,
    ::testing::Values(
        LayoutCase{"EmptyImageIsTheEndRecordOnly", {}, 0, {":00000001FF"}},
        LayoutCase{"AllBlankGivesNoDataRecord", {}, 0x30000, {":00000001FF"}},
        // The end at 0x1F: two rows; the second is all 0xFF and is left out.
        LayoutCase{"BlankSecondRowOfA32ByteMerge",
                   {{0x00, 0x12}, {0x0F, 0x34}},
                   0x20,
                   {":1000000012FFFFFFFFFFFFFFFFFFFFFFFFFFFF34B8", ":00000001FF"}},
        // A blank row between two data rows of one segment: no record, no
        // new extended address.
        LayoutCase{"BlankRowBetweenDataRows",
                   {{0x00, 0x01}, {0x20, 0x02}},
                   0x30,
                   {":1000000001FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE", ":1000200002FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDD",
                    ":00000001FF"}},
        // The last row always carries 16 bytes; bytes at and past the length
        // come from the image, and only those below it decide whether the
        // row is written.
        LayoutCase{"ShortLastRowCarriesSixteenBytes",
                   {{0x10, 0xAB}, {0x14, 0xCD}},
                   0x12,
                   {":10001000ABFFFFFFCDFFFFFFFFFFFFFFFFFFFFFF76", ":00000001FF"}},
        LayoutCase{"BytesPastTheLengthDoNotMakeARow", {{0x15, 0x00}}, 0x12, {":00000001FF"}},
        // Each new segment gets its record once, before its first data row.
        LayoutCase{"OneRecordPerNewSegment",
                   {{0x0FFF0, 0x11}, {0x10000, 0x22}, {0x1FFF0, 0x33}, {0x30000, 0x44}},
                   0x30010,
                   {":10FFF00011FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", ":020000040001F9",
                    ":1000000022FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDD", ":10FFF00033FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDD",
                    ":020000040003F7", ":1000000044FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBB", ":00000001FF"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random rows of data and blank rows, with data below and above 64 KiB.
std::vector<uint8_t> RandomRows(size_t size, unsigned seed, int blankPercent)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> image(size, 0xFF);
    for (size_t r = 0; r < size; r += 16) {
        if (int(rng() % 100) < blankPercent)
            continue;
        for (size_t i = r; i < r + 16 && i < size; ++i)
            image[i] = uint8_t(rng());
    }
    return image;
}

class IntelHexOracle : public ::testing::Test {
protected:
    // Writes the first `length` bytes of the program's image with
    // WriteIntelHex and checks the file with both tools.
    void CheckWithTools(uint32_t length)
    {
        const std::string hex = t.dir.File("out.hex");
        ASSERT_TRUE(WriteIntelHex(p, hex, length));
        const std::string text = ReadBytes(hex);
        for (const auto& r : Records(text)) {
            ASSERT_EQ(r.front(), ':');
            for (char ch : r.substr(1))
                ASSERT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << r;
            ASSERT_TRUE(r.size() == 11 || r.size() == 15 || r.size() == 43) << r;
        }
        ASSERT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");

        // srec_cat reads the file back (checking every checksum) to the
        // image's bytes. Where no record is its binary has a hole (zeros):
        // exactly the rows that are all 0xFF below the length. (srec_cat's
        // own -fill takes minutes on a sparse 8 MiB image.)
        const std::string back = t.dir.File("back.bin");
        RunTool("srec_cat " + Quote(hex) + " -intel -crop 0 " + std::to_string(length) + " -o " + Quote(back) +
                " -binary");
        std::string expected(reinterpret_cast<const char*>(p.image.buffer.data()), length);
        size_t written = 0;
        for (size_t r = 0; r < length; r += 16) {
            const size_t n = std::min<size_t>(16, length - r);
            if (expected.compare(r, n, std::string(n, '\xFF')) == 0)
                expected.replace(r, n, std::string(n, '\0'));
            else
                written = r + n;
        }
        expected.resize(written);
        EXPECT_TRUE(ReadBytes(back) == expected) << "srec_cat reads other bytes back";

        // objcopy's binary starts at the first record and ends at the end
        // of the last one.
        size_t first = 0, last = 0;
        bool any = false;
        for (size_t r = 0; r < length; r += 16) {
            bool blank = true;
            for (size_t i = r; i < r + 16 && i < length; ++i)
                blank = blank && p.image.buffer[i] == 0xFF;
            if (!blank) {
                first = any ? first : r;
                last = r + 16;
                any = true;
            }
        }
        ASSERT_TRUE(any);
        const std::string obj = t.dir.File("obj.bin");
        RunTool("objcopy -I ihex -O binary --gap-fill 0xFF " + Quote(hex) + " " + Quote(obj));
        const std::string objExpected(reinterpret_cast<const char*>(p.image.buffer.data()) + first, last - first);
        EXPECT_TRUE(ReadBytes(obj) == objExpected) << "objcopy reads other bytes back";
    }
    test::TestProgram t;
    Program& p = t.program;
};

TEST_F(IntelHexOracle, RandomImagesBelowAndAbove64KiB)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const uint32_t length = 0x10000 + 0x5000 * seed + 7 * seed; // not a whole row
        const auto image = RandomRows(length, seed, 30);
        std::memset(p.image.buffer.data(), 0xFF, FirmwareImageSize);
        std::memcpy(p.image.buffer.data(), image.data(), image.size());
        CheckWithTools(length);
    }
}

TEST_F(IntelHexOracle, AWholeEightMiBImage)
{
    const auto image = RandomRows(FirmwareImageSize, 8, 60);
    std::memcpy(p.image.buffer.data(), image.data(), image.size());
    p.image.buffer[FirmwareImageLastAddress] = 0x5A; // the very last byte
    CheckWithTools(FirmwareImageSize);
}

TEST_F(IntelHexOracle, AFileThatCannotBeWrittenSaysSoWithTheNameAsCaption)
{
    const std::string name = t.dir.File("missing-folder/out.hex");
    t.prompts.ExpectMessage(kHexWriteOpenError);
    EXPECT_FALSE(WriteIntelHex(p, name, 16));
    EXPECT_EQ(t.prompts.messages.at(0).caption, name);
    EXPECT_FALSE(FileExists(name));
    const auto log = test::LogTexts(p);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(name), std::string::npos);
}

} // namespace
} // namespace nv
