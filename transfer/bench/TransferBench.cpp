// Transfer time against the wire time: a 32 KiB PIC18 image and a 256 KiB
// LPC2387 image are prepared from Intel HEX files (made by srec_cat) and
// programmed into the panel simulator, which paces the line at 115200 baud,
// through the real serial-port component on a pseudo-terminal and the real
// clock. The wire time is the time the line needs for the bytes of the
// frames sent (10 bits a byte); it is also shown with the ACK frames added.
// Usage: transfer_bench [pic18|lpc|all]
#include "BusCommands.h"
#include "CommModem.h"
#include "ImagePrep.h"
#include "PanelSim.h"
#include "PortTable.h"
#include "Program.h"
#include "PtyServer.h"
#include "Transfer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Sets both the simulator's line pacing and the divisor of the wire-time figures.
constexpr int kBaud = 115200;
// The number is registered in the PortTable against the pseudo-terminal's slave path, and is then
// selected with SetCommPort.
constexpr int kComPort = 9;

// Answers every dialog without a user: Ok for messages and modals, and no file for open or save
// dialogs.
class NoPrompts : public nv::Prompts {
public:
    nv::MsgAnswer MessageBox(const nv::MessageRequest&) override { return nv::MsgAnswer::Ok; }
    std::optional<std::string> OpenFile(const nv::FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const nv::FileDialogRequest&) override { return std::nullopt; }
    nv::DialogResult ShowModal(const std::string&) override { return nv::DialogResult::Ok; }
};

// Counts the bytes written to the port.
class CountingPort : public nv::bus::BusPort {
public:
    explicit CountingPort(nv::TCommModem& comm) : comm_(comm) {}
    bool IsOpen() override { return comm_.PortOpen(); }
    bool Open() override { return comm_.SetPortOpen(true); }
    // Each Write call counts as one frame, and its bytes are added whether or not the write
    // succeeds.
    bool Write(const uint8_t* bytes, size_t count) override
    {
        bytes_ += count;
        ++frames_;
        return comm_.SetOutput(bytes, count) == nv::WriteResult::Written;
    }
    size_t bytes_ = 0, frames_ = 0;

private:
    nv::TCommModem& comm_;
};

struct Run {
    const char* name;
    const char* cpu;
    uint32_t dataStart;
    uint32_t dataLength;
    const char* sa;
    const char* ea;
};

// Writes random data, converts it to Intel HEX at dataStart, programs it through
// PrepareAndSendImage and compares the simulated flash. Returns 0 only when the transfer succeeded
// and the flash matches.
int Bench(const Run& r, const std::string& dir)
{
    // The firmware file.
    const std::string bin = dir + "/" + r.name + ".bin", hex = dir + "/" + r.name + ".hex";
    {
        // The fixed seed gives the same data on every run, so timings stay comparable.
        std::mt19937 rng(7);
        std::string data(r.dataLength, '\0');
        for (auto& c : data)
            c = char(rng() & 0xFF);
        std::ofstream(bin, std::ios::binary) << data;
    }
    // -offset places the binary at dataStart (0x3000 for lpc), so the HEX records carry device
    // addresses.
    const std::string command =
        "srec_cat '" + bin + "' -binary -offset " + std::to_string(r.dataStart) + " -o '" + hex + "' -intel";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "srec_cat failed\n");
        return 1;
    }

    std::string error;
    // Device 21, the one that the transfer below addresses, starts in bootload mode with erased
    // flash.
    auto scenario = panelsim::ParseScenario("panel-type 0\n"
                                            "device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=20.00\n"
                                            "device 21 abbr=ZE version=010000 lang=ENG defaults=000000 hw=01.00 "
                                            "mode=bootload erased=yes flash=100000\n",
                                            &error);
    if (!scenario) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    panelsim::PanelSim sim(*scenario);
    panelsim::PtyServer server(sim);
    server.SetLinePacing(kBaud);
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    nv::SystemClock clock;
    NoPrompts prompts;
    nv::Program p(clock, prompts, dir);
    p.DataFileDir = dir;
    nv::PortTable ports(dir);
    ports.Register(kComPort, server.SlavePath());
    nv::TCommModem comm(clock, ports);
    // Received bytes go into the bus's receive buffer, which is where the transfer waits for its
    // ACKs.
    comm.OnCommEvent = [&p](nv::TCommModem& c) {
        if (c.GetCommEvent() == nv::CommEvReceive) {
            const std::string in = c.GetInput();
            p.bus.AppendReceived(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        }
    };
    CountingPort port(comm);
    p.bus.AttachPort(&port);
    comm.SetCommPort(kComPort);
    comm.Settings = "115200,n,8,1";
    if (!comm.SetPortOpen(true)) {
        std::fprintf(stderr, "%s\n", comm.LastError().c_str());
        return 1;
    }

    // The timing covers the whole PrepareAndSendImage call, image preparation included.
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = nv::PrepareAndSendImage(p, 0, "21", "001", r.cpu, r.name + std::string(".hex"), r.sa, r.ea,
                                            "", "", r.name);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    comm.SetPortOpen(false);
    server.Stop();

    // Check what the device holds against the file's data.
    std::ifstream in(bin, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The check starts from the transfer's result, so a failed transfer never reports flash ok. A
    // missing device or a flash too short to hold the data also counts as a difference.
    bool same = ok;
    const auto* d = sim.Device(0x21);
    for (size_t i = 0; same && i < data.size(); ++i)
        same = d && r.dataStart + i < d->flash.size() && d->flash[r.dataStart + i] == uint8_t(data[i]);

    // Ten bits per byte. For example, 100000 bytes sent take 100000 × 10 / 115200 ≈ 8.68 s.
    const double wire = double(port.bytes_) * 10.0 / kBaud;
    // This figure assumes one 6-byte ACK per frame sent.
    const double wireWithAcks = double(port.bytes_ + port.frames_ * 6) * 10.0 / kBaud;
    std::printf("%-6s %7u bytes  %5zu frames  %8zu bytes sent  time %7.2f s  wire %6.2f s  ratio %.2f  "
                "(with ACKs: wire %6.2f s, ratio %.2f)  %s\n",
                r.name, r.dataLength, port.frames_, port.bytes_, seconds, wire, seconds / wire, wireWithAcks,
                seconds / wireWithAcks, same ? "flash ok" : "FLASH DIFFERS");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument, both runs are made.
    const std::string which = argc > 1 ? argv[1] : "all";
    char tmpl[] = "/tmp/nvbench-XXXXXX";
    // mkdtemp rewrites the XXXXXX in tmpl in place, so dir points into tmpl.
    const char* dir = ::mkdtemp(tmpl);
    if (!dir)
        return 1;
    const Run runs[] = {
        {"pic18", "PIC18", 0x0000, 0x8000, "0000", "7FFF"},
        {"lpc", "LPC2387", 0x3000, 0x40000, "3000", "7DFFF"},
    };
    int rc = 0;
    for (const auto& r : runs)
        if (which == "all" || which == r.name)
            rc |= Bench(r, dir);
    // The temporary directory is removed whatever the outcome.
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return rc;
}
