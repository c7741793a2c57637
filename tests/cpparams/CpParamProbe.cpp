// Carries a simulated panel's parameter memory across a CP update the way
// NorvaneKQ does, with the conversion library it is linked with (the
// stand-in, or the real one in its place): UpdateCPParameters, and when that
// returns true DownloadCPParameters. The tests copy it with libTamrel.so and
// libKelvadex.so into a temporary folder with ConvInfo folders, which then
// is the program's folder, and run it there.
//
//   cpparams_probe CURRENT TARGET PANELTYPE
//
// CURRENT and TARGET are the CP's software version strings ("CP010201").
// Prints "result=0|1", then "log=" + each log line; writes the simulator's
// parameter memory before and after to before.bin and after.bin.
#include "BusCommands.h"
#include "CommModem.h"
#include "CpParamConversion.h"
#include "CpParamTransfer.h"
#include "Files.h"
#include "LinkedTamrel.h"
#include "PanelSim.h"
#include "PortTable.h"
#include "PtyServer.h"
#include "SerialBusPort.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class NoPrompts : public nv::Prompts {
public:
    nv::MsgAnswer MessageBox(const nv::MessageRequest& r) override
    {
        std::printf("prompt=%s\n", r.text.c_str());
        return nv::MsgAnswer::Cancel;
    }
    std::optional<std::string> OpenFile(const nv::FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const nv::FileDialogRequest&) override { return std::nullopt; }
    nv::DialogResult ShowModal(const std::string&) override { return nv::DialogResult::Cancel; }
};

std::string ExeDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    return nv::DirName(path);
}

std::string Bytes(const panelsim::Bytes& b) { return std::string(b.begin(), b.end()); }

constexpr double kScale = 10.0;
constexpr int kComPort = 3;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cpparams_probe CURRENT TARGET PANELTYPE\n");
        return 2;
    }
    const std::string dir = ExeDir();
    std::string error;
    auto scenario = panelsim::ParseScenario("panel-type 0\ndevice 01 abbr=CP version=010201 hw=20.00\n", &error);
    if (!scenario) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    panelsim::PanelSim sim(*scenario);
    panelsim::PtyServer server(sim, kScale);
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    nv::ScaledClock clock(kScale);
    NoPrompts prompts;
    nv::LinkedTamrel tamrel;
    nv::Program p(clock, prompts, dir);
    p.tamrel = &tamrel;
    p.log.timeText = [] { return std::string("12:00:00"); };
    nv::PortTable ports(dir);
    ports.Register(kComPort, server.SlavePath());
    nv::TCommModem comm(clock, ports);
    nv::SerialBusPort port(comm);
    p.settings.CommPort = kComPort;
    nv::AttachSerialPort(p, comm, port);
    if (!nv::OpenPortWithSettings(p, "115200,n,8,1")) {
        std::fprintf(stderr, "cannot open the port: %s\n", comm.LastError().c_str());
        return 1;
    }

    p.panel.devices[nv::kCP].updateRecord.SV = argv[1];
    p.panel.devices[nv::kCP].targetSV = argv[2];
    p.panel.PanelType = std::atoi(argv[3]);
    const panelsim::Bytes before = server.With([](panelsim::PanelSim& s) { return s.CpParams(); });
    bool result = nv::UpdateCPParameters(p);
    if (result)
        result = nv::DownloadCPParameters(p);
    p.Pump();
    const panelsim::Bytes after = server.With([](panelsim::PanelSim& s) { return s.CpParams(); });

    p.bus.AttachPort(nullptr);
    comm.SetPortOpen(false);
    server.Stop();

    nv::WriteFileAtomic(nv::JoinPath(dir, "before.bin"), Bytes(before));
    nv::WriteFileAtomic(nv::JoinPath(dir, "after.bin"), Bytes(after));
    std::printf("result=%d\n", result ? 1 : 0);
    for (const auto& line : p.view.LogLines())
        std::printf("log=%s\n", line.size() > 11 ? line.substr(11).c_str() : line.c_str());
    return 0;
}
