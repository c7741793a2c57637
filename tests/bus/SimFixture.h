// A Program talking to the panel simulator over a pseudo-terminal through
// the real serial-port component, on a fast clock. Replies cross three
// threads (the simulator's, the reader, the waiting one), which a loaded
// machine may run late: the scale leaves every wait for a reply at least a
// second of real time (time scale 2: the 2 s write time-out takes 1 s, the
// 3 s ACK wait 1.5 s).
#pragma once

#include "BusCommands.h"
#include "CommModem.h"
#include "PanelSim.h"
#include "PortTable.h"
#include "PtyServer.h"
#include "SerialBusPort.h"
#include "SessionFiles.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace nv {

inline void PrintTo(SendResult r, std::ostream* os)
{
    switch (r) {
    case SendResult::Ack: *os << "Ack"; break;
    case SendResult::Nack: *os << "Nack"; break;
    case SendResult::Timeout: *os << "Timeout"; break;
    case SendResult::PortError: *os << "PortError"; break;
    }
}

} // namespace nv

namespace nv::test {

// Counts the writes of the session file DevStatus.INI, which it leaves
// unwritten, while it lives.
class SessionFileWrites {
public:
    SessionFileWrites()
    {
        SetSessionFileWriter([this](const std::string&, std::string_view, std::string*) {
            ++count_;
            return true;
        });
    }
    ~SessionFileWrites() { SetSessionFileWriter(nullptr); }
    SessionFileWrites(const SessionFileWrites&) = delete;
    SessionFileWrites& operator=(const SessionFileWrites&) = delete;
    int count() const { return count_; }

private:
    int count_ = 0;
};

// For tests whose replies come on the waiting thread itself: the 3 s ACK
// wait still keeps a second of real time, for polls that a loaded machine
// runs late.
inline constexpr double kBusTimeScale = 3.0;
// For tests over the simulator (see above).
inline constexpr double kSimTimeScale = 2.0;
inline constexpr int kSimComPort = 7;

template <int Scale>
class SimBusAt : public ::testing::Test {
protected:
    static constexpr double kScale = Scale;
    TestProgram tp{kScale};
    Program& p = tp.program;
    std::unique_ptr<panelsim::PanelSim> sim;
    std::unique_ptr<panelsim::PtyServer> server;
    std::unique_ptr<PortTable> ports;
    std::unique_ptr<TCommModem> comm;
    std::unique_ptr<SerialBusPort> port;

    // Starts the simulator with a scenario and opens the program's port on
    // it at `settings` (the working speed unless told otherwise).
    void Start(const std::string& scenario, const std::string& settings = "115200,n,8,1")
    {
        std::string error;
        auto s = panelsim::ParseScenario(scenario, &error);
        ASSERT_TRUE(s) << error;
        sim = std::make_unique<panelsim::PanelSim>(*s);
        server = std::make_unique<panelsim::PtyServer>(*sim, kScale);
        ASSERT_TRUE(server->Start(&error)) << error;
        ports = std::make_unique<PortTable>(p.paths.ExeDir);
        ASSERT_TRUE(ports->Register(kSimComPort, server->SlavePath()));
        comm = std::make_unique<TCommModem>(tp.clock, *ports);
        port = std::make_unique<SerialBusPort>(*comm);
        p.settings.CommPort = kSimComPort;
        // A second start in one test replaces the opening of the first.
        p.bus.services.openPortWithSettings = nullptr;
        AttachSerialPort(p, *comm, *port);
        ASSERT_TRUE(OpenPortWithSettings(p, settings)) << comm->LastError();
    }

    void TearDown() override
    {
        p.bus.AttachPort(nullptr);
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
    int Requests(uint8_t dest, uint8_t cmd)
    {
        return Sim([&](panelsim::PanelSim& s) { return s.CountRequests(dest, cmd); });
    }

    // The log texts without their time stamps.
    std::vector<std::string> Log() { return LogTexts(p); }
    int LogCount(const std::string& text) { return LogTextCount(p, text); }
    bool Logged(const std::string& text) { return LogCount(text) > 0; }
    bool LoggedPrefix(const std::string& prefix)
    {
        for (const auto& l : Log())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // Clock milliseconds that `f` takes.
    template <typename F>
    uint32_t Timed(F&& f)
    {
        const uint32_t start = p.TickCount();
        f();
        return p.TickCount() - start;
    }
};

using SimBus = SimBusAt<int(kSimTimeScale)>;
// For tests that race a reply delay against a time-out: real time, so that
// a second or more lies between the two.
using SlowSimBus = SimBusAt<1>;

// A panel with a CP, a PSTN module, two keypads and a voice memory.
inline const char* kBasicPanel = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00
device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02 new-version=020305
device 11 abbr=KB version=030000 lang=ENG defaults=000000 hw=02.00
device 12 abbr=KB version=030000 lang=ENG defaults=000000 hw=02.00
device EF abbr=VM version=040000 lang=ENG defaults=000000 hw=03.00
)";

} // namespace nv::test
