/*
 * Checks the processor tables and the fill of the work image. ProcessorTable compares each CPU
 * index against a fixed table: its name, its image limit, its address-range pair (reached through
 * CpuAddressRangeIndex), and its block and packet sizes. It also checks that exact-name lookup and
 * the resolver agree with that table. FillTest fills the whole work image with 0x5A, sets the
 * processor and image kind, and calls FillImageBuffer. It then checks which addresses hold the
 * 0xFF or the 0xFF/0x3F pattern and which keep 0x5A.
 */
#include "Processors.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nv {
namespace {

TEST(ProcessorTable, NamesLimitsAndAddressPairs)
{
    struct Case {
        const char* name;
        uint32_t limit;
        const char* low;
        const char* high;
        int block, packet;
    };
    // Rows in processor-index order, one per CPU type; the compiler rejects more rows than
    // CpuTypeCount.
    const Case table[CpuTypeCount] = {
        {"PIC16", 0x7FFF, "0000", "1E03", 8, 64},
        {"PIC18", 0x7FFF, "0400", "7FFF", 8, 64},
        {"FUJITSU", 0x3FFFF, "FC0000", "FFFFFF", 8, 64},
        {"PIC18LF2420", 0x7FFF, "0400", "7FFF", 32, 64},
        {"PIC18F65J10", 0x7FFF, "0400", "7FFF", 64, 64},
        {"STR711", 0xC4000, "4000", "C4000", 8, 64},
        {"NAND128W3A", 0x7FFFFF, "000000", "7FFFFF", 8, 64},
        {"S25FL0XX", 0x7FFFFF, "000000", "7FFFFF", 8, 64},
        {"LPC2387", 0x7FFFF, "3000", "7DFFF", 64, 256},
        {"STM32", 0xC4000, "0000", "C4000", 8, 64},
        {"LPC1768", 0x7FFFF, "3000", "7FFFF", 64, 256},
    };
    for (int i = 0; i < CpuTypeCount; ++i) {
        const auto& c = table[i];
        EXPECT_STREQ(CpuTypeName[size_t(i)], c.name);
        EXPECT_EQ(CpuImageLimit[size_t(i)], c.limit) << c.name;
        // Pairs are looked up through an index, so several processors can share one pair.
        const auto& pair = CpuAddressRange[size_t(CpuAddressRangeIndex(i))];
        EXPECT_STREQ(pair.low, c.low) << c.name;
        EXPECT_STREQ(pair.high, c.high) << c.name;
        EXPECT_EQ(CpuBlockSize[size_t(i)], c.block) << c.name;
        EXPECT_EQ(CpuPacketSize[size_t(i)], c.packet) << c.name;
        EXPECT_EQ(FindProcessorIndex(c.name), i);
    }
    // Pair 0 is the full 8 MiB range.
    EXPECT_STREQ(CpuAddressRange[0].low, "000000");
    EXPECT_STREQ(CpuAddressRange[0].high, "7FFFFF");
}

TEST(ProcessorTable, LookupIsExactAndOnlyTheResolverKnowsS25FL)
{
    // `found` is FindProcessorIndex's answer and `resolved` is ResolveProcessorIndex's; -1 means
    // the name is not known. Lookup is exact and case-sensitive, with no trimming. Only the
    // resolver maps names beginning with "S25FL" to the S25FL0XX index.
    const struct {
        const char* name;
        int found, resolved;
    } cases[] = {
        {"pic18", -1, -1},   {"PIC18 ", -1, -1},  {"", -1, -1},          {"S25FL064", -1, cpuS25FL0XX},
        {"S25FL", -1, cpuS25FL0XX}, {"S25F", -1, -1}, {"s25fl064", -1, -1}, {"STM32", cpuSTM32, cpuSTM32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindProcessorIndex(c.name), c.found) << c.name;
        EXPECT_EQ(ResolveProcessorIndex(c.name), c.resolved) << c.name;
    }
}

class FillTest : public ::testing::Test {
protected:
    void Fill(int cpu, int kind, uint32_t limit)
    {
        // 0x5A over the whole image marks every byte the fill leaves alone.
        std::memset(p.image.work.data, 0x5A, FirmwareImageSize);
        p.image.work.cpuIndex = cpu;
        p.image.work.kind = kind;
        FillImageBuffer(p.image.work, limit);
    }
    // Addresses [from, to] hold the repeated pattern.
    void ExpectPattern(uint32_t from, uint32_t to, uint8_t even, uint8_t odd)
    {
        // Even addresses must hold `even` and odd ones `odd`; only the first mismatch is reported.
        for (uint32_t a = from; a <= to; ++a)
            if (p.image.work.data[a] != ((a & 1) ? odd : even)) {
                ADD_FAILURE() << "address " << std::hex << a << " holds " << int(p.image.work.data[a]);
                return;
            }
    }
    test::TestProgram tp;
    Program& p = tp.program;
};

TEST_F(FillTest, Pic16CodeImageTakesFF3FWords)
{
    // 0x7FFF is odd, so the last word, 0x7FFE to 0x7FFF, is filled whole.
    Fill(cpuPIC16, 0, 0x7FFF);
    ExpectPattern(0, 0x7FFF, 0xFF, 0x3F);
    EXPECT_EQ(p.image.work.data[0x8000], 0x5A) << "above the limit the image is kept";
}

TEST_F(FillTest, FlashImagesTakeFFWordsWhenFlatAndFF3FWhenCode)
{
    // Kind 1 gives plain 0xFF, while kind 0 on S25FL gives the 0xFF/0x3F words; both cover the
    // whole image.
    Fill(cpuNAND128W3A, 1, 0x7FFFFF);
    ExpectPattern(0, FirmwareImageLastAddress, 0xFF, 0xFF);
    Fill(cpuS25FL0XX, 0, 0x7FFFFF);
    ExpectPattern(0, FirmwareImageLastAddress, 0xFF, 0x3F);
}

TEST_F(FillTest, OtherProcessorsTakeFFBytesUpToTheLimitInclusive)
{
    Fill(cpuPIC18, 0, 0x7FFF);
    ExpectPattern(0, 0x7FFF, 0xFF, 0xFF);
    EXPECT_EQ(p.image.work.data[0x8000], 0x5A);
    Fill(cpuSTR711, 0, 0xC4000);
    ExpectPattern(0, 0xC4000, 0xFF, 0xFF);
    EXPECT_EQ(p.image.work.data[0xC4001], 0x5A);
}

TEST_F(FillTest, WordFillStopsBelowAnEvenLimitAndWritesAtLeastOneWord)
{
    // With limit 0x100 the word fill ends at 0xFF and leaves 0x100 alone; with limit 0 it still
    // writes the word at 0 and 1.
    Fill(cpuPIC16, 0, 0x100);
    ExpectPattern(0, 0xFF, 0xFF, 0x3F);
    EXPECT_EQ(p.image.work.data[0x100], 0x5A);
    Fill(cpuPIC16, 0, 0);
    ExpectPattern(0, 1, 0xFF, 0x3F);
    EXPECT_EQ(p.image.work.data[2], 0x5A);
}

TEST_F(FillTest, NeverWritesPastTheImage)
{
    // The merge's own buffer: exactly one image long, so ASan sees any overrun.
    std::vector<uint8_t> own(FirmwareImageSize, 0x5A);
    p.image.work.data = own.data();
    p.image.work.cpuIndex = cpuPIC18;
    // A limit of 0xFFFFFFFF is cut to the image end. For PIC16 at 0x900000, the last word still
    // gets 0xFF and 0x3F.
    FillImageBuffer(p.image.work, 0xFFFFFFFF);
    EXPECT_EQ(own.back(), 0xFF);
    p.image.work.cpuIndex = cpuPIC16;
    FillImageBuffer(p.image.work, 0x900000);
    EXPECT_EQ(own[FirmwareImageLastAddress - 1], 0xFF);
    EXPECT_EQ(own[FirmwareImageLastAddress], 0x3F);
    // Only the merge's own buffer is written; the program's buffer keeps its first byte at 0.
    EXPECT_EQ(p.image.buffer[0], 0) << "the program's own image was not touched";
}

} // namespace
} // namespace nv
