// Image preparation: the file name rules, the log lines, the processor
// lookup, the flat image move and its limits, and the transfer set-up per
// processor. Frames go to a port that acknowledges them at once.
#include "TransferSupport.h"

#include "../images/Tools.h"
#include "ImagePrep.h"
#include "Processors.h"
#include "Transfer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nv::test {
namespace {

class Prep : public ::testing::Test {
protected:
    // A slow enough clock that a loaded machine does not run into the 3 s ACK
    // wait: it keeps a second of real time.
    TestProgram tp{3.0};
    Program& p = tp.program;
    FrameRecorder recorder;
    LoopbackPort port{p.bus, recorder};

    void SetUp() override
    {
        p.bus.AttachPort(&port);
        p.paths.DataFileDir = tp.dir.Path();
    }
    // An Intel HEX file of `bytes` at `address`, made by srec_cat.
    void HexFile(const std::string& name, uint32_t address, const std::string& bytes)
    {
        WriteBytes(tp.dir.File(name + ".bin"), bytes);
        RunTool("srec_cat " + Quote(tp.dir.File(name + ".bin")) + " -binary -offset " + std::to_string(address) +
                " -o " + Quote(tp.dir.File(name)) + " -intel");
    }
    bool Send(int kind, const std::string& cpu, const std::string& file, const std::string& sa, const std::string& ea)
    {
        return PrepareAndSendImage(p, p.image.work, kind, "21", "002", cpu, file, sa, ea, "KB010000", "KB010100",
                                   "KB1");
    }
    std::vector<std::string> Log() { return LogTextsOf(p); }
};

TEST_F(Prep, LogsTheDeviceParametersThenProgramsIt)
{
    HexFile("kb.hex", 0x400, RandomBytes(100, 1));
    ASSERT_TRUE(Send(0, "PIC18", "kb.hex", "0400", "7FFF"));
    const auto log = Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
              (std::vector<std::string>{"KB1", "Curr.Firmware:KB010000", "Target  Firmware:KB010100",
                                        "HWV-ID:002  CPU:PIC18 HexFile:kb.hex", "Start Addr.:0400 End Addr.:7FFF"}));
    EXPECT_EQ(p.bus.FrameDestination, 0x21);
    EXPECT_EQ(p.Transfer.BlockSize, 8);
    EXPECT_EQ(p.Transfer.PacketSize, 64);
    EXPECT_EQ(p.Transfer.TransferStart, 0x400u);
    EXPECT_EQ(p.Transfer.TransferEnd, 0x7FFFu);
    EXPECT_EQ(p.Transfer.TransferLength, 0x7FFFu);
    EXPECT_EQ(p.Transfer.TransferBlocks, 13);
    EXPECT_EQ(recorder.Blocks().size(), 2u);
}

TEST_F(Prep, FileNameWithAFolderPartIsRefused)
{
    // A file of that name exists outside the data file's folder.
    TempDir other;
    WriteBytes(other.File("fw.hex"), ":00000001FF\n");
    ::mkdir(tp.dir.File("sub").c_str(), 0755);
    HexFile("sub/fw.hex", 0x400, RandomBytes(16, 2));
    for (const std::string& name : {other.File("fw.hex"), std::string("sub/fw.hex"), std::string("../fw.hex"),
                                    std::string("sub\\fw.hex"), std::string("..")}) {
        SCOPED_TRACE(name);
        const size_t mark = Log().size();
        EXPECT_FALSE(Send(0, "PIC18", name, "0400", "7FFF"));
        auto log = Log();
        log.erase(log.begin(), log.begin() + long(mark));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), kLogNotPlainFileName + name);
        EXPECT_EQ(CountPrefix(log, "Converting"), 0);
    }
    EXPECT_TRUE(recorder.Frames().empty());
}

TEST_F(Prep, MissingFileIsLoggedAndNothingIsConverted)
{
    // An empty name is a missing file too, not a name with a folder part.
    for (const std::string name : {"none.hex", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Send(0, "PIC18", name, "0400", "7FFF"));
        const auto log = Log();
        EXPECT_EQ(log.back(), "Missing file: " + name + " !");
        EXPECT_EQ(CountPrefix(log, "Converting"), 0);
        EXPECT_EQ(CountPrefix(log, kLogNotPlainFileName), 0);
    }
    EXPECT_TRUE(recorder.Frames().empty());
}

TEST_F(Prep, ProcessorNamesAreExactExceptTheS25flRule)
{
    HexFile("kb.hex", 0x400, RandomBytes(16, 3));
    EXPECT_FALSE(Send(0, "pic16", "kb.hex", "0400", "7FFF"));
    auto log = Log();
    EXPECT_EQ(log.back(), "Unknown processor:pic16");
    EXPECT_EQ(CountPrefix(log, "Converting"), 0);

    WriteBytes(tp.dir.File("bad.hex"), ":0400000001020304F1\n"); // wrong checksum
    EXPECT_FALSE(Send(0, "S25FL064", "bad.hex", "0000", "3FFF"));
    log = Log();
    EXPECT_EQ(CountLines(log, "HWV-ID:002  CPU:S25FL064 HexFile:bad.hex"), 1);
    EXPECT_EQ(log.back(), "Hex to Bin Converting error. Device:002    Processor:S25FL0XX  HexFile:bad.hex");
    EXPECT_EQ(p.image.work.cpuIndex, cpuS25FL0XX);
    EXPECT_TRUE(recorder.Frames().empty());
}

TEST_F(Prep, AddressThatIsNotHexFailsSilently)
{
    HexFile("kb.hex", 0x400, RandomBytes(16, 4));
    for (auto [sa, ea] : {std::pair{"04G0", "7FFF"}, std::pair{"0400", ""}, std::pair{"-400", "7FFF"},
                          std::pair{"0400", "100000000"}, std::pair{"0x400", "7FFF"}}) {
        const size_t mark = Log().size();
        EXPECT_FALSE(Send(0, "PIC18", "kb.hex", sa, ea));
        EXPECT_EQ(Log().size(), mark) << sa << " " << ea;
    }
    EXPECT_TRUE(recorder.Frames().empty());
}

TEST_F(Prep, AddressesAreReadAsTheDescriptionChecksReadThem)
{
    // Leading zeros beyond eight digits pass the description checks, so the
    // preparation reads them too instead of failing after the erase.
    HexFile("kb.hex", 0x400, RandomBytes(16, 12));
    ASSERT_TRUE(Send(0, "PIC18", "kb.hex", "000000000400", "000000007fff"));
    EXPECT_EQ(p.Transfer.CheckedStartAddress, 0x400);
    EXPECT_EQ(p.Transfer.TransferStart, 0x400u);
    EXPECT_EQ(p.Transfer.TransferEnd, 0x7FFFu);
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, 0x400u);
    EXPECT_EQ(blocks[0].data.size(), 16u);
}

TEST_F(Prep, FlatImageWithoutStartAddressIsNotMoved)
{
    const std::string data = RandomBytes(0x300, 5);
    HexFile("df.hex", 0, data);
    ASSERT_TRUE(Send(1, "NAND128W3A", "df.hex", "0", "7FFFF"));
    EXPECT_EQ(p.image.work.lastAddress, 0x2FFu);
    EXPECT_EQ(p.Transfer.TransferLength, 0x300u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p.image.work.data), 0x300), data);
}

TEST_F(Prep, FlatImageIsMovedByItsStartAddress)
{
    const std::string data = RandomBytes(0x180, 6);
    HexFile("lf.hex", 0, data);
    ASSERT_TRUE(Send(1, "S25FL0XX", "lf.hex", "100", "7FFFF"));
    EXPECT_EQ(p.image.work.lastAddress, 0x27Fu);
    EXPECT_EQ(p.Transfer.TransferLength, 0x280u);
    EXPECT_EQ(p.Transfer.TransferStart, 0x100u);
    for (uint32_t a = 0; a < 0x100; ++a)
        ASSERT_EQ(p.image.work.data[a], 0xFF) << a;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p.image.work.data) + 0x100, 0x180), data);
    // Sent as whole packets at the moved addresses.
    uint32_t next = 0x100;
    for (const auto& b : recorder.Blocks()) {
        EXPECT_EQ(b.address, next);
        EXPECT_EQ(b.data.size(), 64u);
        next += 64;
    }
    EXPECT_EQ(next, 0x280u);
}

TEST_F(Prep, FlatImagePastItsEndAddressIsRefused)
{
    HexFile("lf.hex", 0, RandomBytes(0x200, 7));
    EXPECT_FALSE(Send(1, "S25FL0XX", "lf.hex", "1000", "11FE"));
    EXPECT_EQ(Log().back(), std::string(kLogImageBeyondEnd) + "11FE" + kLogHexFile + "lf.hex");
    EXPECT_TRUE(recorder.Frames().empty());
    // Up to the end address exactly it goes.
    EXPECT_TRUE(Send(1, "S25FL0XX", "lf.hex", "1000", "11FF"));
    EXPECT_FALSE(recorder.Frames().empty());
}

TEST_F(Prep, FlatImageMovedOutOfTheImageIsRefused)
{
    HexFile("lf.hex", 0, RandomBytes(0x200, 8));
    EXPECT_FALSE(Send(1, "S25FL0XX", "lf.hex", "7FFF00", "7FFFFF"));
    EXPECT_TRUE(recorder.Frames().empty());
    EXPECT_EQ(p.image.work.lastAddress, 0x1FFu); // nothing moved
}

TEST_F(Prep, FujitsuStopsBeforeTheLastBlockOfTheImageWhateverTheEndAddress)
{
    // 16 bytes at the top of the CP's range: the block at FFFFF0 is sent, the
    // last one (FFFFF8 to FFFFFF, the boot loader's own) is not, and the log
    // says so.
    WriteBytes(tp.dir.File("top.bin"), RandomBytes(16, 9));
    RunTool("srec_cat " + Quote(tp.dir.File("top.bin")) + " -binary -offset 0xFFFFF0 -o " +
            Quote(tp.dir.File("cp.mhx")) + " -motorola -line-termination=crlf");
    ASSERT_TRUE(Send(0, "FUJITSU", "cp.mhx", "FC0000", "FC7FFF"));
    EXPECT_EQ(p.Transfer.TransferEnd, 0x3FFFFu);
    EXPECT_EQ(p.Transfer.TransferLength, 0x3FFFFu);
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, 0xFFFFF0u);
    EXPECT_EQ(std::string(blocks[0].data.begin(), blocks[0].data.end()), RandomBytes(16, 9).substr(0, 8));
    const auto log = LogTextsOf(p);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Firmware data at FFFFF8 to FFFFFF are not sent."), 1);
}

TEST_F(Prep, FujitsuSaysNothingWhenTheLastBlockIsBlank)
{
    WriteBytes(tp.dir.File("low.bin"), RandomBytes(8, 11));
    RunTool("srec_cat " + Quote(tp.dir.File("low.bin")) + " -binary -offset 0xFC0000 -o " +
            Quote(tp.dir.File("cp.mhx")) + " -motorola -line-termination=crlf");
    ASSERT_TRUE(Send(0, "FUJITSU", "cp.mhx", "FC0000", "FFFFFF"));
    for (const auto& line : LogTextsOf(p))
        EXPECT_EQ(line.find("are not sent"), std::string::npos) << line;
}

// A code image whose file holds data above the processor's image limit (a
// PIC18's configuration bytes, say) is programmed up to the limit: the data
// above it is not sent, and one log line names the file and the lowest such
// address, as srec_info reads the file (device addresses).
TEST_F(Prep, DataAboveTheImageLimitIsNotSentAndNamedOnce)
{
    struct Case {
        const char* cpu;
        const char* sa;
        const char* ea;
        uint32_t low;      // 16 bytes the device is programmed with
        uint32_t address;  // 16 more bytes in the file
        const char* limit; // the limit as the log line shows it; empty: nothing lies above it
        const char* toDevice = ""; // srec_info's filter from file to device addresses
    } cases[] = {
        {"PIC18", "0400", "7FFF", 0x400, 0x7FF0, ""},
        {"PIC18", "0400", "7FFF", 0x400, 0x7FF8, "007FFF"},
        {"PIC18", "0400", "7FFF", 0x400, 0x300000, "007FFF"},
        {"PIC18LF2420", "0400", "7FFF", 0x400, 0x200000, "007FFF"},
        {"PIC18F65J10", "0400", "7FFF", 0x400, 0x300000, "007FFF"},
        {"PIC16", "0000", "1E03", 0x0, 0xA000, "007FFF"},
        {"STR711", "4000", "C4000", 0x4000, 0xC3FF8, "0C4000"},
        {"LPC2387", "3000", "7DFFF", 0x3000, 0x80000, "07FFFF"},
        {"STM32", "0000", "C4000", 0x08000000, 0x080C4000, "0C4000", " -offset -0x08000000"},
        // The CP's last 8 bytes are inside the limit (held back by the
        // transfer, with a line of their own); a byte past them is not.
        {"FUJITSU", "FC0000", "FFFFFF", 0xFC0000, 0xFFFFF0, ""},
        {"FUJITSU", "FC0000", "FFFFFF", 0xFC0000, 0xFFFFF8, "FFFFFF"},
    };
    for (const auto& c : cases) {
        const bool motorola = std::string(c.cpu) == "FUJITSU";
        const std::string file = motorola ? "fw.mhx" : "fw.hex";
        SCOPED_TRACE(std::string(c.cpu) + " " + std::to_string(c.address));
        WriteBytes(tp.dir.File("low.bin"), RandomBytes(16, c.low));
        WriteBytes(tp.dir.File("fw.bin"), RandomBytes(16, c.address));
        RunTool("srec_cat " + Quote(tp.dir.File("low.bin")) + " -binary -offset " + std::to_string(c.low) + " " +
                Quote(tp.dir.File("fw.bin")) + " -binary -offset " + std::to_string(c.address) + " -o " +
                Quote(tp.dir.File(file)) + (motorola ? " -motorola -crlf" : " -intel"));
        const size_t frames = recorder.Blocks().size();
        const size_t mark = Log().size();
        const bool above = *c.limit != '\0';

        EXPECT_TRUE(Send(0, c.cpu, file, c.sa, c.ea));
        auto log = Log();
        log.erase(log.begin(), log.begin() + long(mark));
        EXPECT_EQ(CountPrefix(log, "Hex to Bin Converting error"), 0);
        EXPECT_EQ(CountPrefix(log, kLogBeyondLimit), above ? 1 : 0);
        const auto blocks = recorder.Blocks();
        ASSERT_GT(blocks.size(), frames) << "the data below the limit is sent";
        if (!above)
            continue;
        // Nothing above the limit went out: a block that reaches past it
        // carries the blank filler there (block addresses are the file's
        // own, in words for the PIC16, or the CP's device addresses).
        const uint64_t limit = std::stoull(c.limit, nullptr, 16);
        const bool words = std::string(c.cpu) == "PIC16";
        for (size_t i = frames; i < blocks.size(); ++i)
            for (size_t k = 0; k < blocks[i].data.size(); ++k) {
                const uint64_t at = (words ? 2 * uint64_t(blocks[i].address) : blocks[i].address) + k;
                const uint8_t byte = blocks[i].data[k];
                if (at > limit) {
                    EXPECT_TRUE(byte == 0xFF || (words && byte == 0x3F)) << "byte " << at << " sent: " << int(byte);
                }
            }
        // srec_info: the lowest device address above the limit.
        const auto first = LowestDataAddress(Quote(tp.dir.File(file)) + (motorola ? " -motorola" : " -intel") +
                                             c.toDevice + " -crop " + std::to_string(limit + 1) + " 0x100000000");
        ASSERT_TRUE(first.has_value());
        char text[20];
        std::snprintf(text, sizeof text, "%06llX", static_cast<unsigned long long>(*first));
        const std::string line = std::string(kLogBeyondLimit) + c.limit + kLogBeyondLimitFirst + text +
                                 kLogBeyondLimitEnd + kLogHexFile + file;
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
    }
}

// The preparation sends nothing; the set-up it made is applied when the
// image is sent, whatever ran in between.
TEST_F(Prep, PreparedImageIsSentWithItsOwnSetUp)
{
    HexFile("kb.hex", 0x400, RandomBytes(100, 13));
    const auto image = PrepareImage(p, p.image.work, 0, "21", "002", "PIC18", "kb.hex", "0400", "7FFF", "", "", "KB1");
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(recorder.Frames().empty());
    // What an erase or a parameter read between the two may leave behind.
    p.bus.FrameDestination = 0x55;
    p.Transfer.BlockSize = 64;
    p.Transfer.PacketSize = 256;
    p.image.work.cpuIndex = cpuLPC2387;
    p.Transfer.TransferStart = 0;
    p.Transfer.TransferEnd = 0;
    p.Transfer.TransferLength = 0;

    ASSERT_TRUE(SendPreparedImage(p, p.image.work, *image));
    EXPECT_EQ(p.bus.FrameDestination, 0x21);
    EXPECT_EQ(p.Transfer.BlockSize, 8);
    EXPECT_EQ(p.Transfer.PacketSize, 64);
    EXPECT_EQ(p.Transfer.TransferBlocks, 13);
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].destination, 0x21);
    EXPECT_EQ(blocks[0].address, 0x400u);
    EXPECT_EQ(std::string(blocks[0].data.begin(), blocks[0].data.end()) +
                  std::string(blocks[1].data.begin(), blocks[1].data.begin() + 36),
              RandomBytes(100, 13));
}

TEST_F(Prep, TransferSetUpPerProcessor)
{
    struct Case {
        const char* cpu;
        int block, packet;
        uint32_t length;
    } cases[] = {
        {"PIC16", 8, 64, 0x7FFF},       {"PIC18", 8, 64, 0x7FFF},       {"PIC18LF2420", 32, 64, 0x7FFF},
        {"PIC18F65J10", 64, 64, 0x7FFF}, {"STR711", 8, 64, 0xC4000},     {"NAND128W3A", 8, 64, 0x7FFFFF},
        {"S25FL0XX", 8, 64, 0x7FFFFF},   {"LPC2387", 64, 256, 0x7FFFF},  {"STM32", 8, 64, 0xC4000},
        {"LPC1768", 64, 256, 0x7FFFF},
    };
    HexFile("fw.hex", 0x100, RandomBytes(0x40, 10));
    for (const auto& c : cases) {
        ASSERT_TRUE(Send(0, c.cpu, "fw.hex", "0", "3FFF")) << c.cpu;
        EXPECT_EQ(p.Transfer.BlockSize, c.block) << c.cpu;
        EXPECT_EQ(p.Transfer.PacketSize, c.packet) << c.cpu;
        EXPECT_EQ(p.Transfer.TransferLength, c.length) << c.cpu;
        EXPECT_EQ(p.Transfer.TransferEnd, 0x3FFFu) << c.cpu;
        EXPECT_EQ(p.image.work.cpuIndex, FindProcessorIndex(c.cpu));
        EXPECT_EQ(p.image.work.kind, 0);
    }
}

TEST_F(Prep, BusAddressThatIsNotOneHexByteIsRefused)
{
    HexFile("kb.hex", 0x400, RandomBytes(16, 11));
    EXPECT_FALSE(
        PrepareAndSendImage(p, p.image.work, 0, "1G", "002", "PIC18", "kb.hex", "0400", "7FFF", "", "", "KB1"));
    EXPECT_EQ(Log().back(), std::string(kLogBadBusAddress) + "1G");
    EXPECT_TRUE(recorder.Frames().empty());
}

} // namespace
} // namespace nv::test
