// Figures of the serial-port component over a pseudo-terminal:
//  - round trip of a 6-byte frame through TCommModem to a peer that echoes
//    it (p50, p99), beside the same round trip done with plain reads and
//    writes on the device, so that the component's own share shows;
//  - throughput of 1 MiB written through the component.
// Usage: serial_bench [round trips, default 5000]
#include "CommModem.h"
#include "PortTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clk = std::chrono::steady_clock;

namespace {

double Us(Clk::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// The samples are taken by value, so sorting leaves the caller's vector unchanged. The index is p%
// of the size, rounded down and capped at the last element: 5000 samples at p99 give index 4950.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    return v[i];
}

// Echoes every byte from the master side back until told to stop.
struct EchoPeer {
    int master;
    std::atomic<bool> stop{false};
    std::atomic<bool> echo{true};
    std::atomic<size_t> received{0};
    std::thread t;
    // The thread starts in the constructor and polls with a 20 ms timeout, so it notices stop
    // within about 20 ms.
    explicit EchoPeer(int m) : master(m)
    {
        t = std::thread([this] {
            std::vector<uint8_t> buf(65536);
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::read(master, buf.data(), buf.size());
                if (n <= 0)
                    continue;
                // Bytes are counted before the echo flag is checked, so the throughput phase
                // counts bytes without sending them back.
                received += size_t(n);
                if (!echo)
                    continue;
                ssize_t off = 0;
                // Short writes resume from `off` until every byte read has been sent back.
                while (off < n) {
                    const ssize_t w = ::write(master, buf.data() + off, size_t(n - off));
                    if (w > 0)
                        off += w;
                }
            }
        });
    }
    ~EchoPeer()
    {
        stop = true;
        t.join();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // At least 100 rounds are run; a non-numeric argument makes atoi give 0, which becomes 100.
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // mkdtemp fills in the X's in place; the table file is created in this folder.
    char dir[] = "/tmp/serial_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    nv::SystemClock clock;
    // An empty by-id folder turns the link lookup off, so the pty is stored under its own name.
    nv::PortTable table(dir, "");
    // Number 7 is the one later opened through SetCommPort(7).
    table.Register(7, name);

    const uint8_t frame[6] = {0x55, 0xFE, 0xF6, 0x01, 0x10, 0x5C};

    // Plain device round trip (no component) as the baseline.
    std::vector<double> plain;
    {
        ::close(slave);
        // The slave is opened again by name and made raw, so bytes pass unchanged and a read
        // returns without waiting for a line end.
        slave = ::open(name, O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        EchoPeer peer(master);
        uint8_t back[64];
        for (int i = 0; i < rounds; ++i) {
            const auto t0 = Clk::now();
            if (::write(slave, frame, sizeof frame) != sizeof frame)
                return 1;
            size_t got = 0;
            // The echo may come back in pieces, so reading goes on until all six bytes are back.
            while (got < sizeof frame) {
                const ssize_t n = ::read(slave, back, sizeof back);
                if (n > 0)
                    got += size_t(n);
            }
            plain.push_back(Us(Clk::now() - t0));
        }
        ::close(slave);
    }

    nv::TCommModem comm(clock, table);
    comm.CommEventHandle(); // no handler yet: nothing happens
    std::mutex m;
    std::condition_variable cv;
    size_t got = 0;
    // Runs on the reader thread: it takes the input, counts its bytes under `m` and wakes the
    // timing loop.
    comm.OnCommEvent = [&](nv::TCommModem& c) {
        if (c.GetCommEvent() != nv::CommEvReceive)
            return;
        const size_t n = c.GetInput().size();
        std::lock_guard<std::mutex> g(m);
        got += n;
        cv.notify_one();
    };
    comm.SetCommPort(7);
    comm.Settings = "115200,n,8,1";
    if (!comm.SetPortOpen(true)) {
        std::fprintf(stderr, "open failed: %s\n", comm.LastError().c_str());
        return 1;
    }

    std::vector<double> viaComponent;
    {
        EchoPeer peer(master);
        for (int i = 0; i < rounds; ++i) {
            {
                std::lock_guard<std::mutex> g(m);
                // Reset under the lock because the reader thread updates `got`.
                got = 0;
            }
            const auto t0 = Clk::now();
            if (comm.SetOutput(frame, sizeof frame) != nv::WriteResult::Written) {
                std::fprintf(stderr, "write failed\n");
                return 1;
            }
            std::unique_lock<std::mutex> g(m);
            // The predicate covers spurious wakeups and a notify sent before the wait began.
            cv.wait(g, [&] { return got >= sizeof frame; });
            viaComponent.push_back(Us(Clk::now() - t0));
        }
    }

    double mibPerS = 0, writeMs = 0;
    {
        EchoPeer peer(master);
        // With the echo off, the peer only counts bytes and the component receives nothing back.
        peer.echo = false;
        const std::string mib(1 << 20, '\xA5');
        // Raised so the 1 MiB write does not end TimedOut.
        comm.WriteTimeOut = 60000;
        const auto t0 = Clk::now();
        const auto r = comm.SetOutput(mib);
        const auto t1 = Clk::now();
        // SetOutput can return before the peer has read everything; this waits until the peer's
        // count reaches the full size.
        while (peer.received < mib.size())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const auto t2 = Clk::now();
        if (r != nv::WriteResult::Written) {
            std::fprintf(stderr, "1 MiB write: %s\n", nv::WriteResultText(r));
            return 1;
        }
        writeMs = Us(t1 - t0) / 1000.0;
        // This is measured from the start of the write until the peer had every byte: 250 ms would
        // give 4 MiB/s.
        mibPerS = 1.0 / std::chrono::duration<double>(t2 - t0).count();
    }
    comm.SetPortOpen(false);
    ::close(master);
    // The port is closed first, then the entry is removed; the file is deleted before the folder,
    // since rmdir needs an empty folder.
    table.Unregister(7);
    ::unlink(table.FilePath().c_str());
    ::rmdir(dir);

    const double p50c = Percentile(viaComponent, 50), p99c = Percentile(viaComponent, 99);
    const double p50p = Percentile(plain, 50), p99p = Percentile(plain, 99);
    std::printf("6-byte frame round trip over a pty, %d rounds\n", rounds);
    std::printf("  plain device        p50 %8.1f us  p99 %8.1f us\n", p50p, p99p);
    std::printf("  through TCommModem  p50 %8.1f us  p99 %8.1f us\n", p50c, p99c);
    // This is the difference of the two percentiles, not a percentile of per-round differences.
    std::printf("  added by component  p50 %8.1f us  p99 %8.1f us (goal: p99 < 1000 us)\n", p50c - p50p,
                p99c - p99p);
    std::printf("1 MiB written through TCommModem: SetOutput returned after %.1f ms, peer had all after %.1f ms "
                "(%.1f MiB/s)\n",
                writeMs, 1000.0 / mibPerS, mibPerS);
    return 0;
}
