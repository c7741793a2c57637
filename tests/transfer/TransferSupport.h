// Support of the transfer tests: frames recorded on the program's side of the
// bus, a loopback port that answers every frame at once, and a Program wired
// to the panel simulator over a pseudo-terminal through the real serial-port
// component.
#pragma once

#include "BusCommands.h"
#include "BusFrame.h"
#include "CommModem.h"
#include "PanelSim.h"
#include "PortTable.h"
#include "PtyServer.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nv::test {

// One program-block frame as it went out.
struct SentBlock {
    uint8_t destination = 0;
    uint32_t address = 0; // A2 A1 A0
    bus::Bytes data;
};

// Keeps every frame the program writes (any thread).
class FrameRecorder {
public:
    void Add(const uint8_t* bytes, size_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.emplace_back(bytes, bytes + count);
    }
    std::vector<bus::Bytes> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    // The program blocks, checked for their frame layout on the way.
    std::vector<SentBlock> Blocks()
    {
        std::vector<SentBlock> out;
        for (const auto& f : Frames()) {
            EXPECT_GE(f.size(), 9u);
            if (f.size() < 9)
                continue;
            EXPECT_EQ(f[0], 0x00);
            EXPECT_EQ(f[2], 0xF6);
            EXPECT_EQ(size_t(f[3]) + 4, f.size()) << "LEN";
            EXPECT_EQ(f[4], bus::CMD_PROGRAM_BLOCK);
            EXPECT_EQ(f.back(), bus::FrameChecksum(f.data(), f.size() - 1));
            SentBlock b;
            b.destination = f[1];
            b.address = (uint32_t(f[5]) << 16) | (uint32_t(f[6]) << 8) | f[7];
            b.data.assign(f.begin() + 8, f.end() - 1);
            out.push_back(std::move(b));
        }
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<bus::Bytes> frames_;
};

// A port that answers every frame at once with `answer` (an ACK frame by
// default; nothing when it returns an empty string).
class LoopbackPort : public bus::BusPort {
public:
    LoopbackPort(bus::BusLink& link, FrameRecorder& recorder) : link_(link), recorder_(recorder) {}
    bool IsOpen() override { return true; }
    bool Open() override { return true; }
    bool Write(const uint8_t* bytes, size_t count) override
    {
        recorder_.Add(bytes, count);
        const int n = ++writes_;
        const bus::Bytes reply = answer ? answer(n) : Ack(bus::ACK_CODE);
        link_.AppendReceived(reply.data(), reply.size());
        return true;
    }
    static bus::Bytes Ack(uint8_t code) { return bus::BuildFrame(0x00, 0xF6, 0x11, code); }
    void ResetCount() { writes_ = 0; }
    // The reply to the n-th write (from 1).
    std::function<bus::Bytes(int n)> answer;

private:
    bus::BusLink& link_;
    FrameRecorder& recorder_;
    std::atomic<int> writes_{0};
};

// The serial-port component as the frame layer's port, recording each frame
// handed to it (before the write, whatever its outcome).
class RecordingCommPort : public bus::BusPort {
public:
    RecordingCommPort(TCommModem& comm, FrameRecorder& recorder) : comm_(comm), recorder_(recorder) {}
    bool IsOpen() override { return comm_.PortOpen(); }
    bool Open() override { return comm_.SetPortOpen(true); }
    bool Write(const uint8_t* bytes, size_t count) override
    {
        recorder_.Add(bytes, count);
        return comm_.SetOutput(bytes, count) == WriteResult::Written;
    }

private:
    TCommModem& comm_;
    FrameRecorder& recorder_;
};

// The log texts without their time stamps.
inline std::vector<std::string> LogTextsOf(Program& p)
{
    p.Pump();
    std::vector<std::string> out;
    for (const auto& l : p.view.LogLines()) {
        const auto close = l.find("] ");
        out.push_back(close == std::string::npos ? l : l.substr(close + 2));
    }
    return out;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const auto& l : lines)
        n += l == text;
    return n;
}

inline int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const auto& l : lines)
        n += l.rfind(prefix, 0) == 0;
    return n;
}

// A Program on the simulator: pty server, the real TCommModem, fast clock.
class SimTransfer : public ::testing::Test {
protected:
    // Every wait for a reply keeps at least a second of real time, which a
    // loaded machine needs: the 2 s write time-out takes 1 s, the 3 s ACK
    // wait 1.5 s.
    static constexpr double kTimeScale = 2.0;
    static constexpr int kSimComPort = 7;

    TestProgram tp{kTimeScale};
    Program& p = tp.program;
    FrameRecorder recorder;
    std::unique_ptr<panelsim::PanelSim> sim;
    std::unique_ptr<panelsim::PtyServer> server;
    std::unique_ptr<PortTable> ports;
    std::unique_ptr<TCommModem> comm;
    std::unique_ptr<RecordingCommPort> port;

    // Starts the simulator with `scenario` and opens the port on it.
    void Start(const std::string& scenario, int paceBaud = 0)
    {
        std::string error;
        auto s = panelsim::ParseScenario(scenario, &error);
        ASSERT_TRUE(s) << error;
        sim = std::make_unique<panelsim::PanelSim>(*s);
        server = std::make_unique<panelsim::PtyServer>(*sim, kTimeScale);
        (void)paceBaud;
        ASSERT_TRUE(server->Start(&error)) << error;
        ports = std::make_unique<PortTable>(p.paths.ExeDir);
        ASSERT_TRUE(ports->Register(kSimComPort, server->SlavePath()));
        comm = std::make_unique<TCommModem>(tp.clock, *ports);
        comm->OnCommEvent = [this](TCommModem& c) {
            if (c.GetCommEvent() == CommEvReceive) {
                const std::string in = c.GetInput();
                p.bus.AppendReceived(reinterpret_cast<const uint8_t*>(in.data()), in.size());
            }
        };
        port = std::make_unique<RecordingCommPort>(*comm, recorder);
        p.bus.AttachPort(port.get());
        comm->SetCommPort(kSimComPort);
        comm->Settings = "115200,n,8,1";
        ASSERT_TRUE(comm->SetPortOpen(true)) << comm->LastError();
        p.paths.DataFileDir = tp.dir.Path();
    }

    void TearDown() override
    {
        if (comm)
            comm->SetPortOpen(false);
        comm.reset();
        if (server)
            server->Stop();
    }

    template <typename F>
    auto Sim(F&& f)
    {
        return server->With(std::forward<F>(f));
    }
    bus::Bytes Flash(uint8_t address)
    {
        return Sim([&](panelsim::PanelSim& s) {
            const auto* d = s.Device(address);
            return d ? d->flash : bus::Bytes{};
        });
    }
    // An erased device: its whole flash blank (so that the simulator does
    // not grow it while blocks arrive).
    void EraseFlash(uint8_t address)
    {
        Sim([&](panelsim::PanelSim& s) {
            auto* d = s.Device(address);
            ASSERT_NE(d, nullptr);
            d->flash.assign(d->spec.flashSize, 0xFF);
        });
    }
    int BlocksWritten()
    {
        return Sim([](panelsim::PanelSim& s) { return s.BlocksWritten(); });
    }
};

} // namespace nv::test
