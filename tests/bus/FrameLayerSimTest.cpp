// Sending a data frame and waiting for its ACK, against the simulator: a
// program block to a device in bootload mode.
#include "SimFixture.h"

#include "BusFrame.h"
#include "BusTexts.h"
#include "CaseNames.h"
#include "LateDeviceNode.h"
#include "Scenario.h"

#include <chrono>
#include <thread>

namespace nv::test {
namespace {

using bus::Bytes;

template <typename Base>
class BlockSender : public Base {
protected:
    // The frame to send, its checksum left for the sender to fill in.
    Bytes block;
    // A 16-byte block for the PSTN module (bootload mode) at 0x000120; returns
    // the frame as it goes out.
    Bytes PrepareBlock()
    {
        Bytes data = {0x00, 0x01, 0x20};
        for (int i = 0; i < 16; ++i)
            data.push_back(uint8_t(0xA0 + i));
        block = bus::BuildFrame(0xF3, bus::CMD_PROGRAM_BLOCK, data);
        block.back() = 0x00; // the sender fills in the checksum
        return bus::BuildFrame(0xF3, bus::CMD_PROGRAM_BLOCK, data);
    }
    SendResult Send() { return SendFrameWaitAck(this->p, block); }
    std::string ErrorLine(const Bytes& frame) { return "Error Sent: " + bus::HexText(frame.data(), frame.size()); }
    int Blocks() { return this->Requests(0xF3, bus::CMD_PROGRAM_BLOCK); }
};
using SendFrameWaitAckTest = BlockSender<SimBus>;
using SendFrameWaitAckTiming = BlockSender<SlowSimBus>;

const std::string kBootloadPstn = std::string(kBasicPanel) + "device F3 abbr=PS mode=bootload\n";

TEST_F(SendFrameWaitAckTest, AcknowledgedBlockIsStoredAndNothingLogged)
{
    Start(kBootloadPstn);
    PrepareBlock();
    ASSERT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 1);
    Sim([](panelsim::PanelSim& s) {
        EXPECT_EQ(s.FlashByte(0xF3, 0x120), 0xA0);
        EXPECT_EQ(s.FlashByte(0xF3, 0x12F), 0xAF);
    });
    EXPECT_TRUE(Log().empty());
}

TEST_F(SendFrameWaitAckTest, NackFailsAtOnceWithoutResend)
{
    Start(kBootloadPstn + "fault nack target=F3\n");
    const Bytes frame = PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Nack);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"NACK Received.", ErrorLine(frame)}));
}

TEST_F(SendFrameWaitAckTest, GivenUpFrameGoesToTheReportServiceWhenOneIsInstalled)
{
    Start(kBootloadPstn + "fault nack target=F3\n");
    const Bytes frame = PrepareBlock();
    std::vector<std::string> reports;
    p.bus.services.reportSendError = [&](std::string_view prefix, const uint8_t* bytes, size_t count) {
        reports.push_back(std::string(prefix) + "|" + bus::HexText(bytes, count));
    };
    EXPECT_EQ(Send(), SendResult::Nack);
    EXPECT_EQ(reports, (std::vector<std::string>{"Error Sent: |" + bus::HexText(frame.data(), frame.size())}));
    // The service reports it; the frame layer does not log it a second time.
    EXPECT_EQ(Log(), (std::vector<std::string>{"NACK Received."}));
}

TEST_F(SendFrameWaitAckTest, NoReplyGivesSixSendsThenTheErrorReport)
{
    Start(kBootloadPstn + "fault no-reply target=F3 count=0\n");
    const Bytes frame = PrepareBlock();
    SendResult result = SendResult::Ack;
    const uint32_t took = Timed([&] { result = Send(); });
    EXPECT_EQ(result, SendResult::Timeout);
    EXPECT_EQ(Blocks(), 6);
    std::vector<std::string> expected;
    for (int i = 1; i <= 6; ++i)
        expected.push_back("Response timeout: Repeat=" + std::to_string(i));
    expected.push_back(ErrorLine(frame));
    EXPECT_EQ(Log(), expected);
    EXPECT_GE(took, 6u * 3000u);
}

TEST_F(SendFrameWaitAckTiming, AckAfterTwoSecondsIsTakenOnTheFirstSend)
{
    Start(kBootloadPstn + "fault delay target=F3 ms=2000\n");
    PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SendFrameWaitAckTiming, AckAfterThreeSecondsIsTakenDuringTheNextWait)
{
    // The first ACK comes late; the second send gets no answer of its own,
    // so the late ACK (kept in the buffer) ends the second wait.
    Start(kBootloadPstn + "fault delay target=F3 ms=4500\nfault no-reply target=F3 at=2\n");
    PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Response timeout: Repeat=1"}));
}

TEST_F(SendFrameWaitAckTest, GarbageBeforeTheAckIsDropped)
{
    Start(kBootloadPstn + "fault garble target=F3 bytes=13F6FE77\n");
    PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SendFrameWaitAckTest, AckBehindTenThousandNoiseBytesIsTakenOnTheFirstSend)
{
    Start(kBootloadPstn + "fault garble target=F3 noise=10000\n");
    PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_TRUE(Log().empty());
}

// 8 MiB of noise, written as fast as the terminal takes it (at 115200 baud
// the line would carry that for twelve minutes): the buffer stops at its cap,
// and the next request is answered on its first send.
TEST_F(SendFrameWaitAckTest, FloodStopsAtTheCapAndTheNextRequestIsAnswered)
{
    Start(kBootloadPstn);
    const Bytes noise = panelsim::NoiseBytes(size_t(8) << 20);
    ASSERT_EQ(server->Flood(noise), noise.size());
    // Every byte the reader got is either held or counted as dropped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (p.bus.ReceivedSize() + p.bus.OverflowDropped() < noise.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.bus.ReceivedSize(), bus::kReceiveBufferCap);
    const size_t dropped = noise.size() - bus::kReceiveBufferCap;
    EXPECT_EQ(p.bus.OverflowDropped(), dropped);

    PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Receive buffer full (65536 bytes): " + std::to_string(dropped) +
                                               " bytes dropped"}));
}

TEST_F(SendFrameWaitAckTest, AckWithWrongChecksumIsDroppedAndTheResendAnswered)
{
    Start(kBootloadPstn + "fault bad-checksum target=F3\n");
    PrepareBlock();
    EXPECT_EQ(Send(), SendResult::Ack);
    EXPECT_EQ(Blocks(), 2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Response timeout: Repeat=1"}));
}

TEST_F(SendFrameWaitAckTest, WorkerThreadLogLinesArePostedToTheMainThread)
{
    Start(kBootloadPstn + "fault nack target=F3\n");
    const Bytes frame = PrepareBlock();
    SendResult result = SendResult::Ack;
    std::thread worker([&] { result = Send(); });
    worker.join();
    EXPECT_EQ(result, SendResult::Nack);
    EXPECT_TRUE(p.view.LogLines().empty()) << "nothing appended before the main thread pumps";
    EXPECT_EQ(Log(), (std::vector<std::string>{"NACK Received.", ErrorLine(frame)}));
}

// ---- what a send comes to

struct SendCase {
    const char* what;
    const char* fault;     // simulator lines beside the PSTN module in bootload mode
    bool portGone;         // the port closed, and no device behind its number
    SendResult result;
    int sends;             // blocks the simulator received
    int timeouts;          // "Response timeout: Repeat=n" lines, n = 1 ...,
                           // each after a port line when the port is gone
    bool nack;             // "NACK Received." after them
    bool reported;         // the given-up frame's "Error Sent: ..." last
    uint32_t minMs, maxMs; // clock time the send took
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.what;
}

class SendResults : public BlockSender<SimBus>, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendResults, ResultSendsLogAndTime)
{
    const auto& c = GetParam();
    Start(kBootloadPstn + c.fault);
    if (c.portGone) {
        comm->SetPortOpen(false);
        comm->SetCommPort(kSimComPort + 1);
    }
    const Bytes frame = PrepareBlock();
    SendResult result = SendResult::Ack;
    const uint32_t took = Timed([&] { result = Send(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Blocks(), c.sends);
    std::vector<std::string> expected;
    for (int i = 1; i <= c.timeouts; ++i) {
        if (c.portGone)
            expected.push_back(bus::kLogPortNotOpen);
        expected.push_back("Response timeout: Repeat=" + std::to_string(i));
    }
    if (c.nack)
        expected.push_back("NACK Received.");
    if (c.reported)
        expected.push_back(ErrorLine(frame));
    EXPECT_EQ(Log(), expected);
    EXPECT_GE(took, c.minMs);
    EXPECT_LT(took, c.maxMs);
}

constexpr uint32_t kNoLimit = UINT32_MAX;

INSTANTIATE_TEST_SUITE_P(
    Cases, SendResults,
    ::testing::Values(
        SendCase{"ack", "", false, SendResult::Ack, 1, 0, false, false, 0, kAckTimeoutMs},
        SendCase{"nack after one send", "fault nack target=F3\n", false, SendResult::Nack, 1, 0, true, true, 0,
                 kAckTimeoutMs},
        SendCase{"timeout after six sends", "fault no-reply target=F3 count=0\n", false, SendResult::Timeout, 6, 6,
                 false, true, 6 * kAckTimeoutMs, kNoLimit},
        // Tried at each of the six attempts, with the ACK wait between them.
        SendCase{"port error after six attempts", "", true, SendResult::PortError, 0, 6, false, true,
                 6 * kAckTimeoutMs, kNoLimit}),
    [](const auto& info) { return CaseName(info.param.what); });

// The port's device is gone (as while the USB adapter restarts) for the
// first 5 s of clock time: the first two attempts find the port closed and
// wait out their ACK time, the third opens it, and the frame is taken.
TEST_F(SendFrameWaitAckTest, PortBackWithinTheAttemptsCarriesTheFrame)
{
    Start(kBootloadPstn);
    comm->SetPortOpen(false);
    const std::string node = tp.dir.File("ttyNV");
    ASSERT_TRUE(ports->Register(kSimComPort, node));
    PrepareBlock();
    const uint32_t start = p.TickCount();
    SendResult result = SendResult::PortError;
    {
        LateDeviceNode device(p.clock, server->SlavePath(), node, 5000);
        result = Send();
    }
    EXPECT_EQ(result, SendResult::Ack);
    EXPECT_EQ(Blocks(), 1);
    Sim([](panelsim::PanelSim& s) { EXPECT_EQ(s.FlashByte(0xF3, 0x12F), 0xAF); });
    EXPECT_EQ(Log(), (std::vector<std::string>{bus::kLogPortNotOpen, "Response timeout: Repeat=1",
                                               bus::kLogPortNotOpen, "Response timeout: Repeat=2"}));
    EXPECT_GE(p.TickCount() - start, uint32_t(2 * kAckTimeoutMs));
}

// ---- the receive side without the simulator

class ScriptedPort : public bus::BusPort {
public:
    bool IsOpen() override { return open; }
    bool Open() override
    {
        ++openAttempts;
        return open = opens || (opensAt > 0 && openAttempts >= opensAt);
    }
    bool Write(const uint8_t* b, size_t n) override
    {
        written.emplace_back(b, b + n);
        if (onWrite)
            onWrite();
        return true;
    }
    bool open = false, opens = true;
    int openAttempts = 0;
    int opensAt = 0; // when set: opens from this attempt on
    std::vector<Bytes> written;
    std::function<void()> onWrite;
};

TEST(FrameLayer, ForeignAckCodeFailsWithoutResendAndAnySourceCounts)
{
    TestProgram tp(kBusTimeScale);
    Program& p = tp.program;
    ScriptedPort port;
    p.bus.AttachPort(&port);
    port.onWrite = [&] {
        const Bytes ack = bus::BuildFrame(0x00, 0x12, 0x34, 0x77); // from nowhere, code 0x77
        p.bus.OnCommEvent(bus::kCommEventReceived, ack.data(), ack.size());
    };
    const Bytes write = bus::BuildFrame(0x41, bus::CMD_EE_WRITE, {0, 0, 1, 9});
    EXPECT_EQ(SendFrameWaitAck(p, write), SendResult::Nack);
    EXPECT_EQ(port.written.size(), 1u) << "opened on the first write, sent once";
    EXPECT_EQ(p.view.LogLines().size(), 1u) << "only the error report";
    EXPECT_EQ(p.bus.LastReply[4], 0x77);

    port.onWrite = [&] {
        const Bytes ack = bus::BuildFrame(0x00, 0x12, 0x34, bus::ACK_CODE);
        p.bus.OnCommEvent(bus::kCommEventReceived, ack.data(), ack.size());
    };
    EXPECT_EQ(SendFrameWaitAck(p, write), SendResult::Ack) << "an ACK frame from an unexpected source is accepted";
}

// More noise than the buffer holds arrives during the wait, the ACK last:
// the oldest noise is dropped (and reported once), the rest is passed over
// one byte at a time without a pause per byte, and the first send succeeds.
TEST(FrameLayer, NoiseAboveTheCapDuringTheWaitIsDroppedOnceReportedAndPassedOver)
{
    TestProgram tp(kBusTimeScale);
    Program& p = tp.program;
    ScriptedPort port;
    p.bus.AttachPort(&port);
    const Bytes noise = panelsim::NoiseBytes(40000);
    port.onWrite = [&] {
        for (int i = 0; i < 3; ++i)
            p.bus.OnCommEvent(bus::kCommEventReceived, noise.data(), noise.size());
        const Bytes ack = bus::BuildFrame(0x00, bus::PC_ADDRESS, 0x41, bus::ACK_CODE);
        p.bus.OnCommEvent(bus::kCommEventReceived, ack.data(), ack.size());
    };
    EXPECT_EQ(SendFrameWaitAck(p, bus::BuildFrame(0x41, bus::CMD_EE_WRITE, {0, 0, 1, 9})), SendResult::Ack);
    EXPECT_EQ(port.written.size(), 1u);
    EXPECT_EQ(p.bus.ReceivedSize(), 0u);
    const size_t dropped = 3 * noise.size() + bus::kAckFrameLength - bus::kReceiveBufferCap;
    EXPECT_EQ(LogTexts(p), (std::vector<std::string>{"Receive buffer full (65536 bytes): " + std::to_string(dropped) +
                                                     " bytes dropped"}));
}

TEST(FrameLayer, OtherEventCodesLeaveTheBufferAlone)
{
    TestProgram tp(kBusTimeScale);
    const uint8_t b[3] = {1, 2, 3};
    tp.program.bus.OnCommEvent(3, b, 3);
    tp.program.bus.OnCommEvent(5, b, 3);
    EXPECT_TRUE(tp.program.bus.ReceivedCopy().empty());
    tp.program.bus.OnCommEvent(bus::kCommEventReceived, b, 3);
    EXPECT_EQ(tp.program.bus.ReceivedCopy().size(), 3u);
}

// A port that never opens is tried at each of the six attempts, with the
// ACK wait after each, and the result names the port; no port at all is the
// same. One that opens at the third attempt carries the frame.
TEST(FrameLayer, PortThatWillNotOpenIsTriedAtEachAttempt)
{
    TestProgram tp(kBusTimeScale);
    Program& p = tp.program;
    ScriptedPort port;
    port.opens = false;
    p.bus.AttachPort(&port);
    const Bytes frame = bus::BuildFrame(0x41, bus::CMD_EE_WRITE, {0, 0, 1, 9});
    std::vector<std::string> expected;
    for (int i = 1; i <= kMaxSends; ++i) {
        expected.push_back(bus::kLogPortNotOpen);
        expected.push_back("Response timeout: Repeat=" + std::to_string(i));
    }
    const uint32_t start = p.TickCount();
    EXPECT_EQ(SendFrameWaitAck(p, frame), SendResult::PortError);
    EXPECT_GE(p.TickCount() - start, uint32_t(kMaxSends * kAckTimeoutMs));
    EXPECT_EQ(port.openAttempts, kMaxSends);
    EXPECT_TRUE(port.written.empty());
    expected.push_back("Error Sent: " + bus::HexText(frame.data(), frame.size()));
    EXPECT_EQ(LogTexts(p), expected);

    p.bus.AttachPort(nullptr);
    EXPECT_EQ(SendFrameWaitAck(p, frame), SendResult::PortError) << "no port at all";

    TestProgram tp2(kBusTimeScale);
    ScriptedPort back;
    back.opens = false;
    back.opensAt = 3;
    back.onWrite = [&] {
        const Bytes ack = bus::BuildFrame(0x00, bus::PC_ADDRESS, 0x41, bus::ACK_CODE);
        tp2.program.bus.OnCommEvent(bus::kCommEventReceived, ack.data(), ack.size());
    };
    tp2.program.bus.AttachPort(&back);
    EXPECT_EQ(SendFrameWaitAck(tp2.program, frame), SendResult::Ack);
    EXPECT_EQ(back.openAttempts, 3);
    EXPECT_EQ(back.written.size(), 1u);
    EXPECT_EQ(LogTexts(tp2.program), (std::vector<std::string>{bus::kLogPortNotOpen, "Response timeout: Repeat=1",
                                                               bus::kLogPortNotOpen, "Response timeout: Repeat=2"}));
}

} // namespace
} // namespace nv::test
