#include "CommModem.h"
#include "PortTable.h"
#include "PtyPair.h"
#include "TapiFunc.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace nv {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using test::TempDir;
using test::ThreadCount;
using Real = std::chrono::steady_clock;

// What OnCommEvent delivered, collected on the reader thread.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    std::string bytes;
    std::vector<size_t> chunks;
    std::vector<int> codes;
    std::vector<std::thread::id> threads;

    void Handle(TCommModem& c)
    {
        const int code = c.GetCommEvent();
        std::string in = code == CommEvReceive ? c.GetInput() : std::string();
        std::lock_guard<std::mutex> g(m);
        codes.push_back(code);
        threads.push_back(std::this_thread::get_id());
        if (!in.empty()) {
            chunks.push_back(in.size());
            bytes += in;
        }
        cv.notify_all();
    }
    bool WaitBytes(size_t n, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, limit, [&] { return bytes.size() >= n; });
    }
    bool WaitCode(int code, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, limit, [&] { return std::find(codes.begin(), codes.end(), code) != codes.end(); });
    }
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + i / 256) & 0xFF);
    return s;
}

struct OpenComponent : ::testing::Test {
    TempDir dir;
    PortTable table{dir.Path(), ""};
    ScaledClock clock{2.0}; // write time-outs run twice as fast
    PtyPair pty;
    std::mutex logLock;
    std::vector<std::string> log;
    Received rx;
    std::unique_ptr<TCommModem> comm;
    int threadsBefore = 0;

    void SetUp() override
    {
        threadsBefore = ThreadCount();
        ASSERT_TRUE(table.Register(3, pty.SlavePath()));
        comm = std::make_unique<TCommModem>(clock, table);
        comm->OnLog = [this](std::string_view l) {
            std::lock_guard<std::mutex> g(logLock);
            log.emplace_back(l);
        };
        comm->OnCommEvent = [this](TCommModem& c) { rx.Handle(c); };
        comm->SetCommPort(3);
        ASSERT_TRUE(comm->SetPortOpen(true)) << comm->LastError();
        EXPECT_EQ(comm->DevicePath(), pty.SlavePath());
        EXPECT_EQ(ThreadCount(), threadsBefore + 2); // reader and writer
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> g(logLock);
        return log;
    }
};

TEST_F(OpenComponent, BytesTravelBothWays)
{
    const std::string frame("\x55\xFE\xF6\x01\x00\x10\xA4\x0D\x0A\x00\xFF", 11);
    EXPECT_EQ(comm->SetOutput(frame), WriteResult::Written);
    EXPECT_EQ(pty.Receive(frame.size()), frame); // no translation on the way

    const std::string reply("\x55\xF6\xFE\x00\x0D\x11\x13\xFF", 8);
    pty.Send(reply);
    ASSERT_TRUE(rx.WaitBytes(reply.size()));
    std::lock_guard<std::mutex> g(rx.m);
    EXPECT_EQ(rx.bytes, reply);
    // Every event ran on the reader thread, never on this one.
    for (auto id : rx.threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(OpenComponent, ReceivedBytesComeInChunksOfAtMost2048)
{
    // Hold the first event so that plenty piles up behind the pending read.
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::atomic<bool> first{true};
    comm->SetPortOpen(false);
    comm->OnCommEvent = [&](TCommModem& c) {
        if (first.exchange(false))
            std::lock_guard<std::mutex> wait(gate);
        rx.Handle(c);
    };
    ASSERT_TRUE(comm->SetPortOpen(true));

    const std::string data = Pattern(20000);
    std::thread sender([&] { pty.Send(data); });
    std::this_thread::sleep_for(100ms); // the line's buffer fills while the reader is held
    hold.unlock();
    ASSERT_TRUE(rx.WaitBytes(data.size()));
    sender.join();

    std::lock_guard<std::mutex> g(rx.m);
    EXPECT_EQ(rx.bytes, data);
    ASSERT_GE(rx.chunks.size(), data.size() / 2048);
    EXPECT_EQ(*std::max_element(rx.chunks.begin(), rx.chunks.end()), TCommModem::ReadChunk);
}

TEST_F(OpenComponent, CloseJoinsBothThreadsPromptlyWhileTrafficRuns)
{
    // Bytes keep arriving and a write hangs on a peer that does not read.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const std::string chunk = Pattern(512);
        while (!stop) {
            if (::write(pty.Master(), chunk.data(), chunk.size()) <= 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    comm->WriteTimeOut = 60000;
    std::thread writer([&] { EXPECT_EQ(comm->SetOutput(Pattern(1 << 20)), WriteResult::NotOpen); });
    ASSERT_TRUE(rx.WaitBytes(4096));
    std::this_thread::sleep_for(50ms);

    const auto t0 = Real::now();
    comm->SetPortOpen(false);
    const auto took = Real::now() - t0;
    writer.join();
    stop = true;
    flood.join();

    // Far below the 60 s the hanging write would wait; room for a loaded machine.
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_LE(ThreadCount(), threadsBefore);
    EXPECT_EQ(comm->GetInput(), ""); // nothing left behind the close
    EXPECT_EQ(comm->SetOutput("x"), WriteResult::NotOpen);
    // No event after the close returned.
    const size_t events = [&] { std::lock_guard<std::mutex> g(rx.m); return rx.codes.size(); }();
    (void)!::write(pty.Master(), "late", 4); // may find the line full: no matter
    std::this_thread::sleep_for(20ms);
    std::lock_guard<std::mutex> g(rx.m);
    EXPECT_EQ(rx.codes.size(), events);
}

TEST_F(OpenComponent, AWriteAgainstAStalledPeerTimesOutWithinWriteTimeOut)
{
    // At the program's own pace: the bound below is in real milliseconds.
    comm->SetPortOpen(false);
    SystemClock realClock;
    TCommModem own(realClock, table);
    own.SetCommPort(3);
    ASSERT_TRUE(own.SetPortOpen(true)) << own.LastError();

    // Nobody reads the master: the line fills and the write cannot finish.
    ASSERT_EQ(own.WriteTimeOut, 2000);
    const std::string data = Pattern(1 << 20);
    const uint32_t start = realClock.TickCount();
    EXPECT_EQ(own.SetOutput(data), WriteResult::TimedOut);
    const uint32_t took = realClock.TickCount() - start;
    EXPECT_GE(took, 2000u);
    // The write itself would never end; the bound leaves room for a thread
    // that a loaded machine runs late.
    EXPECT_LT(took, 6000u);
}

// Before: a timed-out write went on under the next one, and its late
// "written" signal woke the next caller, whose bytes were then dropped while
// reported as sent. Now each caller waits for its own request, and the rest
// of the abandoned one is not sent.
TEST_F(OpenComponent, AfterATimedOutWriteTheNextWriteIsReportedByItsOwnOutcome)
{
    comm->WriteTimeOut = 300;
    EXPECT_EQ(comm->SetOutput(std::string(1 << 20, 'A')), WriteResult::TimedOut);
    // The peer reads again.
    std::atomic<bool> stop{false};
    std::string seen;
    std::thread reader([&] {
        while (!stop)
            seen += pty.Drain(20);
    });
    comm->WriteTimeOut = 2000;
    const std::string next = "\x55\xFE\xF6\x02\x42\x5B";
    EXPECT_EQ(comm->SetOutput(next), WriteResult::Written);
    std::this_thread::sleep_for(100ms);
    stop = true;
    reader.join();
    ASSERT_GE(seen.size(), next.size());
    EXPECT_EQ(seen.substr(seen.size() - next.size()), next);
    // Only what was in the line before the give-up came of the old request.
    EXPECT_LT(seen.size() - next.size(), size_t(1 << 20));
    EXPECT_EQ(seen.find_first_not_of('A'), seen.size() - next.size());
}

// Before: a failed write was signalled as written. Now it is reported.
TEST_F(OpenComponent, AFailedWriteIsReportedAsFailed)
{
    pty.CloseMaster(); // the line hangs up under the component
    const auto r = comm->SetOutput("\x55\x01");
    EXPECT_EQ(r, WriteResult::Failed);
    const auto lines = Log();
    bool logged = false;
    for (const auto& l : lines)
        logged = logged || l.find(MsgPortWriteFailed) != std::string::npos;
    EXPECT_TRUE(logged);
}

// Before: a read failure ended the reader without a word. Now the owner
// gets a port-lost event, the state says so, and the log tells.
TEST_F(OpenComponent, ALostPortIsVisibleAndAReopenRecovers)
{
    pty.CloseMaster();
    ASSERT_TRUE(rx.WaitCode(CommEvPortLost));
    EXPECT_TRUE(comm->PortLost());
    EXPECT_TRUE(comm->PortOpen()); // open, but lost: the caller reopens
    bool logged = false;
    for (const auto& l : Log())
        logged = logged || (l.find(MsgPortLost) != std::string::npos && l.find("COM3") != std::string::npos);
    EXPECT_TRUE(logged);

    // A new line under the same number: the open of a lost port reopens it.
    PtyPair again;
    ASSERT_TRUE(table.Register(3, again.SlavePath()));
    ASSERT_TRUE(comm->SetPortOpen(true)) << comm->LastError();
    EXPECT_FALSE(comm->PortLost());
    EXPECT_EQ(comm->DevicePath(), again.SlavePath());
    EXPECT_EQ(comm->SetOutput("ok"), WriteResult::Written);
    EXPECT_EQ(again.Receive(2), "ok");
    comm->SetPortOpen(false);
    EXPECT_LE(ThreadCount(), threadsBefore);
}

TEST_F(OpenComponent, OpenAndCloseAreIdempotentAndSetCommPortLeavesThePortClosed)
{
    EXPECT_TRUE(comm->SetPortOpen(true));
    EXPECT_EQ(ThreadCount(), threadsBefore + 2);
    EXPECT_EQ(comm->SetOutput(""), WriteResult::Written);

    comm->SetCommPort(8);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(comm->CommPort(), 8);
    EXPECT_LE(ThreadCount(), threadsBefore);
    EXPECT_FALSE(comm->SetPortOpen(false));
    comm->SetCommPort(3);
    EXPECT_FALSE(comm->PortOpen());
}

TEST_F(OpenComponent, ACloseFromInsideTheEventHandlerIsRefused)
{
    std::atomic<bool> result{true};
    comm->SetPortOpen(false);
    comm->OnCommEvent = [&](TCommModem& c) {
        result = c.SetPortOpen(false);
        rx.Handle(c);
    };
    ASSERT_TRUE(comm->SetPortOpen(true));
    pty.Send("x");
    ASSERT_TRUE(rx.WaitBytes(1));
    EXPECT_TRUE(result.load()); // still open: the handler could not close it
    EXPECT_TRUE(comm->PortOpen());
}

TEST_F(OpenComponent, DestructionClosesWithoutRaisingEvents)
{
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop)
            if (::write(pty.Master(), "0123456789", 10) <= 0)
                std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(rx.WaitBytes(100));
    comm.reset();
    const size_t events = [&] { std::lock_guard<std::mutex> g(rx.m); return rx.codes.size(); }();
    std::this_thread::sleep_for(20ms);
    stop = true;
    flood.join();
    std::lock_guard<std::mutex> g(rx.m);
    EXPECT_EQ(rx.codes.size(), events);
    EXPECT_LE(ThreadCount(), threadsBefore);
}

TEST_F(OpenComponent, CallCommEventRaisesTheOwnersCodeOnTheCallingThread)
{
    struct Seen {
        int code;
        std::thread::id thread;
    };
    std::vector<Seen> seen;
    comm->SetPortOpen(false);
    comm->OnCommEvent = [&](TCommModem& c) { seen.push_back({c.GetCommEvent(), std::this_thread::get_id()}); };

    // Closed: the code is kept by the component itself.
    comm->CallCommEvent(0x1002);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 0x1002);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(comm->GetCommEvent(), 0x1002);

    // Open: the reader holds the code.
    ASSERT_TRUE(comm->SetPortOpen(true));
    comm->CallCommEvent(0x2007);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].code, 0x2007);
    EXPECT_EQ(comm->GetCommEvent(), 0x2007);
    comm->SetPortOpen(false);

    // Without a handler nothing is stored or raised.
    comm->OnCommEvent = nullptr;
    comm->CallCommEvent(0x1000);
    EXPECT_EQ(comm->GetCommEvent(), 0x1002);
    EXPECT_EQ(seen.size(), 2u);
}

// Before: the reader and writer started before the open stored the device
// path and set the open flag, so the handler of the first event (bytes
// already waiting on the line) saw a closed port without a path, and read
// the path while the opening thread assigned it.
TEST(CommModem, TheFirstEventSeesTheOpenPortAndItsPath)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    ScaledClock clock(2.0);
    PtyPair pty;
    pty.MakeRaw();
    ASSERT_TRUE(table.Register(3, pty.SlavePath()));
    TCommModem comm(clock, table);
    comm.SetCommPort(3);

    struct FirstEvent {
        bool seen = false;
        bool open = false;
        std::string path;
    };
    std::mutex m;
    std::condition_variable cv;
    FirstEvent first;
    comm.OnCommEvent = [&](TCommModem& c) {
        // At once, as the program's own handler would look at the port.
        const bool open = c.PortOpen();
        const std::string path = c.DevicePath();
        (void)c.GetInput();
        std::lock_guard<std::mutex> g(m);
        if (!first.seen) {
            first = {true, open, path};
            cv.notify_all();
        }
    };

    // Each round races the reader's first event against the end of the open.
    for (int round = 0; round < 20 && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            std::lock_guard<std::mutex> g(m);
            first = {};
        }
        pty.Send("waiting");
        ASSERT_TRUE(comm.SetPortOpen(true)) << comm.LastError();
        {
            std::unique_lock<std::mutex> g(m);
            ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return first.seen; }));
            EXPECT_TRUE(first.open);
            EXPECT_EQ(first.path, pty.SlavePath());
        }
        comm.SetPortOpen(false);
        EXPECT_EQ(comm.DevicePath(), "");
    }
}

TEST(CommModem, SynchEventIsAManualResetEventWithATimedWait)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    ScaledClock clock(10.0);
    TCommModem comm(clock, table);

    uint32_t start = clock.TickCount();
    EXPECT_FALSE(comm.WaitForSynchEvent(500));
    EXPECT_GE(clock.TickCount() - start, 500u);

    comm.SetSynchEvent();
    EXPECT_TRUE(comm.WaitForSynchEvent(0));
    EXPECT_TRUE(comm.WaitForSynchEvent(500)) << "manual reset: it stays set";
    comm.ResetSynchEvent();
    EXPECT_FALSE(comm.WaitForSynchEvent(0));

    // Set from another thread while a wait runs: the wait ends early.
    start = clock.TickCount();
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        comm.SetSynchEvent();
    });
    EXPECT_TRUE(comm.WaitForSynchEvent(60000));
    setter.join();
    EXPECT_LT(clock.TickCount() - start, 60000u);
}

TEST(CommModem, ModemPathSettingsHaveTheirDefaults)
{
    TempDir dir;
    PortTable table(dir.Path(), "");
    SystemClock clock;
    TCommModem comm(clock, table);
    EXPECT_EQ(comm.CommPort(), 1);
    EXPECT_EQ(comm.Settings, "9600,n,8,1");
    EXPECT_EQ(comm.WriteTimeOut, 2000);
    EXPECT_EQ(comm.ConnTimeout, -1);
    EXPECT_EQ(comm.InactTimeout, -1);
    EXPECT_EQ(comm.SpeakerMode, smCall);
    EXPECT_EQ(comm.StandartModulation, stDefault);
    EXPECT_FALSE(comm.VoiceMode());
    EXPECT_TRUE(comm.PassThrough);
    EXPECT_EQ(comm.DialingMode, dmDefault);
    EXPECT_EQ(comm.BlindDial, bdDefault);
    EXPECT_FALSE(comm.RTSEnable());
    EXPECT_FALSE(comm.DTREnable());
    EXPECT_FALSE(comm.PortOpen());
    comm.SetVoiceMode(true);
    EXPECT_TRUE(comm.VoiceMode());
}

TEST(Telephony, BehavesAsAMachineWithoutModemLines)
{
    std::vector<std::string> debug;
    SetTapiDebugOutput([&](std::string_view t) { debug.emplace_back(t); });
    EXPECT_FALSE(TapiInitialize());
    EXPECT_FALSE(TapiRunning());
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0], "No devices installed.\n");
    EXPECT_TRUE(TapiShutdown());
    EXPECT_TRUE(TapiProvList().empty());

    TempDir dir;
    PortTable table(dir.Path(), "");
    SystemClock clock;
    PtyPair pty;
    ASSERT_TRUE(table.Register(1, pty.SlavePath()));
    debug.clear();
    {
        TCommModem comm(clock, table); // starts the services: they find nothing
        EXPECT_EQ(debug.size(), 1u);
        EXPECT_TRUE(comm.GetProvList().empty());
        std::vector<std::string> log;
        comm.OnLog = [&](std::string_view l) { log.emplace_back(l); };

        // A modem line name makes the open fail: there is no such line.
        comm.SetModemProvProp("Standard Modem");
        EXPECT_FALSE(comm.SetPortOpen(true));
        EXPECT_EQ(comm.LastError(), std::string(MsgModemLineNotAvailable) + "Standard Modem");
        EXPECT_EQ(log.size(), 1u);

        // SetCommPort clears the name; the COM port works.
        comm.SetCommPort(1);
        EXPECT_EQ(comm.ModemProv(), "");
        EXPECT_TRUE(comm.SetPortOpen(true)) << comm.LastError();
    }
    SetTapiDebugOutput(nullptr);
}

} // namespace
} // namespace nv
