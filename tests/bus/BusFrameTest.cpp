// The wire format: golden frames, the XOR checksum, CRC-16 against python's
// binascii, and the reply parsers' rules for taking and dropping bytes.
#include "BusFrame.h"
#include "CaseNames.h"
#include "ReplyParsers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <unistd.h>

using namespace nv::bus;

namespace {

Bytes H(const char* hex)
{
    // Splits on whitespace and reads each token as hex. A token that is not hex makes std::stoul
    // throw, and a value above 0xFF is cut to its low byte.
    Bytes b;
    std::istringstream in(hex);
    std::string t;
    while (in >> t)
        b.push_back(uint8_t(std::stoul(t, nullptr, 16)));
    return b;
}

// Runs python3 and returns its stdout.
std::string Python(const std::string& code)
{
    // The system's interpreter starts fastest; any python3 on the path will do.
    const char* py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // The code goes inside double quotes on a shell command line, so it must not itself contain
    // double quotes. The oracle below uses only single quotes.
    const std::string cmd = std::string(py) + " -c \"" + code + "\"";
    FILE* f = popen(cmd.c_str(), "r");
    // A failed popen gives an empty string, as does an interpreter that prints nothing. The caller
    // treats empty output as a missing oracle.
    if (!f)
        return {};
    std::string out;
    char buf[4096];
    size_t n;
    // Reads until the end of the stream, so output longer than one buffer is kept whole.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

} // namespace

TEST(BusFrame, GoldenRequestsAreBuiltByteForByte)
{
    // Request frames are preamble 0x00, destination, source 0xF6, LEN, command, data and checksum.
    // LEN counts the command, the data and the checksum, so a bare command has LEN 02 and one data
    // byte makes it 03. The device list request differs: six bytes followed by their CRC-16, low
    // byte first.
    struct Case {
        const char* what;
        Bytes built;
        const char* expected;
    } cases[] = {
        {"module status", BuildFrame(CONNECT_MODULE_ADDRESS, CMD_MODULE_STATUS), "00 FE F6 02 44 B1"},
        {"BUS normal", BuildFrame(CONNECT_MODULE_ADDRESS, CMD_SET_BUS_MODE, {5}), "00 FE F6 03 43 05 B2"},
        {"BUS bootload", BuildFrame(CONNECT_MODULE_ADDRESS, CMD_SET_BUS_MODE, {1}), "00 FE F6 03 43 01 B6"},
        {"exit bootload", BuildFrame(CONNECT_MODULE_ADDRESS, CMD_EXIT_BOOTLOAD), "00 FE F6 02 41 B4"},
        {"CP status", BuildFrame(CP_BUS_ADDRESS, CMD_DEVICE_STATUS), "00 01 F6 02 09 03"},
        {"CP erase", BuildFrame(CP_BUS_ADDRESS, CMD_ERASE), "00 01 F6 02 0C 06"},
        {"CP end program", BuildFrame(CP_BUS_ADDRESS, CMD_END_PROGRAM), "00 01 F6 02 0D 07"},
        {"CP configuration", BuildFrame(CP_BUS_ADDRESS, CMD_READ_CONFIG), "00 01 F6 02 13 19"},
        {"enter bootload broadcast", BuildFrame(BROADCAST_ADDRESS, CMD_ENTER_BOOTLOAD), "00 00 F6 02 0B 00"},
        {"first parameter read", BuildFrame(CP_BUS_ADDRESS, CMD_EE_READ, {0x00, 0x00, 0x20}),
         "00 01 F6 05 0E 00 00 20 23"},
        {"device list", DeviceListRequest(), "04 03 00 0D 00 FF D2 B4"},
    };
    // Both sides go through HexText, so a mismatch prints two readable frames.
    for (const auto& c : cases)
        EXPECT_EQ(HexText(c.built.data(), c.built.size()), HexText(H(c.expected).data(), H(c.expected).size()))
            << c.what;
}

TEST(BusFrame, ChecksumIsFfXorEveryByte)
{
    const Bytes f = H("00 FE F6 02 44");
    // Worked: 00 ^ FE ^ F6 ^ 02 ^ 44 = 4E, and FF ^ 4E = B1, the last byte of the module status
    // frame.
    EXPECT_EQ(FrameChecksum(f), 0xB1);
    // With no bytes nothing is XORed in, leaving 0xFF.
    EXPECT_EQ(FrameChecksum(nullptr, 0), 0xFF);
    // A 64-byte program block is the longest frame: 73 bytes, LEN 0x45.
    Bytes data(67, 0xA5);
    const Bytes block = BuildFrame(0x41, CMD_PROGRAM_BLOCK, data);
    // 67 data bytes plus the command and the checksum make LEN 69 (0x45). With preamble,
    // destination, source and LEN in front, the frame is 4 + 69 = 73 bytes.
    ASSERT_EQ(block.size(), 73u);
    EXPECT_EQ(block[3], 0x45);
    // If S is the XOR of the first 72 bytes, the checksum is FF ^ S. XORing all 73 bytes gives S ^
    // FF ^ S = FF, and FF ^ FF = 00.
    EXPECT_EQ(FrameChecksum(block.data(), block.size()), 0x00) << "a frame with its checksum XORs to 0xFF^sum";
}

TEST(Crc16, WorkedValues)
{
    const Bytes req = H("04 03 00 0D 00 FF");
    // The device list request's CRC, which the golden frame stores low byte first as D2 B4.
    EXPECT_EQ(Crc16(req), 0xB4D2);
    const std::string digits = "123456789";
    // 0x31C3 is the well-known check value of CRC-16 with polynomial 0x1021 and initial value 0
    // over the ASCII digits 1 to 9.
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x31C3);
    // Empty input returns the initial value, 0.
    EXPECT_EQ(Crc16(nullptr, 0), 0x0000);
}

TEST(Crc16, TableAndValuesAgreeWithPythonBinascii)
{
    // A pseudo-random run of bytes, checked at several lengths.
    Bytes data;
    // A linear congruential sequence with a fixed seed gives the same 1000 bytes on every run.
    // Bits 16 to 23 of each state become a byte.
    uint32_t x = 12345;
    for (int i = 0; i < 1000; ++i) {
        x = x * 1103515245u + 12345u;
        data.push_back(uint8_t(x >> 16));
    }
    // These lengths must match the tuple in the python code, because the two outputs are compared
    // as text line by line.
    const size_t lengths[] = {1, 2, 17, 255, 1000};
    // Eight bytes hold " %04X" with its terminator.
    char buf[8];
    std::string hex;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    // Line 1: table entry i is the CRC of the single byte i. Line 2: the runs.
    std::string code = "import binascii; d=bytes.fromhex('" + hex +
                       "'); print(' '.join('%04X' % binascii.crc_hqx(bytes([i]), 0) for i in range(256))); "
                       "print(' '.join('%04X' % binascii.crc_hqx(d[:n], 0) for n in (1, 2, 17, 255, 1000)))";
    // binascii.crc_hqx with a start value of 0 is the same CRC. Python prints the CRCs of the 256
    // single bytes, which are the table entries, and then the CRCs of the five prefixes.
    const std::string py = Python(code);
    ASSERT_FALSE(py.empty()) << "python3 is needed as the oracle";

    std::string mine;
    for (size_t i = 0; i < 256; ++i) {
        // The first value gets no leading space, matching python's ' '.join.
        std::snprintf(buf, sizeof buf, i ? " %04X" : "%04X", Crc16Table()[i]);
        mine += buf;
    }
    mine += "\n";
    for (size_t k = 0; k < std::size(lengths); ++k) {
        std::snprintf(buf, sizeof buf, k ? " %04X" : "%04X", Crc16(data.data(), lengths[k]));
        mine += buf;
    }
    mine += "\n";
    // Python's print ends each line with a newline, so the texts match only if every value and
    // separator agree.
    EXPECT_EQ(mine, py);
}

// ---------------------------------------------------------------- ACK parser

// ---------------------------------------------------------------- receive buffer

TEST(RxBuffer, ConsumingFromTheFrontMovesNoBytes)
{
    // DropFront and TakeFront advance a start position instead of shifting the remaining bytes,
    // which the address checks below show.
    RxBuffer rx;
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rx.Append(in.data(), in.size());
    const uint8_t* start = rx.data();
    rx.DropFront(3);
    EXPECT_EQ(rx.data(), start + 3);
    Bytes taken;
    rx.TakeFront(2, taken);
    EXPECT_EQ(taken, (Bytes{4, 5}));
    EXPECT_EQ(rx.data(), start + 5);
    EXPECT_EQ(rx.ToBytes(), (Bytes{6, 7, 8, 9, 10}));
    // An append gives back the consumed space once it outweighs the rest.
    const uint8_t more = 11;
    rx.Append(&more, 1);
    // Only the contents are checked after this append, not where in storage they now begin.
    EXPECT_EQ(rx.ToBytes(), (Bytes{6, 7, 8, 9, 10, 11}));
}

TEST(RxBuffer, KeepsTheNewestBytesUpToItsCap)
{
    // Bytes are numbered 1, 2, 3 and on across all steps, so the bytes left show exactly which
    // ones were kept.
    struct Step {
        size_t append = 0; // bytes appended (numbered on from the last)
        size_t drop = 0;   // then consumed from the front
        size_t dropped;    // what the append reported dropped
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Bytes left;
    };
    // Worked, with cap 8. Appending 5 then 5 makes 10, so the two oldest go and 3..10 stay.
    // Appending 2 then 12 makes 14, so 6 go (the 2 earlier bytes and 4 of the new run) and 7..14
    // stay. Appending 6, consuming 4 and appending 6 reaches exactly 8, so nothing is dropped.
    const Case cases[] = {
        {"below the cap nothing is dropped", {{5, 0, 0}, {3, 0, 0}}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"past the cap the oldest go", {{5, 0, 0}, {5, 0, 2}}, {3, 4, 5, 6, 7, 8, 9, 10}},
        {"one append above the cap keeps its own newest", {{2, 0, 0}, {12, 0, 6}}, {7, 8, 9, 10, 11, 12, 13, 14}},
        {"consumed bytes make room", {{6, 4, 0}, {6, 0, 0}}, {5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RxBuffer rx(8);
        uint8_t next = 1;
        for (const auto& step : c.steps) {
            Bytes in;
            for (size_t i = 0; i < step.append; ++i)
                in.push_back(next++);
            EXPECT_EQ(rx.Append(in.data(), in.size()), step.dropped);
            rx.DropFront(step.drop);
        }
        EXPECT_EQ(rx.ToBytes(), c.left);
        EXPECT_LE(rx.size(), rx.cap());
    }
}

TEST(AckParser, TakesAnySixBytesWithPreambleAndChecksum)
{
    // The source 0x99 and LEN 07 fit no request built above, yet the frame is still taken whole.
    Bytes rx = H("00 F6 99 07 55");
    rx.push_back(FrameChecksum(rx));
    Bytes last;
    uint8_t code = 0;
    auto out = ParseAckFrame(rx, 0x00, last, code);
    EXPECT_TRUE(out.frame) << "source and LEN are not looked at";
    EXPECT_EQ(code, ACK_CODE);
    EXPECT_EQ(last.size(), 6u);
    // On success all six bytes leave the buffer.
    EXPECT_TRUE(rx.empty());
}

TEST(AckParser, FewerThanSixBytesStayUntouched)
{
    Bytes rx = H("13 00 F6 01 02");
    Bytes last;
    uint8_t code = 0;
    // Five bytes are short of an ack, so they are left as they are, even though the first byte is
    // not the preamble.
    EXPECT_FALSE(ParseAckFrame(rx, 0x00, last, code).frame);
    EXPECT_EQ(rx.size(), 5u);
}

TEST(AckParser, StrayByteCostsOnePoll)
{
    Bytes rx = {0x13};
    const Bytes ack = BuildFrame(PC_ADDRESS, ACK_CODE);
    rx.insert(rx.end(), ack.begin(), ack.end());
    Bytes last;
    uint8_t code = 0;
    // The first poll finds 0x13 at the front and drops only that byte, leaving the six-byte ack
    // for the second poll.
    EXPECT_FALSE(ParseAckFrame(rx, 0x00, last, code).frame);
    EXPECT_EQ(rx.size(), 6u);
    EXPECT_TRUE(ParseAckFrame(rx, 0x00, last, code).frame);
    EXPECT_EQ(code, ACK_CODE);
}

// ---------------------------------------------------------------- fixed replies

struct FixedCase {
    // fixChecksum appends FrameChecksum of reply before parsing, and frame says whether the parser
    // should accept.
    const char* what;
    Bytes reply;     // before the checksum is added (unless withChecksum)
    bool fixChecksum;
    bool frame;
    const char* log; // expected log text, or nullptr
};

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const FixedCase& c, std::ostream* os)
{
    *os << c.what;
}

class StatusReplyParser : public ::testing::TestWithParam<FixedCase> {};

TEST_P(StatusReplyParser, ChecksFieldsInOrder)
{
    const auto& c = GetParam();
    Bytes rx = c.reply;
    // Cases that test the checksum itself set fixChecksum to false and carry their own last byte,
    // right or wrong.
    if (c.fixChecksum)
        rx.push_back(FrameChecksum(rx));
    const size_t before = rx.size();
    Bytes last;
    const auto out = ParseFixedReply(rx, DeviceStatusReply(0x00, PC_ADDRESS, 0x41), last);
    EXPECT_EQ(out.frame, c.frame);
    if (c.log)
        EXPECT_STREQ(out.logText, c.log);
    else
        EXPECT_EQ(out.logText, nullptr);
    // Acceptance takes 7 bytes. A rejection with at least 7 bytes present drops exactly one, so
    // the next poll tries the next position. Fewer than 7 bytes are left alone.
    if (c.frame) {
        EXPECT_EQ(last.size(), 7u);
        EXPECT_EQ(rx.size(), before - 7);
    } else if (before >= 7) {
        EXPECT_EQ(rx.size(), before - 1) << "one byte dropped";
    } else {
        EXPECT_EQ(rx.size(), before) << "nothing removed";
    }
}

// Each bad case changes one field of the good frame, whose source is 0x41 and command 0x0A. The
// log names the failed field in the parser's own wording. The "short" case has six bytes and no
// checksum, so nothing is logged or removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusReplyParser,
    ::testing::Values(FixedCase{"good", H("00 F6 41 03 0A 85"), true, true, nullptr},
                      FixedCase{"wrong checksum, more bytes behind", H("00 F6 41 03 0A 85 D9 00 00"), false, false,
                                "Wait_ResponseDeviceStatus:Wrong CheckSum"},
                      FixedCase{"short", H("00 F6 41 03 0A 85"), false, false, nullptr},
                      FixedCase{"preamble", H("FF F6 41 03 0A 85"), true, false,
                                "Wait_ResponseDeviceStatus:Wrong Preamble"},
                      FixedCase{"destination", H("00 F5 41 03 0A 85"), true, false,
                                "Wait_ResponseDeviceStatus:Wrong Transmiter"},
                      FixedCase{"source", H("00 F6 42 03 0A 85"), true, false,
                                "Wait_ResponseDeviceStatus:Wrong cDevice"},
                      FixedCase{"command", H("00 F6 41 03 0B 85"), true, false,
                                "Wait_ResponseDeviceStatus:Wrong StatusSent"},
                      FixedCase{"checksum", H("00 F6 41 03 0A 85 00"), false, false,
                                "Wait_ResponseDeviceStatus:Wrong CheckSum"}),
    [](const auto& info) { return nv::test::CaseName(info.param.what); });

TEST(ModuleStatusParser, SourceMustBeFrameDestinationAndNoCommandIsChecked)
{
    // Eight bytes with LEN 04. The source FE is the address the parser is told to expect.
    Bytes good = H("00 F6 FE 04 25 10 22");
    good.push_back(FrameChecksum(good));
    Bytes last;
    {
        Bytes rx = good;
        auto out = ParseFixedReply(rx, ModuleStatusReply(0x00, PC_ADDRESS, 0xFE), last);
        EXPECT_TRUE(out.frame);
        // Command 0x25 is accepted, so no command value is compared.
        EXPECT_EQ(last[4], 0x25);
    }
    {
        Bytes rx = good;
        // Expecting 0x41 as the source refuses the same frame with a "Receiver" message, which
        // shows the source byte is compared.
        auto out = ParseFixedReply(rx, ModuleStatusReply(0x00, PC_ADDRESS, 0x41), last);
        EXPECT_FALSE(out.frame);
        EXPECT_STREQ(out.logText, "Wait_ResponseStatus:Wrong Receiver");
    }
    {
        Bytes rx = good;
        // Flipping the low bit of the checksum byte alone is enough to get the checksum message.
        rx.back() ^= 1;
        auto out = ParseFixedReply(rx, ModuleStatusReply(0x00, PC_ADDRESS, 0xFE), last);
        EXPECT_STREQ(out.logText, "Wait_ResposeStatus:Wrong Chk sum.");
    }
}

TEST(DeviceIdParser, AcceptsTwentyOneBytes)
{
    // LEN 0x11 = 17 covers the command 0x0F, 15 ID bytes and the checksum. With the 4 bytes in
    // front, the reply is 21 bytes.
    Bytes rx = H("00 F6 F3 11 0F 50 53 01 02 03 45 4E 47 00 11 22 20 01 00 00");
    rx.push_back(FrameChecksum(rx));
    Bytes last;
    Bytes partial(rx.begin(), rx.begin() + 20);
    // With one byte missing, nothing is consumed and the parser waits.
    EXPECT_FALSE(ParseFixedReply(partial, DeviceIdReply(0x00, PC_ADDRESS, 0xF3), last).frame);
    EXPECT_EQ(partial.size(), 20u);
    auto out = ParseFixedReply(rx, DeviceIdReply(0x00, PC_ADDRESS, 0xF3), last);
    EXPECT_TRUE(out.frame);
    EXPECT_EQ(last[5], 'P');
    Bytes wrong = last;
    // Changes the command to 0x0A and recomputes the checksum over the first 20 bytes, so only the
    // command is wrong and its message is the one reported.
    wrong[4] = 0x0A;
    wrong.back() = FrameChecksum(wrong.data(), 20);
    EXPECT_STREQ(ParseFixedReply(wrong, DeviceIdReply(0x00, PC_ADDRESS, 0xF3), last).logText,
                 "Wait_ResponseDeviceID:ReadID_Response");
}

// ---------------------------------------------------------------- configuration

TEST(ConfigurationParser, LengthFollowsLen)
{
    Bytes last;
    // The arguments are preamble 0, destination PC_ADDRESS and source 1. LEN 04 gives 4 + 4 = 8
    // bytes and kind 0, and LEN 05 gives 9 bytes and kind 1.
    for (auto [hex, n, kind] : {std::tuple{"00 F6 01 04 14 F0 BF", 8u, 0}, std::tuple{"00 F6 01 05 14 AA 3F 1F", 9u, 1}}) {
        Bytes rx = H(hex);
        rx.push_back(FrameChecksum(rx));
        // Arrived only in part: left alone.
        Bytes part(rx.begin(), rx.begin() + 6);
        int k = -1;
        // Six bytes are short of either length, so nothing is removed.
        EXPECT_FALSE(ParseConfigurationReply(part, 0, PC_ADDRESS, 1, last, k).frame);
        EXPECT_EQ(part.size(), 6u);
        k = -1;
        EXPECT_TRUE(ParseConfigurationReply(rx, 0, PC_ADDRESS, 1, last, k).frame) << hex;
        EXPECT_EQ(last.size(), n);
        EXPECT_EQ(k, kind);
    }
    // Another LEN: eight bytes, kind unchanged; a wrong command drops a byte silently.
    Bytes rx = H("00 F6 01 07 14 00 00");
    rx.push_back(FrameChecksum(rx));
    // LEN 07 is also taken as an eight-byte frame, but k keeps the 7 it held before the call.
    int k = 7;
    EXPECT_TRUE(ParseConfigurationReply(rx, 0, PC_ADDRESS, 1, last, k).frame);
    EXPECT_EQ(k, 7);
    Bytes bad = H("00 F6 01 04 15 00 00 00 00");
    // Command 0x15 instead of 0x14: one byte of the nine is dropped, and no log text is checked.
    EXPECT_FALSE(ParseConfigurationReply(bad, 0, PC_ADDRESS, 1, last, k).frame);
    EXPECT_EQ(bad.size(), 8u);
}

// ---------------------------------------------------------------- parameter read

TEST(EeReadParser, EchoAndChecksum)
{
    // LEN 07 counts the command 0x0F, the echoed address 00 20 and count 02, two data bytes and
    // the checksum. The parser compares that echo with the address and count it was given.
    Bytes rx = H("00 F6 01 07 0F 00 20 02 AB CD");
    rx.push_back(FrameChecksum(rx));
    Bytes data;
    Bytes other = rx;
    // Asking for 00 40 instead of 00 20 makes the echo mismatch, so one byte is dropped.
    EXPECT_FALSE(ParseEeReadReply(other, 0, PC_ADDRESS, 0x00, 0x40, 2, data).frame) << "another address";
    EXPECT_EQ(other.size(), rx.size() - 1);
    Bytes bad = rx;
    bad.back() ^= 0xFF;
    EXPECT_STREQ(ParseEeReadReply(bad, 0, PC_ADDRESS, 0x00, 0x20, 2, data).logText, "Wait_Responce_EE: Wrong Checksum");
    // Only the data bytes after the echo are copied out.
    EXPECT_TRUE(ParseEeReadReply(rx, 0, PC_ADDRESS, 0x00, 0x20, 2, data).frame);
    EXPECT_EQ(data, H("AB CD"));
}

// ---------------------------------------------------------------- device list

namespace {
Bytes ListReply(int n, uint8_t firstAddress = 0x01)
{
    // LEN counts the 0D, 00 and count bytes plus 16 per record. With the three bytes in front and
    // two CRC bytes, the reply is 8 + 16n bytes, which is 24 for one record.
    const size_t len = 3 + 16 * size_t(n);
    // LEN is stored low byte first, as the CRC is below.
    Bytes r = {0x00, uint8_t(len & 0xFF), uint8_t(len >> 8), 0x0D, 0x00, uint8_t(n)};
    for (int i = 0; i < n; ++i) {
        r.push_back(uint8_t(firstAddress + i));
        for (int k = 0; k < 15; ++k)
            r.push_back(uint8_t('A' + k));
    }
    // The CRC covers every byte before it, including the leading 00.
    const uint16_t crc = Crc16(r);
    r.push_back(uint8_t(crc & 0xFF));
    r.push_back(uint8_t(crc >> 8));
    return r;
}
} // namespace

TEST(DeviceListParser, ZeroOneAndSeveralDevices)
{
    for (int n : {0, 1, 5}) {
        Bytes rx = ListReply(n, 0x11);
        Bytes last;
        const auto out = ParseDeviceListReply(rx, last);
        // Every well-formed reply is consumed whole. Zero records counts as a short reply rather
        // than an accepted one, yet it still lands in last.
        EXPECT_TRUE(rx.empty());
        EXPECT_EQ(out.accepted, n > 0) << n;
        EXPECT_EQ(out.shortReply, n == 0) << n;
        EXPECT_EQ(last.size(), 8u + 16u * size_t(n));
        const auto recs = DeviceListRecords(last);
        ASSERT_EQ(recs.size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(recs[size_t(i)].address, 0x11 + i);
            // Each record's 15 ID bytes run from 'A' to 'O', so the last one is 'A' + 14.
            EXPECT_EQ(recs[size_t(i)].id[14], 'A' + 14);
        }
    }
}

TEST(DeviceListParser, BadCrcIsDroppedByteByByteAndNeverAccepted)
{
    Bytes rx = ListReply(1);
    ASSERT_EQ(rx.size(), 24u);
    // Flips the low bit of the CRC's high byte, so the frame is complete but never matches.
    rx[23] ^= 0x01;
    Bytes last;
    int polls = 0;
    // The loop stops when the buffer empties, after 100 polls, or once fewer than four bytes
    // remain, so a parser that stopped removing bytes cannot hang the test.
    while (!rx.empty() && polls < 100) {
        EXPECT_FALSE(ParseDeviceListReply(rx, last).accepted);
        ++polls;
        if (rx.size() < 4)
            break;
    }
    // No rejected frame is copied into last.
    EXPECT_TRUE(last.empty());
}

TEST(DeviceListParser, IncompleteWaitsAndStrayByteCostsOnePoll)
{
    const Bytes full = ListReply(2);
    Bytes rx = {0x77};
    // The 40-byte two-record reply minus its last byte, behind one stray byte: 40 bytes in all.
    rx.insert(rx.end(), full.begin(), full.end() - 1);
    Bytes last;
    EXPECT_FALSE(ParseDeviceListReply(rx, last).accepted);
    // The first poll sees 0x77 where 00 belongs and drops only that byte.
    EXPECT_EQ(rx.size(), full.size() - 1) << "stray byte dropped";
    EXPECT_FALSE(ParseDeviceListReply(rx, last).accepted);
    // What remains is an incomplete frame, which is left in place for more bytes.
    EXPECT_EQ(rx.size(), full.size() - 1) << "incomplete: nothing removed";
    rx.push_back(full.back());
    EXPECT_TRUE(ParseDeviceListReply(rx, last).accepted);
    EXPECT_EQ(last, full);
}

TEST(DeviceListParser, CountLargerThanTheRecordsIsCut)
{
    Bytes r = ListReply(1);
    r[5] = 200; // claims 200 records
    // The old CRC is stripped and a new one appended, so the frame is consistent and only the
    // count disagrees with the one 16-byte record present.
    r.resize(r.size() - 2);
    const uint16_t crc = Crc16(r);
    r.push_back(uint8_t(crc & 0xFF));
    r.push_back(uint8_t(crc >> 8));
    // Records are read only as far as the bytes go: one, not 200.
    EXPECT_EQ(DeviceListRecords(r).size(), 1u);
}
