// The check before programming over processors, address ranges and the
// transfer sizes.
#include "ChecksFixture.h"
#include "DeviceUpdateParams.h"

namespace nv::test {
namespace {

struct ParamRow {
    const char* name;
    const char* cpu;
    const char* sa;
    const char* ea;
    bool ok;
    int blockSize; // 0: unchanged
    // As with blockSize, 0 means PacketSize keeps its preset value.
    int packetSize;
    // A bad address adds a "Wrong address" line after the check line; an unknown processor logs
    // only "Wrong CPU type".
    std::vector<std::string> problems; // the lines after the four title lines
};

const std::vector<ParamRow>& Rows()
{
    // Built once in a function-local static, so the Range indexes and the name generator both
    // index the same vector.
    static const std::vector<ParamRow> rows = {
        {"PIC16 whole range", "PIC16", "0000", "1E03", true, 8, 64, {"Chk PIC16 address definition: SA=0000   EA=1E03"}},
        {"PIC16 end above", "PIC16", "0000", "1E04", false, 8, 64,
         {"Chk PIC16 address definition: SA=0000   EA=1E04", "Wrong address definition: SA=0000   EA=1E04 !"}},
        {"PIC16 start at the high limit", "PIC16", "1E03", "1E03", false, 8, 64,
         {"Chk PIC16 address definition: SA=1E03   EA=1E03", "Wrong address definition: SA=1E03   EA=1E03 !"}},
        {"PIC18 end below start", "PIC18", "5000", "4000", false, 8, 64,
         {"Chk PIC18 address definition: SA=5000   EA=4000", "Wrong address definition: SA=5000   EA=4000 !"}},
        {"PIC18 start below", "PIC18", "03FF", "7FFF", false, 8, 64,
         {"Chk PIC18 address definition: SA=03FF   EA=7FFF", "Wrong address definition: SA=03FF   EA=7FFF !"}},
        {"FUJITSU", "FUJITSU", "FC0000", "FFFFFF", true, 8, 64,
         {"Chk FUJITSU address definition: SA=FC0000   EA=FFFFFF"}},
        {"PIC18LF2420 uses the PIC18 range", "PIC18LF2420", "0400", "7FFF", true, 32, 64,
         {"Chk PIC18LF2420 address definition: SA=0400   EA=7FFF"}},
        {"PIC18F65J10", "PIC18F65J10", "0400", "8000", false, 64, 64,
         {"Chk PIC18F65J10 address definition: SA=0400   EA=8000", "Wrong address definition: SA=0400   EA=8000 !"}},
        {"STR711", "STR711", "4000", "C4000", true, 8, 64, {"Chk STR711 address definition: SA=4000   EA=C4000"}},
        {"NAND128W3A", "NAND128W3A", "000000", "7FFFFF", true, 8, 64,
         {"Chk NAND128W3A address definition: SA=000000   EA=7FFFFF"}},
        {"S25FL of another size", "S25FL064", "000000", "3FFFFF", true, 8, 64,
         {"Chk S25FL0XX address definition: SA=000000   EA=3FFFFF"}},
        {"LPC2387", "LPC2387", "3000", "7DFFF", true, 64, 256, {"Chk LPC2387 address definition: SA=3000   EA=7DFFF"}},
        {"LPC2387 end above", "LPC2387", "3000", "7E000", false, 64, 256,
         {"Chk LPC2387 address definition: SA=3000   EA=7E000", "Wrong address definition: SA=3000   EA=7E000 !"}},
        {"STM32", "STM32", "0000", "C4000", true, 8, 64, {"Chk STM32 address definition: SA=0000   EA=C4000"}},
        {"LPC1768", "LPC1768", "3000", "7FFFF", true, 64, 256, {"Chk LPC1768 address definition: SA=3000   EA=7FFFF"}},
        {"unknown processor", "PIC17", "0000", "1000", false, 0, 0, {"Wrong CPU type:PIC17 !"}},
        {"processor in other case", "pic16", "0000", "1000", false, 0, 0, {"Wrong CPU type:pic16 !"}},
        {"end not hexadecimal", "PIC16", "0000", "1X00", false, 8, 64,
         {"Bad address definition: SA=0000   EA=1X00 !", "Chk PIC16 address definition: SA=0000   EA=1X00"}},
    };
    return rows;
}

class CheckBeforeProgramming : public ChecksTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CheckBeforeProgramming, LogsEveryProblemAndSetsTheTransferSizes)
{
    const ParamRow& r = Rows()[GetParam()];
    t.dir.Write("pstn.hex", ":00000001FF\r\n");
    p.paths.DataFileDir = t.dir.Path();
    // The presets 1, 2 and 0x100 make an unchanged transfer size show up as its preset.
    p.Transfer.BlockSize = 1;
    p.Transfer.PacketSize = 2;
    p.Transfer.CheckedEndAddress = 0x100;
    Mark();
    // The hex file exists, so no missing-file line appears in the log.
    EXPECT_EQ(CheckDeviceUpdateParams(p, kPSTN, "003", r.cpu, "pstn.hex", r.sa, r.ea), r.ok) << r.name;
    // Four header lines always come first: a single space, the device, the ID/processor/file line
    // and the address line.
    std::vector<std::string> expected = {" ", "Check update parameters for device:PSTN",
                                         std::string(" ID:003    Processor:") + r.cpu + "  HexFile:pstn.hex",
                                         std::string("Start Address:") + r.sa + "  Last Address:" + r.ea};
    expected.insert(expected.end(), r.problems.begin(), r.problems.end());
    EXPECT_EQ(LogSinceMark(), expected) << r.name;
    EXPECT_EQ(p.Transfer.BlockSize, r.blockSize ? r.blockSize : 1) << r.name;
    EXPECT_EQ(p.Transfer.PacketSize, r.packetSize ? r.packetSize : 2) << r.name;
}

// Each test gets an index into Rows(); a name with non-alphanumeric characters replaced by
// underscores labels it.
INSTANTIATE_TEST_SUITE_P(Table, CheckBeforeProgramming, ::testing::Range(size_t(0), Rows().size()),
                         [](const auto& info) {
                             std::string n = Rows()[info.param].name;
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

class CheckBeforeProgrammingCases : public ChecksTest {};

TEST_F(CheckBeforeProgrammingCases, IdenticalDevicePassesSilently)
{
    // An identical device passes with nothing logged, even with an unknown processor, a missing
    // file and unreadable addresses.
    p.panel.devices[kKB2].identical = true;
    EXPECT_TRUE(CheckDeviceUpdateParams(p, kKB2, "003", "NOPE", "none.hex", "Z", "Z"));
    EXPECT_TRUE(p.view.LogLines().empty());
}

TEST_F(CheckBeforeProgrammingCases, BadEndComparesWithTheEndOfTheDeviceBefore)
{
    p.paths.DataFileDir = t.dir.Path();
    t.dir.Write("a.hex", "x");
    EXPECT_TRUE(CheckDeviceUpdateParams(p, kHA, "003", "PIC16", "a.hex", "0000", "1000"));
    // A passing check stores the end address it checked, 0x1000.
    EXPECT_EQ(p.Transfer.CheckedEndAddress, 0x1000);
    // The end address does not read: the range check sees 0100 - 1000.
    EXPECT_FALSE(CheckDeviceUpdateParams(p, kHA, "003", "PIC16", "a.hex", "0100", "10$0"));
    // The readable start is stored, but the end keeps 0x1000 from the earlier call, and the call
    // still fails.
    EXPECT_EQ(p.Transfer.CheckedStartAddress, 0x100);
    EXPECT_EQ(p.Transfer.CheckedEndAddress, 0x1000);
    // A start address that does not read leaves both.
    EXPECT_FALSE(CheckDeviceUpdateParams(p, kHA, "003", "PIC16", "a.hex", "G", "0200"));
    EXPECT_EQ(p.Transfer.CheckedStartAddress, 0x100);
    EXPECT_EQ(p.Transfer.CheckedEndAddress, 0x1000);
}

TEST_F(CheckBeforeProgrammingCases, MissingFirmwareFileIsLoggedOnly)
{
    p.paths.DataFileDir = t.dir.Path();
    Mark();
    // A missing hex file is logged as the last line but does not fail the check.
    EXPECT_TRUE(CheckDeviceUpdateParams(p, kHA, "003", "PIC16", "gone.hex", "0000", "1000"));
    EXPECT_EQ(LogSinceMark().back(), "Missing Hex file: gone.hex !");
}

TEST_F(CheckBeforeProgrammingCases, FirmwareNameLeadingOutOfTheFolderIsRefused)
{
    // A file that exists one folder up must not be reached through the name.
    p.paths.DataFileDir = t.dir.Path() + "/sub";
    t.dir.Write("a.hex", "x");
    Mark();
    // A name containing "../" fails the check, whether or not the file exists.
    EXPECT_FALSE(CheckDeviceUpdateParams(p, kHA, "003", "PIC16", "../a.hex", "0000", "1000"));
    EXPECT_EQ(LogSinceMark().back(), "Wrong Hex file name: ../a.hex !");
}

} // namespace
} // namespace nv::test
