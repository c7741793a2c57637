// The walks of the block programmer and the direct S-record transfer on a
// port that acknowledges every frame at once: which rows go out, in which
// blocks, at which addresses, and how a failed block ends the transfer.
#include "TransferSupport.h"

#include "BusTexts.h"
#include "Processors.h"
#include "Transfer.h"

#include <gtest/gtest.h>

namespace nv::test {
namespace {

class Walk : public ::testing::Test {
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
        p.bus.FrameDestination = 0x21;
    }

    // A pre-filled image of `cpu` and `kind` with the processor's sizes.
    void Image(int cpu, int kind, uint32_t start, uint32_t end, uint32_t length)
    {
        p.image.work.cpuIndex = cpu;
        p.image.work.kind = kind;
        p.Transfer.BlockSize = CpuBlockSize[size_t(cpu)];
        p.Transfer.PacketSize = CpuPacketSize[size_t(cpu)];
        FillImageBuffer(p.image.work, CpuImageLimit[size_t(cpu)]);
        if (kind == 1)
            std::fill_n(p.image.work.data, 0x100000, uint8_t(0xFF));
        p.Transfer.TransferStart = start;
        p.Transfer.TransferEnd = end;
        p.Transfer.TransferLength = length;
    }
    void Put(uint32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            p.image.work.data[address++] = b;
    }
    void PutRow(uint32_t address, int size, uint8_t value)
    {
        std::fill_n(p.image.work.data + address, size, value);
    }
    // (address, length) of every block sent.
    std::vector<std::pair<uint32_t, size_t>> Shape()
    {
        std::vector<std::pair<uint32_t, size_t>> out;
        for (const auto& b : recorder.Blocks())
            out.emplace_back(b.address, b.data.size());
        return out;
    }
    using Shapes = std::vector<std::pair<uint32_t, size_t>>;
};

TEST_F(Walk, BlankCodeImageSendsNothingAndSucceeds)
{
    Image(cpuPIC18, 0, 0x400, 0x7FFF, 0x7FFF);
    EXPECT_TRUE(UploadImage(p, p.image.work));
    EXPECT_TRUE(recorder.Frames().empty());
    EXPECT_EQ(p.Transfer.TransferBlocks, 0);
    EXPECT_TRUE(p.Transfer.Ok());
}

TEST_F(Walk, Pic16WordsAreTestedAgainstTheBlankWordAndAddressesAreHalved)
{
    Image(cpuPIC16, 0, 0x0000, 0x1E03, 0x7FFF);
    Put(0x100, {0xFF, 0xFF}); // a word of 0xFF 0xFF is data, only 0xFF 0x3F is blank
    ASSERT_TRUE(UploadImage(p, p.image.work));
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    const auto f = recorder.Frames()[0];
    EXPECT_EQ(f[5], 0x00);
    EXPECT_EQ(f[6], 0x00);
    EXPECT_EQ(f[7], 0x80);
    EXPECT_EQ(blocks[0].data, (bus::Bytes{0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F}));
    EXPECT_EQ(p.Transfer.TransferBlocks, 1);
}

TEST_F(Walk, WordRowPastTheEndIsFilledWithReversedBlankWords)
{
    Image(cpuPIC16, 0, 0x0000, 0x0002, 0x7FFF); // E = 4: pairs at 0, 2, 4 are in range
    Put(0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(UploadImage(p, p.image.work));
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].data, (bus::Bytes{1, 2, 3, 4, 5, 6, 0x3F, 0xFF}));
}

// The worker sends the image it is given, read with that image's processor
// and kind, never the program's own.
TEST_F(Walk, TheTransferSendsTheImageItIsGiven)
{
    Image(cpuPIC18, 0, 0x0000, 0x1E03, 0x7FFF);
    Put(0x500, {0x12}); // the program's image: a PIC18 row at 0x500
    ImageMemory memory;
    ImageWork own{memory.data(), 0, cpuPIC16};
    FillImageBuffer(own, CpuImageLimit[cpuPIC16]);
    own.data[0x100] = 1;
    own.data[0x101] = 2;
    p.Transfer.BlockSize = CpuBlockSize[cpuPIC16];
    p.Transfer.PacketSize = CpuPacketSize[cpuPIC16];

    ASSERT_TRUE(UploadImage(p, own));
    // A word processor's halved address, its blank words after the data.
    EXPECT_EQ(Shape(), (Shapes{{0x80, 8}}));
    ASSERT_EQ(recorder.Blocks().size(), 1u);
    EXPECT_EQ(recorder.Blocks()[0].data, (bus::Bytes{1, 2, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F}));
}

TEST_F(Walk, HighAddressByteOnlyForProcessorsThatUseIt)
{
    struct Case {
        int cpu;
        uint32_t start, end, at;
        uint32_t frameAddress;
    } cases[] = {
        {cpuPIC18, 0x400, 0x7FFF, 0x7F00, 0x007F00},
        {cpuSTR711, 0x4000, 0xC4000, 0x12340, 0x012340},
        {cpuSTM32, 0x0000, 0xC4000, 0x20008, 0x020008},
    };
    for (const auto& c : cases) {
        recorder.Clear();
        Image(c.cpu, 0, c.start, c.end, CpuImageLimit[size_t(c.cpu)]);
        Put(c.at, {0x12});
        ASSERT_TRUE(UploadImage(p, p.image.work)) << CpuTypeName[size_t(c.cpu)];
        EXPECT_EQ(Shape(), (Shapes{{c.frameAddress, 8}})) << CpuTypeName[size_t(c.cpu)];
    }
}

TEST_F(Walk, BlankRowEndsABlockAndIsPassedOverAlone)
{
    Image(cpuPIC18, 0, 0x400, 0x7FFF, 0x7FFF);
    const uint32_t P = 0x1000;
    PutRow(P, 24, 0x11);          // rows 0 to 2
    PutRow(P + 32, 64, 0x22);     // rows 4 to 11
    ASSERT_TRUE(UploadImage(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{P, 24}, {P + 32, 64}}));
    EXPECT_EQ(p.Transfer.TransferBlocks, 11);
    EXPECT_EQ(p.Transfer.TransferProgress.load(), 11);
}

TEST_F(Walk, FlatPageWithOneByteGoesAsFourPackets)
{
    Image(cpuNAND128W3A, 1, 0x10000, 0x7FFFFF, 0x10300);
    p.image.work.data[0x10105] = 0x00; // one byte in the second page; pages 1 and 3 blank
    ASSERT_TRUE(UploadImage(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{0x10100, 64}, {0x10140, 64}, {0x10180, 64}, {0x101C0, 64}}));
    EXPECT_EQ(p.Transfer.TransferBlocks, 32);
}

TEST_F(Walk, FlatImageDataInAShortLastRowIsSent)
{
    // The image ends 3 bytes into a packet: the last packet still goes out.
    Image(cpuS25FL0XX, 1, 0, 0x7FFFFF, 0x43);
    PutRow(0, 0x43, 0x5A);
    ASSERT_TRUE(UploadImage(p, p.image.work));
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(Shape(), (Shapes{{0, 64}, {64, 64}}));
    EXPECT_EQ(blocks[1].data[2], 0x5A);
    EXPECT_EQ(blocks[1].data[3], 0xFF); // beyond the image's end: filler
}

TEST_F(Walk, FlatImageAtAnUnalignedStartIsSent)
{
    Image(cpuNAND128W3A, 1, 0x10, 0x7FFFFF, 0x20);
    PutRow(0x10, 0x10, 0x77);
    ASSERT_TRUE(UploadImage(p, p.image.work));
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(Shape(), (Shapes{{0x10, 64}}));
    EXPECT_EQ(blocks[0].data[0], 0x77);
}

TEST_F(Walk, LpcWindowGoesAsFiveRowFrames)
{
    Image(cpuLPC2387, 0, 0x3000, 0x7DFFF, 0x7FFFF);
    p.image.work.data[0x4000 + 3 * 64 + 10] = 0x42; // fourth row of the window at 0x4000
    ASSERT_TRUE(UploadImage(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{0x4000, 64}, {0x4040, 64}, {0x4080, 64}, {0x40C0, 64}, {0x4100, 64}}));
    EXPECT_EQ(recorder.Blocks()[3].data[10], 0x42);
    EXPECT_EQ(p.Transfer.TransferBlocks, 5);
}

TEST_F(Walk, WalkEndsWhenTheNextRowWouldPassTheLimit)
{
    Image(cpuPIC18, 0, 0x400, 0x7FFF, 0x7FFF);
    PutRow(0x7FF0, 16, 0x33);
    ASSERT_TRUE(UploadImage(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{0x7FF0, 16}}));
}

TEST_F(Walk, WordCodeAddressBeyondTheFrameIsRefused)
{
    // A NAND code image with data above word address 0xFFFF: its frame has no
    // high address byte, so the block would land at the wrong place.
    Image(cpuNAND128W3A, 0, 0, 0x3FFFFF, 0x7FFFFF);
    Put(0x100, {0x01});
    Put(0x20000, {0x02});
    EXPECT_FALSE(UploadImage(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{0x80, 8}}));
    const auto log = LogTextsOf(p);
    EXPECT_EQ(CountLines(log, std::string(kLogBlockAddressRange) + "010000"), 1);
}

TEST_F(Walk, FailedBlockStopsTheWalk)
{
    struct Case {
        const char* what;
        std::function<bus::Bytes(int)> answer;
        int sends;
        const char* line;
    } cases[] = {
        {"nack at block 3", [](int n) { return LoopbackPort::Ack(n == 3 ? bus::NACK_CODE : bus::ACK_CODE); }, 3,
         bus::kLogNackReceived},
        {"foreign code at block 2", [](int n) { return LoopbackPort::Ack(n == 2 ? 0x77 : bus::ACK_CODE); }, 2,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.Clear();
        const size_t mark = LogTextsOf(p).size();
        Image(cpuPIC18, 0, 0x400, 0x7FFF, 0x7FFF);
        PutRow(0x1000, 64 * 5, 0x44); // five full blocks
        port.answer = c.answer;
        port.ResetCount();
        EXPECT_FALSE(UploadImage(p, p.image.work));
        port.answer = nullptr;
        EXPECT_FALSE(p.Transfer.Ok());
        EXPECT_TRUE(p.Transfer.Done());
        EXPECT_EQ(int(recorder.Frames().size()), c.sends);
        EXPECT_EQ(p.Transfer.TransferProgress.load(), (c.sends - 1) * 8);
        EXPECT_EQ(p.Transfer.TransferBlocks, 40);
        auto log = LogTextsOf(p);
        log.erase(log.begin(), log.begin() + long(mark));
        if (c.line) {
            EXPECT_EQ(CountLines(log, c.line), 1);
        }
        EXPECT_EQ(CountPrefix(log, bus::kLogErrorSent), 1);
        EXPECT_EQ(p.view.ProgressPosition(), 0);
    }
}

TEST_F(Walk, TimeEstimatePerTransfer)
{
    struct Case {
        int cpu;
        bool newFamily;
        const char* target;
        bool hidden;
        int64_t added;
    } cases[] = {
        {cpuPIC18, false, "CP041000ENG000000", false, 200000},
        {cpuPIC18, true, "CP041000ENG000000", false, 125000}, // subtype 0x10: factor 240
        {cpuPIC18, true, "CP040F00ENG000000", false, 200000},
        {cpuSTM32, false, "", false, 3 * 8},                 // STM32: the bytes of its rows
        {cpuPIC18, false, "", true, 0},                      // a hidden update adds nothing
    };
    for (const auto& c : cases) {
        Image(c.cpu, 0, c.cpu == cpuSTM32 ? 0 : 0x400, 0x7FFF, CpuImageLimit[size_t(c.cpu)]);
        PutRow(0x1000, 24, 0x01);
        p.panel.NewCpFamily = c.newFamily;
        p.panel.devices[kCP].targetSV = c.target;
        p.session.HiddenUpdate = c.hidden;
        p.settings.UploadTimeEstimate = 1000;
        ASSERT_TRUE(UploadImage(p, p.image.work));
        EXPECT_EQ(p.settings.UploadTimeEstimate, 1000 + c.added) << CpuTypeName[size_t(c.cpu)] << " " << c.target;
    }
}

TEST_F(Walk, ProgressBarSizedByTheCountAndResetAfter)
{
    Image(cpuPIC18, 0, 0x400, 0x7FFF, 0x7FFF);
    PutRow(0x2000, 0x400, 0x10);
    ASSERT_TRUE(UploadImage(p, p.image.work));
    EXPECT_EQ(p.view.ProgressMax(), 128);
    EXPECT_EQ(p.view.ProgressPosition(), 0);
    EXPECT_EQ(p.Transfer.TransferProgress.load(), 128);

    p.session.HiddenUpdate = true;
    p.view.SetProgress(0, 7);
    ASSERT_TRUE(UploadImage(p, p.image.work));
    EXPECT_EQ(p.view.ProgressMax(), 7);
}

// ---------------------------------------------------------------- direct transfer

class Direct : public Walk {
protected:
    void Fujitsu(uint32_t sa, uint32_t length)
    {
        Image(cpuFUJITSU, 0, sa, CpuImageLimit[cpuFUJITSU], length);
    }
};

TEST_F(Direct, BlankImageSendsNothing)
{
    Fujitsu(0xFC0000, 0x40000);
    EXPECT_TRUE(RunDirectUpload(p, p.image.work));
    EXPECT_TRUE(recorder.Frames().empty());
    EXPECT_EQ(p.Transfer.TransferBlocks, 0);
}

TEST_F(Direct, FullDeviceAddressAndBlocksOfConsecutiveRows)
{
    Fujitsu(0xFC0000, 0x40000);
    PutRow(0x10, 8, 0x01);          // one row at offset 0x10
    PutRow(0x1000, 80, 0x02);       // rows 0 to 9 from 0x1000
    ASSERT_TRUE(RunDirectUpload(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{0xFC0010, 8}, {0xFC1000, 64}, {0xFC1040, 16}}));
    EXPECT_EQ(p.Transfer.TransferBlocks, 11);
}

TEST_F(Direct, LastRowOfTheImageIsSent)
{
    Fujitsu(0xFC0000, 0x40000);
    Put(0x3FFF8, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(RunDirectUpload(p, p.image.work));
    const auto blocks = recorder.Blocks();
    ASSERT_EQ(Shape(), (Shapes{{0xFFFFF8, 8}}));
    EXPECT_EQ(blocks[0].data, (bus::Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Direct, RowReachingPastTheLengthIsCutWithoutFiller)
{
    Fujitsu(0xFC0000, 0x14);
    PutRow(0x08, 16, 0x09); // the second row's bytes 0x10 to 0x13 lie below the length
    ASSERT_TRUE(RunDirectUpload(p, p.image.work));
    EXPECT_EQ(Shape(), (Shapes{{0xFC0008, 12}}));
}

TEST_F(Direct, BlockPastTheTopDeviceAddressIsRefused)
{
    Fujitsu(0xFD0000, 0x40000);
    Put(0x30000, {0x01}); // device address 0x1000000
    EXPECT_FALSE(RunDirectUpload(p, p.image.work));
    EXPECT_TRUE(recorder.Frames().empty());
    EXPECT_EQ(CountPrefix(LogTextsOf(p), kLogBlockAddressRange), 1);
}

TEST(TransferControlBlock, ResultIsReadOnlyAfterDone)
{
    TransferControl t;
    t.Reset();
    EXPECT_FALSE(t.Done());
    EXPECT_FALSE(t.Ok());
    std::thread worker([&] { t.Finish(true); });
    while (!t.Done()) {
    }
    EXPECT_TRUE(t.Ok());
    worker.join();
    t.Reset();
    EXPECT_FALSE(t.Ok());
}

} // namespace
} // namespace nv::test
