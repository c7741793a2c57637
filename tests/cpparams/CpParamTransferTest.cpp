// Reading and writing the CP's parameter memory against the panel simulator
// over a pseudo-terminal: the frames on the wire, the memory map with its
// hole at 0xFF0, the faults of a chunk, and the read reply parser on the
// receive buffer.
#include "CpParamSupport.h"

#include "BusTexts.h"
#include "ReplyParsers.h"

#include <gtest/gtest.h>

namespace nv::test {
namespace {

// ---------------------------------------------------------------- reading

TEST_F(CpParamSim, ReadFillsTheWholeMemoryFromTheExactFirstFrame)
{
    // A fresh panel with no faults, so every chunk is answered.
    StartPanel();
    // Zeroed so the comparison with the simulator's memory shows that every byte was actually
    // filled in.
    p.cpParams.CpParamImage.fill(0x00);
    ASSERT_TRUE(UploadCPParameters(p, true));

    const auto frames = ParamFrames();
    // 128 chunks of 32 bytes cover all 4096 bytes, with no gap at 0xFF0 as the write has.
    ASSERT_EQ(frames.size(), 128u);
    // The first frame is pinned byte for byte. The others are checked only through the command,
    // address and count that ParamFrames takes from bytes 4 to 7.
    EXPECT_EQ(frames[0].raw, (bus::Bytes{0x00, 0x01, 0xF6, 0x05, 0x0E, 0x00, 0x00, 0x20, 0x23}));
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].command, bus::CMD_EE_READ);
        EXPECT_EQ(frames[i].address, i * 32) << "frame " << i;
        EXPECT_EQ(frames[i].count, 32);
    }
    // All 4096 bytes, the panel's own 16 at 0xFF0 included.
    const auto sim = SimParams();
    EXPECT_TRUE(std::equal(sim.begin(), sim.end(), p.cpParams.CpParamImage.begin()));
    // A clean read logs only its start and its end.
    EXPECT_EQ(Log(), (std::vector<std::string>{kLogCpUploadStart, kLogCpUploadComplete}));
}

TEST_F(CpParamSim, NoReadWhenNotAskedFor)
{
    StartPanel();
    // 0x5A is a marker: with no read asked for, the image must keep it.
    p.cpParams.CpParamImage.fill(0x5A);
    // Passing false returns true with no frames sent and no log lines.
    EXPECT_TRUE(UploadCPParameters(p, false));
    EXPECT_TRUE(ParamFrames().empty());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(p.cpParams.CpParamImage[100], 0x5A);
}

TEST_F(CpParamSim, ReplyInPiecesIsAwaited)
{
    // The first four replies arrive up to their data, the rest 1000 ms later.
    StartPanel("fault split target=params part=8 ms=1000 count=4\n");
    p.cpParams.CpParamImage.fill(0x00);
    // The lower bound is a tenth below the 4000 ms that the four delays of 1000 ms add up to.
    const uint32_t took = Timed([&] { ASSERT_TRUE(UploadCPParameters(p, true)); });
    const auto sim = SimParams();
    EXPECT_TRUE(std::equal(sim.begin(), sim.end(), p.cpParams.CpParamImage.begin()));
    EXPECT_FALSE(Logged(kLogEeReadTimeout));
    EXPECT_GE(took, 4u * 1000u * 9 / 10) << "each of the four chunks waited for its second piece";
}

TEST_F(CpParamSim, UnansweredChunkStopsTheRead)
{
    // at=3 leaves the third request unanswered, so exactly three frames are sent.
    StartPanel("fault no-reply target=params at=3\n");
    EXPECT_FALSE(UploadCPParameters(p, true));
    EXPECT_EQ(ParamFrames().size(), 3u) << "nothing after the unanswered chunk";
    // A timed-out chunk ends the read. Only the start, the timeout and the failure are logged.
    EXPECT_EQ(Log(), (std::vector<std::string>{kLogCpUploadStart, kLogEeReadTimeout, kLogCpUploadFail}));
}

TEST_F(CpParamSim, WrongChecksumIsLoggedAndTheChunkTimesOut)
{
    // The parser logs a wrong checksum once and drops that reply. The chunk then times out as if
    // no reply had come.
    StartPanel("fault bad-checksum target=params at=2\n");
    EXPECT_FALSE(UploadCPParameters(p, true));
    EXPECT_EQ(LogCount("Wait_Responce_EE: Wrong Checksum"), 1);
    EXPECT_TRUE(Logged(kLogEeReadTimeout));
    EXPECT_TRUE(Logged(kLogCpUploadFail));
}

// The read reply parser on the receive buffer: one poll each.
struct ReplyCase {
    const char* name;
    bus::Bytes rx;
    // Whether that one call returns a complete reply.
    bool frame;
    size_t left;         // bytes left in the receive buffer
    // Whether the last log line reports a wrong checksum.
    bool logsChecksum;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Builds a read reply: fixed leading bytes, a length byte equal to the data size plus 5, the
// address, the count, the data and a checksum. With 4 data bytes it is 13 bytes long. XOR with
// 0x33 makes the checksum wrong.
bus::Bytes EeReply(uint8_t high, uint8_t low, const bus::Bytes& data, bool goodChecksum = true)
{
    bus::Bytes f{0x00, 0xF6, 0x01, uint8_t(data.size() + 5), 0x0F, high, low, uint8_t(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(uint8_t(bus::FrameChecksum(f) ^ (goodChecksum ? 0 : 0x33)));
    return f;
}

class ReadReplyParser : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReadReplyParser, OnePoll)
{
    TestProgram tp;
    Program& p = tp.program;
    const auto& c = GetParam();
    p.bus.AppendReceived(c.rx.data(), c.rx.size());
    bool dropped = false;
    // The parser is asked for address 0x01, 0x20 and a count of 4, the values kGood is built with.
    EXPECT_EQ(Wait_Responce_EE(p, 0x01, 0x20, 4, &dropped), c.frame);
    EXPECT_EQ(p.bus.ReceivedCopy().size(), c.left);
    // dropped must be set exactly when no reply came and the buffer shrank. The mismatch rows drop
    // one byte per poll: 13 goes to 12, 12 to 11, 14 to 13.
    EXPECT_EQ(dropped, !c.frame && c.left < c.rx.size());
    // Pumped so that log lines reach the view before they are inspected.
    p.Pump();
    const auto& lines = p.view.LogLines();
    EXPECT_EQ(!lines.empty() && lines.back().find("Wait_Responce_EE: Wrong Checksum") != std::string::npos,
              c.logsChecksum);
    if (c.frame) {
        // EEReply holds only the data bytes, without the header or the checksum.
        EXPECT_EQ(p.cpParams.EEReply, (bus::Bytes{1, 2, 3, 4}));
    }
}

// 13 bytes: 8 leading bytes, 4 data bytes and the checksum.
const bus::Bytes kGood = EeReply(0x01, 0x20, {1, 2, 3, 4});
bus::Bytes Append(bus::Bytes a, const bus::Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An incomplete reply is kept untouched while the parser waits for the rest. A mismatched address
// or count, a wrong checksum or a stray byte in front costs one byte, and only the wrong checksum
// logs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadReplyParser,
    ::testing::Values(
        ReplyCase{"whole", kGood, true, 0, false},
        ReplyCase{"wholeWithMoreBehind", Append(kGood, {0x00, 0xF6}), true, 2, false},
        ReplyCase{"upToItsData", bus::Bytes(kGood.begin(), kGood.begin() + 8), false, 8, false},
        ReplyCase{"lastByteMissing", bus::Bytes(kGood.begin(), kGood.end() - 1), false, 12, false},
        ReplyCase{"fewerThanEight", bus::Bytes(kGood.begin(), kGood.begin() + 7), false, 7, false},
        ReplyCase{"otherAddress", EeReply(0x01, 0x40, {1, 2, 3, 4}), false, 12, false},
        ReplyCase{"otherCount", EeReply(0x01, 0x20, {1, 2, 3}), false, 11, false},
        ReplyCase{"wrongChecksum", EeReply(0x01, 0x20, {1, 2, 3, 4}, false), false, 12, true},
        ReplyCase{"garbageInFront", Append({0x5A}, kGood), false, 13, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- writing

TEST_F(CpParamSim, WriteSendsTheImageAroundTheHole)
{
    StartPanel();
    const auto before = SimParams();
    const auto image = RandomParamImage(7);
    // A seeded random image, so every written byte can be compared with what the simulator ends up
    // holding.
    p.cpParams.CpParamImage = image;
    p.cpParams.CpParamsConverted = true;
    ASSERT_TRUE(DownloadCPParameters(p));

    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 128u);
    // 127 full chunks end at 127 × 32 = 0xFE0. Each frame is 9 bytes longer than its data, and
    // byte 3 holds the count plus 5.
    for (size_t i = 0; i < 127; ++i) {
        EXPECT_EQ(writes[i].address, i * 32) << "frame " << i;
        EXPECT_EQ(writes[i].count, 32) << "frame " << i;
        EXPECT_EQ(writes[i].raw.size(), 32u + 9);
        EXPECT_EQ(writes[i].raw[3], 32 + 5);
    }
    // The last chunk carries 16 bytes from 0xFE0, ending at 0xFF0, so the panel's own bytes are
    // never sent.
    EXPECT_EQ(writes[127].address, 0xFE0u);
    EXPECT_EQ(writes[127].count, 16);
    for (const auto& w : writes)
        EXPECT_LE(w.address + uint32_t(w.count), 0xFF0u) << "a write at or above 0xFF0";

    const auto after = SimParams();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0xFF0, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 0xFF0, before.end(), after.begin() + 0xFF0))
        << "the panel's own 16 bytes are never written";
    // A complete write clears the converted flag.
    EXPECT_FALSE(p.cpParams.CpParamsConverted);
}

TEST_F(CpParamSim, RefusedTenthChunkStopsTheWriteAfterNine)
{
    // at=10 refuses the tenth write request.
    StartPanel("fault nack target=params at=10\n");
    const auto before = SimParams();
    p.cpParams.CpParamImage = RandomParamImage(11);
    EXPECT_FALSE(DownloadCPParameters(p));

    EXPECT_EQ(Writes().size(), 10u) << "nine acknowledged, the tenth refused, no more";
    const auto after = SimParams();
    // Only the nine acknowledged chunks, 288 bytes, reach the memory; everything from there on is
    // unchanged.
    EXPECT_TRUE(std::equal(p.cpParams.CpParamImage.begin(), p.cpParams.CpParamImage.begin() + 9 * 32, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 9 * 32, before.end(), after.begin() + 9 * 32));
    EXPECT_TRUE(Logged(bus::kLogNackReceived));
    EXPECT_TRUE(Logged(kLogCpDownloadFail));
    EXPECT_FALSE(Logged(kLogCpDownloadComplete));
    EXPECT_EQ(CpParamsStatus(), "") << "Download is recorded only after a complete write";
    EXPECT_TRUE(tp.tamrel.calls.empty()) << "no notes for a failed write";
}

TEST_F(CpParamSim, CompleteWriteLogsTheNotesAndRecordsDownload)
{
    StartPanel();
    // The scripted library returns this note when asked about the conversion.
    tp.tamrel.ExpectNotes({"Zone names moved."});
    p.cpParams.conversion.source = MakeTamrelVersion("S10203");
    p.cpParams.conversion.target = MakeTamrelVersion("S10305");
    ASSERT_TRUE(DownloadCPParameters(p));
    // Notes are logged between the start line and the complete line, with a blank line before and
    // after.
    EXPECT_EQ(Log(), (std::vector<std::string>{" ", kLogCpDownloadStart, "Zone names moved.", kLogCpDownloadComplete,
                                               " "}));
    // The library is asked once, with the version texts of the conversion recorded in the image.
    ASSERT_EQ(tp.tamrel.calls.size(), 1u);
    EXPECT_EQ(tp.tamrel.calls[0].source, "S10203");
    EXPECT_EQ(tp.tamrel.calls[0].destination, "S10305");
    EXPECT_EQ(CpParamsStatus(), kCpParamsDownload);
}

TEST_F(CpParamSim, NotesOfOneCharacterOrLessAreNotLogged)
{
    StartPanel();
    tp.tamrel.ExpectNotes({"x"});
    ASSERT_TRUE(DownloadCPParameters(p));
    // A note of a single character is dropped; the surrounding lines stay the same.
    EXPECT_EQ(Log(), (std::vector<std::string>{" ", kLogCpDownloadStart, kLogCpDownloadComplete, " "}));
}

// With a defaults file in use the write's success is told by its caller; a
// failure is logged all the same.
TEST_F(CpParamSim, WithDefaultsOnlyAFailureIsLogged)
{
    // The fault counts every parameter write: the 131st is the second
    // write's third chunk.
    StartPanel("fault nack target=params at=131\n");
    // With defaults in use, neither the complete line nor the notes are logged after a success.
    p.description.CpDefaultsAvailable = true;
    ASSERT_TRUE(DownloadCPParameters(p)) << "first write";
    EXPECT_EQ(Log(), (std::vector<std::string>{" ", kLogCpDownloadStart, " "}));
    // The first write used 128 requests, so the 131st is the third chunk of this second write.
    EXPECT_FALSE(DownloadCPParameters(p)) << "second write, its third chunk refused";
    EXPECT_TRUE(Logged(kLogCpDownloadFail));
    EXPECT_TRUE(tp.tamrel.calls.empty());
    // A failed write with defaults records no status and asks the library for no notes.
    EXPECT_EQ(CpParamsStatus(), "");
}

} // namespace
} // namespace nv::test
