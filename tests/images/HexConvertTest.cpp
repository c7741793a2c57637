/*
 * Tests the Intel HEX and S-record converters that fill a firmware image from a file. External
 * tools (srec_cat, objcopy) make the input files from random binaries and also compute the
 * expected image. The fixture prefills the image with 0x5A so untouched bytes show, and it records
 * every text of status panel 1 and every progress move through the view's onChange callback. Each
 * test runs a conversion and then checks the image bytes, lastAddress or firstBeyondLimit, the log
 * lines, the status texts, and the final state of a cleared status and progress at 0.
 */
#include "HexConvert.h"
#include "Processors.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace nv {
namespace {

using test::Quote;
using test::RandomBytes;
using test::ReadBytes;
using test::RunTool;
using test::WriteBytes;

// Keeps only the low byte, so 0x1F3 gives "F3".
std::string Hex2(unsigned v)
{
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// One Intel HEX record with a correct checksum (and no line break).
std::string IntelRecord(unsigned type, unsigned address, const std::vector<uint8_t>& bytes)
{
    // The checksum covers the count, both address bytes, the type and the data; its two's
    // complement fills the last byte. For a count of 4 at 0x100 with data 1 2 3 4 the sum is 0x0F
    // and the checksum is 0xF1; an end record sums to 1 and gives FF.
    unsigned sum = unsigned(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string r = ":" + Hex2(unsigned(bytes.size())) + Hex2(address >> 8) + Hex2(address) + Hex2(type);
    for (auto b : bytes) {
        r += Hex2(b);
        sum += b;
    }
    return r + Hex2(0x100 - (sum & 0xFF));
}

// One S-record with a correct checksum (and no line break).
std::string SRecord(char type, uint32_t address, const std::vector<uint8_t>& bytes)
{
    // S2 and S8 carry three address bytes, S3 and S7 carry four, and every other type carries two.
    const int addrBytes = (type == '2' || type == '8') ? 3 : (type == '3' || type == '7') ? 4 : 2;
    // The count covers the address, the data and the checksum byte, so S1 with four data bytes
    // gives 07.
    const unsigned count = unsigned(addrBytes + bytes.size() + 1);
    unsigned sum = count;
    std::string r = std::string("S") + type + Hex2(count);
    // The address is written high byte first, and each byte goes into the sum.
    for (int k = addrBytes - 1; k >= 0; --k) {
        r += Hex2(address >> (8 * k));
        sum += (address >> (8 * k)) & 0xFF;
    }
    for (auto b : bytes) {
        r += Hex2(b);
        sum += b;
    }
    // The checksum is the one's complement of the sum; Hex2 keeps its low byte.
    return r + Hex2(~sum);
}

class ConvertTest : public ::testing::Test {
protected:
    ConvertTest()
    {
        // 0x5A marks every byte that a conversion did not write or fill.
        std::memset(p.image.work.data, 0x5A, FirmwareImageSize);
        // Records only status panel 1 and progress moves; the tests compare these sequences
        // exactly.
        p.view.onChange = [this](const Change& c) {
            if (c.kind == Change::Status && c.index == 1)
                statusShown.push_back(p.view.StatusText(1));
            if (c.kind == Change::Progress)
                progressMoves.push_back(p.view.ProgressPosition());
        };
    }
    std::string File(const std::string& name) const { return tp.dir.File(name); }
    std::string Image(uint32_t from, uint32_t length) const
    {
        return std::string(reinterpret_cast<const char*>(p.image.work.data) + from, length);
    }
    // The cpu index chosen here sets the fill pattern the converter uses, for example 0xFF 0x3F
    // words for PIC16.
    bool Intel(const std::string& content, int cpu, uint32_t limit)
    {
        WriteBytes(File("in.hex"), content);
        p.image.work.cpuIndex = cpu;
        return ConvertIntelHexToBin(p, p.image.work, File("in.hex"), limit).ok;
    }
    bool Motorola(const std::string& content, uint32_t limit, uint32_t start)
    {
        WriteBytes(File("in.mhx"), content);
        // S-record tests always run as the FUJITSU processor.
        p.image.work.cpuIndex = cpuFUJITSU;
        return ConvertMotorolaHexToBin(p, p.image.work, File("in.mhx"), limit, start).ok;
    }
    // Whether a conversion succeeds or fails, it must leave status panel 1 empty and the progress
    // at 0.
    void ExpectEndState()
    {
        EXPECT_EQ(p.view.StatusText(1), "");
        EXPECT_EQ(p.view.ProgressPosition(), 0);
    }

    test::TestProgram tp;
    Program& p = tp.program;
    std::vector<std::string> statusShown;
    std::vector<int> progressMoves;
};

// ------------------------------------------------------------- oracles

struct IntelOracleCase {
    const char* name;
    size_t size;
    std::string makeHex; // command making in.hex from data.bin (%D data, %H hex)
    uint32_t dataAddress;
    int cpu;
    // The highest image address the converter fills; the image from 0 to the limit inclusive is
    // compared.
    uint32_t limit;
    uint32_t imageAddress; // where the data lands in the image
    const char* mustContain; // an addressing record the file must use
};

// Replaces every %D and %H with the quoted path, so a command may name a file more than once.
std::string Subst(std::string cmd, const std::string& data, const std::string& hex)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"%D", data}, {"%H", hex}}) {
        for (size_t pos; (pos = cmd.find(key)) != std::string::npos;)
            cmd.replace(pos, 2, Quote(value));
    }
    return cmd;
}

TEST_F(ConvertTest, IntelHexFromRealToolsGivesTheSourceBinaryInTheFill)
{
    // LPC2387 and objcopy put the data at the same image address as in the file. On STM32,
    // 0x08000000 becomes image address 0. mustContain makes sure the file really uses a type 04 or
    // type 02 record.
    const IntelOracleCase cases[] = {
        {"srec_cat type 04, over a megabyte of text", 400000, "srec_cat %D -binary -offset 0x3000 -o %H -intel -address-length=4 -obs=16", 0x3000,
         cpuLPC2387, 0x7FFFF, 0x3000, ":02000004"},
        {"srec_cat type 02", 100000, "srec_cat %D -binary -offset 0x4000 -o %H -intel -address-length=3", 0x4000, cpuSTR711,
         0xC4000, 0x4000, ":02000002"},
        {"srec_cat type 04 at 0x08000000 on STM32", 100000, "srec_cat %D -binary -offset 0x08000000 -o %H -intel", 0x08000000,
         cpuSTM32, 0xC4000, 0, ":020000040800"},
        {"objcopy", 100000, "objcopy -I binary -O ihex --change-addresses 0x3456 %D %H", 0x3456, cpuLPC1768, 0x7FFFF,
         0x3456, ":0200000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = RandomBytes(c.size, 7);
        WriteBytes(File("data.bin"), data);
        RunTool(Subst(c.makeHex, File("data.bin"), File("in.hex")));
        const std::string hex = ReadBytes(File("in.hex"));
        ASSERT_NE(hex.find(c.mustContain), std::string::npos);
        if (c.size > 300000) {
            ASSERT_GT(hex.size(), size_t(1) << 20) << "the file is read in pieces";
        }
        // The whole expected image, 0 to the limit, by srec_cat from the same file.
        RunTool("srec_cat " + Quote(File("in.hex")) + " -intel -offset -" + std::to_string(c.dataAddress - c.imageAddress) +
                " -fill 0xFF 0 " + std::to_string(uint64_t(c.limit) + 1) + " -o " + Quote(File("expected.bin")) +
                " -binary");
        const std::string expected = ReadBytes(File("expected.bin"));
        ASSERT_EQ(expected.size(), c.limit + 1);
        ASSERT_EQ(expected.substr(c.imageAddress, data.size()), data);

        // Each case starts from a fresh prefill and view, so no bytes or log lines from an earlier
        // case are left.
        std::memset(p.image.work.data, 0x5A, FirmwareImageSize);
        p.view = MainWindowState();
        ASSERT_TRUE(Intel(hex, c.cpu, c.limit));
        EXPECT_TRUE(Image(0, c.limit + 1) == expected);
        EXPECT_EQ(p.image.work.data[c.limit + 1], 0x5A) << "above the limit nothing is filled";
        // lastAddress is the image address of the last data byte, for example 0x3000 + 400000 - 1
        // = 0x64A7F.
        EXPECT_EQ(p.image.work.lastAddress, c.imageAddress + data.size() - 1);
        EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{kHexConverting, kHexComplete}));
    }
}

TEST_F(ConvertTest, IntelHexWithWordFillAndObjcopyReadBack)
{
    const std::string data = RandomBytes(3000, 8);
    WriteBytes(File("data.bin"), data);
    // The 3000 bytes at 0x1000 end at 0x1BB7. -crlf gives CRLF line ends.
    RunTool(Subst("srec_cat %D -binary -offset 0x1000 -o %H -intel -crlf", File("data.bin"), File("in.hex")));
    ASSERT_TRUE(Intel(ReadBytes(File("in.hex")), cpuPIC16, 0x7FFF));
    // objcopy writes the binary from the lowest data address, so it is compared from 0x1000.
    RunTool("objcopy -I ihex -O binary " + Quote(File("in.hex")) + " " + Quote(File("objcopy.bin")));
    EXPECT_TRUE(Image(0x1000, uint32_t(data.size())) == ReadBytes(File("objcopy.bin")));
    // The probes lie on both sides of the data and at the limit: even addresses hold 0xFF and odd
    // ones 0x3F.
    for (uint32_t a : {0u, 1u, 0xFFEu, 0xFFFu, 0x1BB8u, 0x1BB9u, 0x7FFEu, 0x7FFFu})
        EXPECT_EQ(p.image.work.data[a], (a & 1) ? 0x3F : 0xFF) << a;
}

TEST_F(ConvertTest, LinearAddressAbove24BitsFailsForPic18)
{
    const std::string data = RandomBytes(100, 9);
    WriteBytes(File("data.bin"), data);
    RunTool(Subst("srec_cat %D -binary -offset 0x08000000 -o %H -intel", File("data.bin"), File("in.hex")));
    // Unlike STM32, PIC18 has no rule for 0x08000000, so the file is a structure error.
    EXPECT_FALSE(Intel(ReadBytes(File("in.hex")), cpuPIC18, 0x7FFF));
    EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{kHexConverting, kHexStructureError}));
    ExpectEndState();
}

struct SrecOracleCase {
    const char* name;
    size_t size;
    int addressLength;
    uint32_t dataAddress, start, limit;
    const char* dataType;
    const char* endType;
};

TEST_F(ConvertTest, SRecordsFromSrecCatGiveTheSourceBinaryInTheFill)
{
    // Image addresses are the data address less start: 0x2000, 0 and 0xA000. The type strings
    // start with CRLF so they match only at the start of a record, never inside hex digits.
    const SrecOracleCase cases[] = {
        {"S1/S9", 40000, 2, 0x2000, 0, 0xFFFF, "\r\nS1", "\r\nS9"},
        {"S2/S8 on the FUJITSU range", 200000, 3, 0xFC0000, 0xFC0000, 0x3FFFF, "\r\nS2", "\r\nS8"},
        {"S3/S7 relative to a start address, over a megabyte of text", 400000, 4, 0x12000, 0x8000, 0x7FFFF,
         "\r\nS3", "\r\nS7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = RandomBytes(c.size, 10);
        WriteBytes(File("data.bin"), data);
        // The execution start address makes srec_cat end the file with an S9, S8 or S7 record to
        // suit the address length.
        RunTool("srec_cat " + Quote(File("data.bin")) + " -binary -offset " + std::to_string(c.dataAddress) +
                " -execution-start-address=" + std::to_string(c.dataAddress) + " -o " +
                Quote(File("in.mhx")) + " -motorola -obs=16 -address-length=" + std::to_string(c.addressLength) + " -crlf");
        const std::string srec = ReadBytes(File("in.mhx"));
        if (c.size > 300000) {
            ASSERT_GT(srec.size(), size_t(1) << 20);
        }
        ASSERT_NE(srec.find(c.dataType), std::string::npos);
        ASSERT_NE(srec.find(c.endType), std::string::npos);
        RunTool("srec_cat " + Quote(File("in.mhx")) + " -motorola -offset -" + std::to_string(c.start) +
                " -fill 0xFF 0 " + std::to_string(uint64_t(c.limit) + 1) + " -o " + Quote(File("expected.bin")) +
                " -binary");
        const std::string expected = ReadBytes(File("expected.bin"));
        ASSERT_EQ(expected.size(), c.limit + 1);

        std::memset(p.image.work.data, 0x5A, FirmwareImageSize);
        p.view = MainWindowState();
        // A value no conversion would produce, to show that the S-record path leaves lastAddress
        // alone.
        p.image.work.lastAddress = 0x1234;
        ASSERT_TRUE(Motorola(srec, c.limit, c.start));
        EXPECT_TRUE(Image(0, c.limit + 1) == expected);
        EXPECT_TRUE(Image(c.dataAddress - c.start, uint32_t(data.size())) == data);
        EXPECT_EQ(p.image.work.data[c.limit + 1], 0x5A);
        EXPECT_EQ(p.image.work.lastAddress, 0x1234u) << "S-records leave it alone";
        EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{kSrecConvertingLog, kSrecComplete}));
    }
}

// ------------------------------------------------------------- data above the limit

struct BeyondLimitCase {
    const char* name;
    bool motorola;
    int cpu;
    uint32_t limit;
    uint32_t start;       // S-records: the device address of image address 0
    std::string make;     // srec_cat's arguments for the file (%D: data.bin), or empty
    std::string content;  // the file itself when `make` is empty
    int64_t fileToImage;  // the image address of a byte less its file address
};

TEST_F(ConvertTest, DataAboveTheLimitIsStoredAndItsLowestAddressReported)
{
    // Two pieces above the limit, the higher one first in the file.
    const std::string twoPieces = IntelRecord(0, 0x9000, {1, 2, 3}) + "\n" + IntelRecord(0, 0x8100, {4, 5}) +
                                  "\n" + IntelRecord(0, 0x7FFE, {6, 7}) + "\n:00000001FF\n";
    // Traces: 0x20 bytes at 0x7FE0 end exactly at 0x7FFF; at 0x7FF8 they reach 0x8017. STM32 maps
    // 0x080C3FF0 to 0xC3FF0, so 0x10 bytes pass the limit 0xC4000. FUJITSU maps 0xFFFFE0 to
    // 0x3FFE0, ending at the limit. 0x13FF0 less 0x4000 gives 0xFFF0, so 0x10 bytes pass 0xFFFF.
    const BeyondLimitCase cases[] = {
        {"Intel HEX up to the limit exactly", false, cpuPIC18, 0x7FFF, 0,
         "%D -binary -offset 0x7FE0 -o %H -intel", "", 0},
        {"Intel HEX record across the limit", false, cpuPIC18, 0x7FFF, 0,
         "%D -binary -offset 0x7FF8 -o %H -intel", "", 0},
        {"Intel HEX, the higher piece first", false, cpuPIC18, 0x7FFF, 0, "", twoPieces, 0},
        {"Intel HEX type 04 with STM32's low 24 bits", false, cpuSTM32, 0xC4000, 0,
         "%D -binary -offset 0x080C3FF0 -o %H -intel", "", -0x08000000},
        {"S-records up to the CP's last byte", true, cpuFUJITSU, 0x3FFFF, 0xFC0000,
         "%D -binary -offset 0xFFFFE0 -o %H -motorola -crlf", "", -0xFC0000},
        {"S-records past the CP's last byte", true, cpuFUJITSU, 0x3FFFF, 0xFC0000,
         "%D -binary -offset 0xFFFFF0 -o %H -motorola -crlf", "", -0xFC0000},
        {"S-records relative to a start address", true, cpuFUJITSU, 0xFFFF, 0x4000,
         "%D -binary -offset 0x13FF0 -o %H -motorola -crlf", "", -0x4000},
    };
    const uint32_t kAbove = 0x10000; // the image above the limit that the test compares
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.motorola ? "in.mhx" : "in.hex";
        const std::string format = c.motorola ? " -motorola" : " -intel";
        if (c.make.empty()) {
            WriteBytes(File(name), c.content);
        } else {
            WriteBytes(File("data.bin"), RandomBytes(0x20, 21));
            RunTool("srec_cat " + Subst(c.make, File("data.bin"), File(name)));
        }
        // srec_cat's reading: the file at its image addresses, above the limit.
        const std::string shift =
            c.fileToImage < 0 ? " -offset -" + std::to_string(-c.fileToImage) : std::string();
        const std::string above = std::to_string(uint64_t(c.limit) + 1);
        // srec_cat reports the lowest data address in everything above the limit.
        const auto expectedFirst = test::LowestDataAddress(Quote(File(name)) + format + shift + " -crop " + above +
                                                           " 0x100000000");
        const std::string top = std::to_string(uint64_t(c.limit) + 1 + kAbove);
        // Crops kAbove bytes above the limit, fills their holes with 0x5A like the prefill, and
        // moves them down to 0. above.bin then matches the image right above the limit byte for
        // byte, which shows that bytes above the limit are stored.
        RunTool("srec_cat " + Quote(File(name)) + format + shift + " -crop " + above + " " + top + " -fill 0x5A " +
                above + " " + top + " -offset -" + above + " -o " + Quote(File("above.bin")) + " -binary");

        std::memset(p.image.work.data, 0x5A, FirmwareImageSize);
        p.image.work.cpuIndex = c.cpu;
        const HexConversion result = c.motorola ? ConvertMotorolaHexToBin(p, p.image.work, File(name), c.limit, c.start)
                                                : ConvertIntelHexToBin(p, p.image.work, File(name), c.limit);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.firstBeyondLimit, expectedFirst);
        EXPECT_TRUE(Image(c.limit + 1, kAbove) == ReadBytes(File("above.bin")));
    }
}

// ------------------------------------------------------------- Intel HEX details

TEST_F(ConvertTest, IntelRecordTypesAndLineEnds)
{
    // Line ends mix LF, CR and CRLF. The type 02 record sets base 0x1000 << 4 = 0x10000, so offset
    // 0x0004 lands at 0x10004.
    const std::string file = IntelRecord(5, 0, {0x00, 0x00, 0x12, 0x34}) + "\n" + // start linear: no effect
                             IntelRecord(3, 0, {0x00, 0x00, 0x12, 0x34}) + "\r" + // start segment: no effect
                             IntelRecord(0, 0x0010, {0xA1, 0xA2}) + "\r\n\r\n" +  // one empty line is passed over
                             IntelRecord(2, 0, {0x10, 0x00}) + "\r\n" +           // base 0x10000
                             IntelRecord(0, 0x0004, {0xb1}) + "\r\n" + ":00000001FF";
    ASSERT_TRUE(Intel(file, cpuLPC2387, 0x7FFFF));
    // Byte 0x12 got no data, so it holds LPC2387's 0xFF fill.
    EXPECT_EQ(Image(0x10, 3), "\xA1\xA2\xFF");
    EXPECT_EQ(uint8_t(p.image.work.data[0x10004]), 0xB1);
    EXPECT_EQ(p.image.work.lastAddress, 0x10004u);
    // Lower-case digits, and the end record ends at once: what follows is not read.
    EXPECT_TRUE(Intel(":010020005a85\r\n:00000001ff\r\ngarbage", cpuLPC2387, 0x7FFFF));
    EXPECT_EQ(uint8_t(p.image.work.data[0x20]), 0x5A);
    // lastAddress starts over with each conversion and does not keep the earlier 0x10004.
    EXPECT_EQ(p.image.work.lastAddress, 0x20u);
}

TEST_F(ConvertTest, IntelFileWithoutDataGivesThePrefillAndLastAddressZero)
{
    // Even with no data, the whole range up to the limit is filled, replacing the 0x5A prefill.
    ASSERT_TRUE(Intel(":00000001FF\r\n", cpuPIC18, 0x7FFF));
    EXPECT_EQ(p.image.work.lastAddress, 0u);
    EXPECT_TRUE(Image(0, 0x8000) == std::string(0x8000, '\xff'));
}

struct BadInput {
    const char* name;
    std::string content;
    std::vector<std::string> log;    // after the "Converting ..." line
    std::vector<std::string> status; // texts shown in status panel 1 after the first
};

TEST_F(ConvertTest, IntelBadInputsFailWithTheirLogLines)
{
    const std::string rec = IntelRecord(0, 0x100, {1, 2, 3, 4}); // ":0401000001020304F1"
    const std::string end = ":00000001FF\r\n";
    std::string flipped = rec;
    // Index 12 is the second digit of the second data byte, so 02 becomes 03 and no longer matches
    // F1.
    flipped[12] = flipped[12] == '3' ? '4' : '3'; // a data digit
    std::string badSum = rec;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const std::string notHex = ":04010000010G0304F1";
    // Every failure ends its log with the structure error; checksum and format errors add their
    // own line before it.
    const std::vector<std::string> structure = {kHexStructureError};
    const std::vector<std::string> checksum = {kHexChecksumError, kHexStructureError};
    const std::vector<std::string> notIntel = {kHexNotIntelHex, kHexStructureError};
    // A single blank line is passed over, but two are a format error, and so is a blank first
    // line. Type 04 with 0x0080 moves the record to 0x800100. The cross-end record covers
    // 0x7FFFFE..0x800000. The checksum and structure cases show only the structure error; the
    // format cases also show their own message.
    const BadInput cases[] = {
        {"flipped digit", flipped + "\r\n" + end, checksum, {kHexStructureError}},
        {"bad checksum", badSum + "\r\n" + end, checksum, {kHexStructureError}},
        {"unknown record type", IntelRecord(6, 0, {}) + "\r\n" + end, structure, {kHexStructureError}},
        {"byte-order mark", "\xEF\xBB\xBF" + rec + "\r\n" + end, notIntel, {kHexNotIntelHex, kHexStructureError}},
        {"empty first line", "\r\n" + rec + "\r\n" + end, notIntel, {kHexNotIntelHex, kHexStructureError}},
        {"two blank lines", rec + "\r\n\r\n\r\n" + end, notIntel, {kHexNotIntelHex, kHexStructureError}},
        {"byte outside the image", IntelRecord(4, 0, {0x00, 0x80}) + "\r\n" + rec + "\r\n" + end, structure,
         {kHexStructureError}},
        {"record across the image end",
         IntelRecord(4, 0, {0x00, 0x7F}) + "\r\n" + IntelRecord(0, 0xFFFE, {1, 2, 3}) + "\r\n" + end, structure,
         {kHexStructureError}},
        {"empty file", "", {kHexEmptyFile, kHexStructureError}, {kHexStructureError}},
        {"missing end record", rec + "\r\n", {kHexNoEndRecord, kHexStructureError}, {kHexStructureError}},
        {"missing end record, no final line break", rec, {kHexNoEndRecord, kHexStructureError},
         {kHexStructureError}},
        {"record cut short", rec.substr(0, 13), structure, {kHexStructureError}},
        {"checksum cut short", rec.substr(0, rec.size() - 1), structure, {kHexStructureError}},
        {"non-hex digit", notHex + "\r\n" + end, structure, {kHexStructureError}},
        {"non-hex count", ":G4010000010203F1\r\n" + end, structure, {kHexStructureError}},
        {"address record cut short", ":02000004 0\r\n" + end, structure, {kHexStructureError}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.view = MainWindowState();
        statusShown.clear();
        // Replaces the fixture callback so only status texts are recorded here.
        p.view.onChange = [this](const Change& ch) {
            if (ch.kind == Change::Status && ch.index == 1)
                statusShown.push_back(p.view.StatusText(1));
        };
        EXPECT_FALSE(Intel(c.content, cpuPIC18, 0x7FFF));
        std::vector<std::string> log = {kHexConverting};
        log.insert(log.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(test::LogTexts(p), log);
        std::vector<std::string> shown = {kHexConverting};
        shown.insert(shown.end(), c.status.begin(), c.status.end());
        // The status is always cleared last.
        shown.push_back("");
        EXPECT_EQ(statusShown, shown);
        ExpectEndState();
    }
}

// The bad record's bytes are already in the image and in lastAddress when its checksum fails.
TEST_F(ConvertTest, IntelBadRecordKeepsTheBytesReadBeforeIt)
{
    std::string bad = IntelRecord(0, 0x200, {7, 8});
    bad.back() = bad.back() == '0' ? '1' : '0';
    EXPECT_FALSE(Intel(IntelRecord(0, 0x100, {5}) + "\r\n" + bad + "\r\n:00000001FF\r\n", cpuPIC18, 0x7FFF));
    EXPECT_EQ(p.image.work.data[0x100], 5);
    EXPECT_EQ(Image(0x200, 2), "\x07\x08");
    EXPECT_EQ(p.image.work.lastAddress, 0x201u);
}

// Two images converted into works of their own: each holds its own file,
// filled for its own processor and kind, with its own last address, and the
// program's image work is not touched.
TEST_F(ConvertTest, TwoWorksKeepToTheirOwnImage)
{
    ImageMemory firstMemory, secondMemory;
    // A flat image of a word processor (filled with 0xFF 0xFF, not 0xFF 0x3F)
    // and a code image of a processor that keeps the low 24 bits of a linear
    // address (0x08000000 is image address 0).
    ImageWork first{firstMemory.data(), 1, cpuPIC16};
    // Type 04 with 0x0800 sets 0x08000000; STR711 keeps the low 24 bits, so offset 0x20 lands at
    // 0x20.
    ImageWork second{secondMemory.data(), 0, cpuSTR711};
    const ImageWork before = p.image.work;
    WriteBytes(File("a.hex"), IntelRecord(0, 0x10, {1, 2, 3, 4}) + "\r\n:00000001FF\r\n");
    WriteBytes(File("b.hex"), IntelRecord(4, 0, {0x08, 0x00}) + "\r\n" + IntelRecord(0, 0x20, {9, 8}) +
                                  "\r\n:00000001FF\r\n");

    ASSERT_TRUE(ConvertIntelHexToBin(p, first, File("a.hex"), 0xFF));
    ASSERT_TRUE(ConvertIntelHexToBin(p, second, File("b.hex"), 0xFF));

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data) + 0x10, 4), "\x01\x02\x03\x04");
    // An odd address, which a PIC16 code image would fill with 0x3F; the flat kind fills 0xFF
    // here.
    EXPECT_EQ(first.data[0x21], 0xFF) << "the flat filling of the first work";
    EXPECT_EQ(first.lastAddress, 0x13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.data) + 0x20, 2), "\x09\x08");
    EXPECT_EQ(second.data[0x10], 0xFF) << "nothing of the first file";
    EXPECT_EQ(second.lastAddress, 0x21u);

    EXPECT_EQ(p.image.work.data, before.data);
    EXPECT_EQ(p.image.work.kind, before.kind);
    EXPECT_EQ(p.image.work.cpuIndex, before.cpuIndex);
    EXPECT_EQ(p.image.work.lastAddress, before.lastAddress);
    // Image reads the program's own work, which must still hold the fixture's prefill.
    EXPECT_EQ(Image(0x10, 4), std::string(4, '\x5A')) << "the program's image memory is not written";
}

TEST_F(ConvertTest, IntelMissingFile)
{
    EXPECT_FALSE(ConvertIntelHexToBin(p, p.image.work, File("none.hex"), 0x7FFF));
    // The open error logs the path, with no "Converting" line before it.
    EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{std::string(kHexOpenError) + File("none.hex")}));
    ExpectEndState();
    p.view = MainWindowState();
    // With HiddenUpdate set, the Intel open error logs nothing.
    p.session.HiddenUpdate = true;
    EXPECT_FALSE(ConvertIntelHexToBin(p, p.image.work, File("none.hex"), 0x7FFF));
    EXPECT_TRUE(p.view.LogLines().empty());
}

// A FIFO given as the firmware file is refused at once (no writer would ever
// come), with the reason before the converter's own line.
TEST_F(ConvertTest, AFifoIsRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(File("pipe.hex").c_str(), 0644), 0);
    const std::string reason = File("pipe.hex") + ": not a regular file";
    EXPECT_FALSE(ConvertIntelHexToBin(p, p.image.work, File("pipe.hex"), 0x7FFF));
    EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{reason, std::string(kHexOpenError) + File("pipe.hex")}));
    p.view = MainWindowState();
    EXPECT_FALSE(ConvertMotorolaHexToBin(p, p.image.work, File("pipe.hex"), 0x7FFF, 0));
    // The S-record open error logs the same reason first, then its own line without the path.
    EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{reason, kSrecOpenErrorLog}));
}

TEST_F(ConvertTest, ProgressMovesEveryFewPercentAndHiddenUpdatesShowNothing)
{
    const std::string data = RandomBytes(400000, 11); // 25000 records
    WriteBytes(File("data.bin"), data);
    RunTool(Subst("srec_cat %D -binary -o %H -intel", File("data.bin"), File("in.hex")));
    const std::string hex = ReadBytes(File("in.hex"));
    // Progress max is the file size, so positions follow the bytes read.
    ASSERT_TRUE(Intel(hex, cpuNAND128W3A, 0x7FFFFF));
    ASSERT_GE(progressMoves.size(), 10u);
    // Between 10 and 60 moves for 25000 records, so progress moves only every few percent.
    EXPECT_LE(progressMoves.size(), 60u) << "not every record";
    EXPECT_EQ(p.view.ProgressMax(), int(hex.size()));
    // The last move is skipped because it is the clear to 0; all the others must rise strictly.
    for (size_t i = 1; i + 1 < progressMoves.size(); ++i)
        EXPECT_GT(progressMoves[i], progressMoves[i - 1]);
    EXPECT_EQ(progressMoves.back(), 0);

    progressMoves.clear();
    statusShown.clear();
    p.session.HiddenUpdate = true;
    ASSERT_TRUE(Intel(hex, cpuNAND128W3A, 0x7FFFFF));
    EXPECT_EQ(progressMoves, std::vector<int>{0}) << "only the clear at the end";
    EXPECT_EQ(statusShown, std::vector<std::string>{""});
    // A lone S1 with no end record succeeds; statusShown was not cleared, so a second empty text
    // is added.
    ASSERT_TRUE(Motorola(SRecord('1', 0, {1}) + "\r\n", 0x3FFFF, 0));
    EXPECT_EQ(statusShown, (std::vector<std::string>{"", ""}));
}

// ------------------------------------------------------------- S-record details

TEST_F(ConvertTest, SRecordDetails)
{
    // S2 at 0xFC0000 and 0xFFFFF0 with start 0xFC0000; an S9 in the middle
    // does not stop the conversion; S0 and S5 are checked, not stored.
    const std::string file = SRecord('0', 0, {'h', 'd', 'r'}) + "\r\n" + SRecord('2', 0xFC0000, {0x11, 0x22}) +
                             "\r\n" + SRecord('9', 0, {}) + "\r\n" + SRecord('2', 0xFFFFF0, {0x33}) + "\r\n" +
                             SRecord('5', 2, {}) + "\r\n" + SRecord('8', 0xFC0000, {});
    ASSERT_TRUE(Motorola(file, 0x3FFFF, 0xFC0000));
    // 0xFC0000 less start gives image 0; byte 2 keeps the 0xFF fill.
    EXPECT_EQ(Image(0, 3), "\x11\x22\xFF");
    // 0xFFFFF0 less 0xFC0000 gives 0x3FFF0.
    EXPECT_EQ(uint8_t(p.image.work.data[0x3FFF0]), 0x33);
}

TEST_F(ConvertTest, SRecordBadInputsCancelWithTheirLogLines)
{
    const std::string rec = SRecord('1', 0x100, {1, 2, 3, 4});
    std::string flipped = rec;
    // Index 10 is the first digit of the second data byte, so 02 becomes 12.
    flipped[10] = flipped[10] == '1' ? '2' : '1';
    std::string badS9 = SRecord('9', 0, {});
    badS9.back() = badS9.back() == '0' ? '1' : '0';
    const std::string cancel = kSrecCancel;
    // The S-record reader needs CRLF, so LF ends fail at the second record, while the Intel reader
    // accepts them. A bad S9 checksum and an empty file are logged but not shown. The status
    // starts with kHexConverting even though the log uses kSrecConvertingLog.
    const BadInput cases[] = {
        {"flipped digit", flipped + "\r\n", {"S1 CheckSum Error", cancel}, {"S1 CheckSum Error"}},
        {"bad S9 checksum: logged, not shown", rec + "\r\n" + badS9 + "\r\n", {"S9 CheckSum Error", cancel}, {}},
        {"unknown record type", "S4030000FC\r\n", {kSrecUnknownType, cancel}, {kSrecUnknownType}},
        {"byte-order mark", "\xEF\xBB\xBF" + rec + "\r\n", {kSrecNotMotorola, cancel}, {kSrecNotMotorola}},
        {"LF line ends fail at the second record", rec + "\n" + rec + "\n", {kSrecNotMotorola, cancel},
         {kSrecNotMotorola}},
        {"two blank lines", rec + "\r\n\r\n\r\n" + rec, {kSrecNotMotorola, cancel}, {kSrecNotMotorola}},
        {"byte outside the image", SRecord('1', 0x100, {1}) + "\r\n", {cancel}, {}},
        {"empty file", "", {kSrecEmptyFile, cancel}, {}},
        {"record cut short", rec.substr(0, 9), {cancel}, {}},
        {"type digit missing", "S", {cancel}, {}},
        {"checksum cut short", rec.substr(0, rec.size() - 1), {cancel}, {}},
        {"non-hex digit", "S1070100010G0304EE\r\n", {cancel}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.view = MainWindowState();
        statusShown.clear();
        p.view.onChange = [this](const Change& ch) {
            if (ch.kind == Change::Status && ch.index == 1)
                statusShown.push_back(p.view.StatusText(1));
        };
        // With start 0xFC0000, an S1 address of 0x100 lies below the image and cancels with no
        // message of its own.
        const uint32_t start = std::string(c.name) == "byte outside the image" ? 0xFC0000 : 0;
        EXPECT_FALSE(Motorola(c.content, 0x3FFFF, start));
        std::vector<std::string> log = {kSrecConvertingLog};
        log.insert(log.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(test::LogTexts(p), log);
        std::vector<std::string> shown = {kHexConverting};
        shown.insert(shown.end(), c.status.begin(), c.status.end());
        shown.push_back("");
        EXPECT_EQ(statusShown, shown);
        ExpectEndState();
    }
}

TEST_F(ConvertTest, SRecordMissingFile)
{
    EXPECT_FALSE(ConvertMotorolaHexToBin(p, p.image.work, File("none.mhx"), 0x3FFFF, 0));
    EXPECT_EQ(test::LogTexts(p), std::vector<std::string>{kSrecOpenErrorLog});
    // Unlike the Intel path, the missing file is also shown in the status before it is cleared.
    EXPECT_EQ(statusShown, (std::vector<std::string>{kSrecOpenErrorStatus, ""}));
    ExpectEndState();
}

} // namespace
} // namespace nv
