// Firmware files made by srec_cat, prepared and programmed into the panel
// simulator over a pseudo-terminal through the serial-port component: the
// simulator's flash must equal the file's data (srec_cat's own reading of
// the file is the oracle), with the pre-fill and placement of the image, and
// the frames must carry the processor's block and packet sizes and
// addresses. Then faults during a transfer.
#include "TransferSupport.h"

#include "../images/Tools.h"
#include "BusTexts.h"
#include "ImagePrep.h"
#include "LateDeviceNode.h"
#include "Processors.h"
#include "Transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace nv::test {
namespace {

constexpr uint8_t kDevice = 0x21;

std::string HexNumber(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

struct Chunk {
    uint32_t address; // in the file
    uint32_t length;
};

// Writes random chunks into a firmware file with srec_cat (Intel HEX, or
// Motorola S-records).
void MakeFirmwareFile(const TempDir& dir, const std::string& name, const std::vector<Chunk>& chunks, bool motorola,
                      unsigned seed)
{
    std::string command = "srec_cat";
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string bin = dir.File("chunk" + std::to_string(i) + ".bin");
        WriteBytes(bin, RandomBytes(chunks[i].length, seed + unsigned(i)));
        command += " " + Quote(bin) + " -binary -offset " + HexNumber(chunks[i].address);
    }
    command += " -o " + Quote(dir.File(name)) + (motorola ? " -motorola" : " -intel");
    // The S-record reader takes CR LF between records, as the Windows tools write them.
    if (motorola)
        command += " -line-termination=crlf";
    RunTool(command);
}

// srec_cat's reading of the file as bytes of [base, top): the data, and which
// bytes the file holds (two fills that differ only where it holds none).
struct Oracle {
    std::string data;
    std::vector<bool> held;
};
Oracle ReadWithSrecCat(const TempDir& dir, const std::string& name, bool motorola, int64_t offset, uint64_t base,
                       uint64_t top)
{
    Oracle o;
    std::string bytes[2];
    const char* fills[2] = {"0xFF", "0x00"};
    for (int k = 0; k < 2; ++k) {
        const std::string out = dir.File(std::string("oracle") + char('0' + k) + ".bin");
        std::string command = "srec_cat " + Quote(dir.File(name)) + (motorola ? " -motorola" : " -intel");
        if (offset != 0)
            command += std::string(" -offset ") + (offset < 0 ? "-" : "") + HexNumber(uint64_t(std::llabs(offset)));
        command += " -fill " + std::string(fills[k]) + " " + HexNumber(base) + " " + HexNumber(top) +
                   " -crop " + HexNumber(base) + " " + HexNumber(top) + " -offset -" + HexNumber(base) +
                   " -o " + Quote(out) + " -binary";
        RunTool(command);
        bytes[k] = ReadBytes(out);
        EXPECT_EQ(bytes[k].size(), top - base);
    }
    o.data = bytes[0];
    o.held.resize(o.data.size());
    for (size_t i = 0; i < o.data.size(); ++i)
        o.held[i] = i < bytes[1].size() && bytes[0][i] == bytes[1][i];
    return o;
}

struct CpuCase {
    const char* cpu;
    const char* sa;
    const char* ea;
    std::vector<Chunk> chunks;
    int64_t fileOffset = 0; // file address + offset = image address
    int unit = 1;           // bytes per device address unit
    uint32_t flash = 0x100000;
};

void PrintTo(const CpuCase& c, std::ostream* os)
{
    *os << c.cpu;
}

std::vector<CpuCase> AllProcessors()
{
    return {
        {"PIC16", "0000", "1E03", {{0x0000, 0x123}, {0x1000, 0x300}, {0x3C00, 0x8}}, 0, 2, 0x8000},
        {"PIC18", "0400", "7FFF", {{0x400, 0x1000}, {0x6001, 0x233}, {0x7FF8, 8}}, 0, 1, 0x8000},
        {"FUJITSU", "FC0000", "FFFFFF", {{0xFC0000, 0x800}, {0xFD2345, 0x111}, {0xFFFF00, 0x100}}, 0, 1, 0x1000000},
        {"PIC18LF2420", "0400", "7FFF", {{0x400, 0x800}, {0x5010, 0x100}}, 0, 1, 0x8000},
        {"PIC18F65J10", "0400", "7FFF", {{0x400, 0x800}, {0x7F00, 0x100}}, 0, 1, 0x8000},
        {"STR711", "4000", "C4000", {{0x4000, 0x1000}, {0x12340, 0x500}, {0xC3F00, 0x100}}, 0, 1, 0x100000},
        {"NAND128W3A", "0000", "3FFF", {{0x0, 0x400}, {0x7000, 0x1000}}, 0, 2, 0x10000},
        {"S25FL0XX", "0000", "3FFF", {{0x100, 0x200}, {0x4000, 0x800}}, 0, 2, 0x10000},
        {"LPC2387", "3000", "7DFFF", {{0x3000, 0x1000}, {0x40010, 0x77}, {0x7DF00, 0x100}}, 0, 1, 0x80000},
        {"STM32", "0000", "C4000", {{0x08000000, 0x1000}, {0x08010000, 0x300}}, -0x08000000, 1, 0x100000},
        {"LPC1768", "3000", "7FFFF", {{0x3000, 0x800}, {0x7FF00, 0x100}}, 0, 1, 0x80000},
    };
}

std::string Scenario(const CpuCase& c)
{
    char flash[16];
    std::snprintf(flash, sizeof flash, "%X", unsigned(c.flash));
    return std::string("panel-type 0\n"
                       "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00\n"
                       "device 21 abbr=ZE version=010000 lang=ENG defaults=000000 hw=01.00 mode=bootload erased=yes") +
           " unit=" + std::to_string(c.unit) + " flash=" + flash + "\n";
}

class ProgramEveryProcessor : public SimTransfer, public ::testing::WithParamInterface<CpuCase> {};

TEST_P(ProgramEveryProcessor, FlashEqualsTheFileAndFramesFollowTheProcessor)
{
    const CpuCase& c = GetParam();
    const int cpu = FindProcessorIndex(c.cpu);
    ASSERT_GE(cpu, 0);
    const bool motorola = cpu == cpuFUJITSU;
    const bool word = IsWordProcessor(cpu);
    const bool window = IsWindowProcessor(cpu);
    const int blockSize = CpuBlockSize[size_t(cpu)];
    const int packetSize = CpuPacketSize[size_t(cpu)];
    const uint32_t sa = *ParseHexAddress(c.sa);

    Start(Scenario(c));
    EraseFlash(kDevice);
    const std::string file = motorola ? "fw.mhx" : "fw.hex";
    MakeFirmwareFile(tp.dir, file, c.chunks, motorola, 1000u + unsigned(cpu));

    ASSERT_TRUE(
        PrepareAndSendImage(p, p.image.work, 0, "21", "001", c.cpu, file, c.sa, c.ea, "ZE010000", "ZE010100", "ZE1"))
        << ::testing::PrintToString(LogTextsOf(p));
    EXPECT_TRUE(p.Transfer.Ok());
    if (motorola) { // the file holds data in the image's last block
        EXPECT_EQ(CountPrefix(LogTextsOf(p), kLogTailNotSent), 1);
    }

    // ---- the oracle: what the device must hold, by device byte address
    const uint64_t base = motorola ? sa : 0;
    // FUJITSU: up to the image limit; its last block is never sent.
    const uint64_t top = motorola ? uint64_t(sa) + 0x3FFF8 : c.flash;
    const Oracle o = ReadWithSrecCat(tp.dir, file, motorola, c.fileOffset, base, top);
    ASSERT_EQ(o.data.size(), top - base);
    // The image: the file's bytes, the processor's pre-fill elsewhere.
    std::string image = o.data;
    for (size_t i = 0; i < image.size(); ++i)
        if (!o.held[i])
            image[i] = char(word && (i % 2) ? 0x3F : 0xFF);
    // Rows go out when they hold data; the rest of the flash stays blank.
    const uint64_t first = motorola ? 0 : (word ? 2ull * sa : sa);
    std::string expected(image.size(), char(0xFF));
    for (uint64_t row = first; row < image.size(); row += uint64_t(blockSize)) {
        bool data = false;
        for (uint64_t a = row; a < row + uint64_t(blockSize) && a < image.size(); a += word ? 2 : 1)
            data = data || uint8_t(image[a]) != 0xFF || (word && uint8_t(image[a + 1]) != 0x3F);
        if (data)
            expected.replace(row, size_t(blockSize), image, row, size_t(blockSize));
    }
    const bus::Bytes flash = Flash(kDevice);
    // Nothing past what is sent (for FUJITSU: the image's last block).
    for (size_t a = base + expected.size(); a < flash.size(); ++a)
        if (flash[a] != 0xFF) {
            ADD_FAILURE() << "written past the transfer at " << HexNumber(a);
            break;
        }
    size_t mismatches = 0, firstMismatch = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint8_t got = base + i < flash.size() ? flash[base + i] : 0xFF;
        if (got != uint8_t(expected[i]) && mismatches++ == 0)
            firstMismatch = i;
    }
    EXPECT_EQ(mismatches, 0u) << "first at device address " << HexNumber(base + firstMismatch);
    // Every byte of the file is in the flash at its own address.
    for (size_t i = 0; i < o.data.size(); ++i)
        if (o.held[i] && (base + i >= flash.size() || flash[base + i] != uint8_t(o.data[i]))) {
            ADD_FAILURE() << "file byte at " << HexNumber(base + i) << " not programmed";
            break;
        }

    // ---- the frames
    auto blocks = recorder.Blocks();
    ASSERT_FALSE(blocks.empty());
    const size_t handedToThePort = blocks.size();
    // A resend (after a late ACK on a loaded machine) repeats the frame before.
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const SentBlock& a, const SentBlock& b) {
                                 return a.address == b.address && a.data == b.data;
                             }),
                 blocks.end());
    // What the program guarantees: every block it counts as done was
    // acknowledged, so the device took it at least once; and the device took
    // nothing the program did not send. (A resend, or a write that timed out
    // after its bytes went out, may make the device take a block twice.)
    EXPECT_GE(BlocksWritten(), int(blocks.size()));
    EXPECT_LE(BlocksWritten(), int(handedToThePort));
    int rows = 0;
    bool fullPacket = false;
    for (const auto& b : blocks) {
        EXPECT_EQ(b.destination, kDevice);
        if (window) {
            EXPECT_EQ(int(b.data.size()), blockSize);
        } else {
            EXPECT_LE(int(b.data.size()), packetSize);
            EXPECT_EQ(b.data.size() % size_t(blockSize), 0u);
        }
        fullPacket = fullPacket || int(b.data.size()) == packetSize;
        rows += int(b.data.size()) / blockSize;
        const uint64_t byteAddress = uint64_t(b.address) * uint64_t(c.unit);
        EXPECT_EQ((byteAddress - (motorola ? sa : first)) % uint64_t(blockSize), 0u) << HexNumber(b.address);
        if (word || (cpu <= cpuPIC18F65J10 && cpu != cpuFUJITSU)) {
            EXPECT_LE(b.address, 0xFFFFu) << "no high address byte for " << c.cpu;
        }
    }
    EXPECT_TRUE(window || fullPacket) << "no block of a whole packet";
    EXPECT_EQ(rows, p.Transfer.TransferBlocks);
}

INSTANTIATE_TEST_SUITE_P(Processors, ProgramEveryProcessor, ::testing::ValuesIn(AllProcessors()),
                         [](const auto& info) { return std::string(info.param.cpu); });

// ---------------------------------------------------------------- flat data images

TEST_F(SimTransfer, FlatImageIsMovedToItsStartAddress)
{
    Start("panel-type 0\n"
          "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00\n"
          "device 21 abbr=LF version=010000 lang=ENG defaults=000000 hw=01.00 mode=bootload erased=yes "
          "flash=100000\n");
    MakeFirmwareFile(tp.dir, "lf.hex", {{0x0, 0x1234}, {0x2000, 0x40}}, false, 77);
    const Oracle o = ReadWithSrecCat(tp.dir, "lf.hex", false, 0, 0, 0x2040);
    ASSERT_TRUE(
        PrepareAndSendImage(p, p.image.work, 1, "21", "003", "S25FL0XX", "lf.hex", "10000", "7FFFF", "", "", "LF"));
    EXPECT_EQ(p.Transfer.TransferLength, 0x12040u);
    EXPECT_EQ(p.image.work.lastAddress, 0x1203Fu);
    const bus::Bytes flash = Flash(kDevice);
    ASSERT_GE(flash.size(), 0x12040u);
    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(flash[a], 0xFF) << HexNumber(a);
    for (uint32_t i = 0; i < 0x2040; ++i)
        ASSERT_EQ(flash[0x10000 + i], o.held[i] ? uint8_t(o.data[i]) : 0xFF) << HexNumber(0x10000 + i);
    // Flat images carry the high address byte.
    bool high = false;
    for (const auto& b : recorder.Blocks())
        high = high || (b.address >> 16) == 1;
    EXPECT_TRUE(high);
}

// ---------------------------------------------------------------- progress

TEST_F(SimTransfer, ProgressMovesOnTheMainThreadOnly)
{
    Start("panel-type 0\n"
          "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00\n"
          "device 21 abbr=ZE version=010000 lang=ENG defaults=000000 hw=01.00 mode=bootload erased=yes "
          "flash=8000\n");
    MakeFirmwareFile(tp.dir, "fw.hex", {{0x400, 0x3000}}, false, 12);
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> positions;
    bool otherThread = false;
    p.view.onChange = [&](const Change& c) {
        otherThread = otherThread || std::this_thread::get_id() != mainThread;
        // The transfer's bar (the converter before it shows its own).
        if (c.kind == Change::Progress && p.view.ProgressMax() == 0x3000 / 8)
            positions.push_back(p.view.ProgressPosition());
    };
    ASSERT_TRUE(PrepareAndSendImage(p, p.image.work, 0, "21", "001", "PIC18", "fw.hex", "0400", "7FFF", "", "", "ZE1"));
    p.view.onChange = nullptr;
    EXPECT_FALSE(otherThread) << "the worker touched the window state";
    EXPECT_EQ(p.view.ProgressMax(), 0x3000 / 8);
    // From 0 up to the rows sent, never backwards, with steps in between, and 0 again at the end.
    ASSERT_GE(positions.size(), 4u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 0);
    int last = 0, between = 0;
    for (size_t i = 1; i + 1 < positions.size(); ++i) {
        EXPECT_GE(positions[i], last);
        EXPECT_LE(positions[i], 0x3000 / 8);
        between += positions[i] > 0 && positions[i] < 0x3000 / 8;
        last = positions[i];
    }
    EXPECT_GT(between, 0);
}

// ---------------------------------------------------------------- faults

// The port's device node is gone for the first 5 s of clock time, as while
// the USB adapter restarts: the first block waits out two attempts, the
// transfer goes on, and the device holds the file (srec_cat's reading).
TEST_F(SimTransfer, PortGoneForFiveSecondsAtTheStartIsRiddenOut)
{
    Start("panel-type 0\n"
          "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00\n"
          "device 21 abbr=ZE version=010000 lang=ENG defaults=000000 hw=01.00 mode=bootload erased=yes "
          "flash=8000\n");
    EraseFlash(kDevice);
    MakeFirmwareFile(tp.dir, "fw.hex", {{0x400, 0x400}, {0x5000, 0x123}}, false, 21);
    comm->SetPortOpen(false);
    const std::string node = tp.dir.File("ttyNV");
    ASSERT_TRUE(ports->Register(kSimComPort, node));
    bool ok = false;
    {
        LateDeviceNode device(p.clock, server->SlavePath(), node, 5000);
        ok = PrepareAndSendImage(p, p.image.work, 0, "21", "001", "PIC18", "fw.hex", "0400", "7FFF", "", "", "ZE1");
    }
    EXPECT_TRUE(ok);
    EXPECT_TRUE(p.Transfer.Ok());
    const auto log = LogTextsOf(p);
    EXPECT_EQ(CountLines(log, bus::kLogPortNotOpen), 2);
    EXPECT_EQ(CountPrefix(log, bus::kLogResponseTimeout), 2);
    EXPECT_EQ(CountPrefix(log, bus::kLogErrorSent), 0);
    const Oracle o = ReadWithSrecCat(tp.dir, "fw.hex", false, 0, 0, 0x8000);
    const bus::Bytes flash = Flash(kDevice);
    ASSERT_EQ(flash.size(), 0x8000u);
    for (size_t a = 0; a < flash.size(); ++a)
        ASSERT_EQ(flash[a], o.held[a] ? uint8_t(o.data[a]) : 0xFF) << HexNumber(a);
}

struct FaultCase {
    const char* name;
    const char* fault;
    bool ok;          // the transfer succeeds all the same (a fault the resend covers)
    int rowsDone;     // TransferProgress at the end
    int timeouts;     // "Response timeout: Repeat=" lines
    bool nack;        // "NACK Received."
    int written;      // blocks the device took
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.fault;
}

class TransferFaults : public SimTransfer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferFaults, EndWithTheRightOutcome)
{
    const FaultCase& c = GetParam();
    Start(std::string("panel-type 0\n"
                      "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00\n"
                      "device 21 abbr=ZE version=010000 lang=ENG defaults=000000 hw=01.00 mode=bootload erased=yes "
                      "flash=8000\n") +
          c.fault + "\n");
    MakeFirmwareFile(tp.dir, "fw.hex", {{0x400, 6 * 64}}, false, 5); // six whole blocks
    const bool ok =
        PrepareAndSendImage(p, p.image.work, 0, "21", "001", "PIC18", "fw.hex", "0400", "7FFF", "", "", "ZE1");
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(p.Transfer.Ok(), c.ok);
    EXPECT_TRUE(p.Transfer.Done());
    EXPECT_EQ(p.Transfer.TransferBlocks, 48);
    EXPECT_EQ(p.Transfer.TransferProgress.load(), c.rowsDone);
    EXPECT_EQ(BlocksWritten(), c.written);

    const auto log = LogTextsOf(p);
    EXPECT_EQ(CountPrefix(log, bus::kLogResponseTimeout), c.timeouts);
    for (int i = 1; i <= c.timeouts; ++i)
        EXPECT_EQ(CountLines(log, bus::kLogResponseTimeout + std::to_string(i)), 1);
    EXPECT_EQ(CountLines(log, bus::kLogNackReceived), c.nack ? 1 : 0);
    EXPECT_EQ(CountPrefix(log, bus::kLogErrorSent), c.ok ? 0 : 1);
    const std::string updateError = "Update error Device:001    Processor:PIC18  HexFile:fw.hex";
    EXPECT_EQ(CountLines(log, updateError), c.ok ? 0 : 1);
    if (!c.ok) {
        // The worker's lines come first, the caller's verdict last.
        EXPECT_EQ(log.back(), updateError);
        EXPECT_EQ(log[log.size() - 2].rfind(bus::kLogErrorSent, 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaults,
    ::testing::Values(FaultCase{"NoAck", "fault no-reply target=21 count=0", false, 0, 6, false, 6},
                      FaultCase{"NackAtBlock3", "fault nack target=21 at=3", false, 16, 0, true, 2},
                      FaultCase{"GarbledFromBlock4", "fault bad-checksum target=21 at=4 count=0", false, 24, 6,
                                false, 3 + 6},
                      FaultCase{"OneGarbledReply", "fault bad-checksum target=21 at=2", true, 48, 1, false, 7},
                      FaultCase{"NoiseBeforeEveryAck", "fault garble target=21 count=0", true, 48, 0, false, 6},
                      FaultCase{"PowerCutAfterBlock5", "fault power-cut target=21 at=5", false, 40, 6, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nv::test
