// Round trips on the panel bus against the simulator over a pseudo-terminal:
// module status request -> reply parsed, through the serial-port component
// and the frame layer. The same exchange done with bare reads and writes on
// the terminal gives the baseline; the difference is what the program adds.
//
//   bus_bench [round trips]     (default 2000)
#include "BusCommands.h"
#include "NoPrompts.h"
#include "CommModem.h"
#include "PanelSim.h"
#include "PortTable.h"
#include "PtyServer.h"
#include "SerialBusPort.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using nv::NoPrompts;

using Clock = std::chrono::steady_clock;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes the samples by value, so sorting here leaves the caller's vector in its original order;
// the caller sorts raw itself before reading its median.
void Report(const char* what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    // Percentile by index q times the sample count, clamped to the last element: with 2000 samples
    // p50 reads index 1000 and p99 index 1980.
    auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    std::printf("%-34s p50 %8.1f us   p99 %8.1f us   max %8.1f us\n", what, at(0.50), at(0.99), us.back());
}

const char* kScenario = "panel-type 0\nspeed 115200\ndevice 01 abbr=CP\n";

} // namespace

int main(int argc, char** argv)
{
    // The count never drops below 10: "5" gives 10, and a non-numeric argument, read by atoi as 0,
    // also gives 10.
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    std::string error;
    auto scenario = panelsim::ParseScenario(kScenario, &error);
    panelsim::PanelSim sim(*scenario);
    panelsim::PtyServer server(sim);
    if (!server.Start(&error)) {
        std::fprintf(stderr, "bus_bench: %s\n", error.c_str());
        return 1;
    }

    // Baseline: bare terminal I/O against the same simulator.
    std::vector<double> raw;
    {
        const int fd = ::open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(fd, &tio);
        // Raw mode so the terminal passes every byte through without line editing or character
        // translation.
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
        // The same fixed request bytes are written unchanged each round, so the baseline timing
        // contains no frame building.
        const uint8_t req[6] = {0x00, 0xFE, 0xF6, 0x02, 0x44, 0xB1};
        uint8_t buf[64];
        for (int i = 0; i < rounds; ++i) {
            const auto t0 = Clock::now();
            if (::write(fd, req, sizeof req) != ssize_t(sizeof req))
                return 1;
            size_t got = 0;
            // Reads accumulate in buf until at least 8 bytes have arrived, joining a reply split
            // across several reads; a poll error or one second without data ends the program with
            // status 1.
            while (got < 8) {
                pollfd p = {fd, POLLIN, 0};
                if (::poll(&p, 1, 1000) <= 0)
                    return 1;
                const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
                if (n > 0)
                    got += size_t(n);
            }
            raw.push_back(Us(Clock::now() - t0));
        }
        ::close(fd);
    }

    // The program's way: TCommModem, the receive buffer and the parser.
    char dir[] = "/tmp/bus_bench.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir then names the new folder that the Program and
    // the port table are given.
    if (!mkdtemp(dir))
        return 1;
    nv::SystemClock clock;
    NoPrompts prompts;
    nv::Program p(clock, prompts, dir);
    nv::PortTable ports(dir);
    ports.Register(9, server.SlavePath());
    nv::TCommModem comm(clock, ports);
    nv::SerialBusPort port(comm);
    // Port number 9 is the one registered above to the pseudo-terminal's slave path.
    p.settings.CommPort = 9;
    nv::AttachSerialPort(p, comm, port);
    if (!nv::OpenPortWithSettings(p, "115200,n,8,1")) {
        std::fprintf(stderr, "bus_bench: %s\n", comm.LastError().c_str());
        return 1;
    }
    std::vector<double> program;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        // Emptied before each request so bytes left from an earlier round are not read as this
        // round's reply.
        p.bus.ClearReceiveBuffer();
        nv::SendModuleStatusRequest(p.bus);
        const uint32_t start = p.TickCount();
        bool ok = false;
        // Wait_ResponseStatus is polled repeatedly until it reports a reply or kStatusTimeoutMs
        // passes since start, measured on the program's own tick count.
        while (!ok && !p.TimeElapsed(start, nv::kStatusTimeoutMs))
            ok = nv::Wait_ResponseStatus(p.bus, nv::EnvOf(p));
        if (!ok) {
            std::fprintf(stderr, "bus_bench: no reply at round %d\n", i);
            return 1;
        }
        program.push_back(Us(Clock::now() - t0));
    }
    // The port is closed before the server stops, then the registration and the folder's
    // PortNumbers.INI are removed so rmdir finds the folder empty.
    comm.SetPortOpen(false);
    server.Stop();
    ports.Unregister(9);
    std::remove((std::string(dir) + "/PortNumbers.INI").c_str());
    ::rmdir(dir);

    std::printf("%d round trips (module status request and reply) over a pseudo-terminal\n", rounds);
    Report("bare terminal I/O (baseline)", raw);
    Report("program (component + frame layer)", program);
    std::vector<double> added;
    std::sort(raw.begin(), raw.end());
    // Median of the sorted baseline; each program sample minus it gives the added time, which is
    // negative when a program round beat that median.
    const double rawP50 = raw[raw.size() / 2];
    for (double v : program)
        added.push_back(v - rawP50);
    Report("added beyond the baseline p50", added);
    return 0;
}
