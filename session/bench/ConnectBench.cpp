// Wall time of a connect against the time its road prescribes: Connect (the
// real clock) to the panel simulator on a pseudo-terminal paced at 115200
// baud, through the real serial-port component, for a panel of the first
// kind behind the Tarvix module with a control panel and two bus devices
// (PSTN and HA). The prescribed time is the sum of the waits of that road,
// listed below, and the line's time for the bytes that crossed the terminal
// both ways (10 bits a byte).
//
//   connect_bench [runs] [-v]     (default 3; -v prints the log of each run,
//   stamped in milliseconds)
#include "SessionBenchRig.h"

#include "Connect.h"

namespace {

using nv::bench::PrescribedWait;

constexpr const char* kScenario = R"(
panel-type 0
speed 115200
module hw 10 sw 22
device 01 abbr=CP version=010203 lang=ENG defaults=001122 hw=01.00
device F3 abbr=PS version=020304 lang=ENG defaults=FFFFFF hw=01.02 flash=8000 new-version=020305
device 41 abbr=HA version=020000 lang=ENG defaults=000000 hw=01.00 flash=4000 unit=2 new-version=020001
)";

constexpr const char* kSections =
    "[CP001]\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\nSV=CP010204ENG001122\r\nFILE=cp.mhx\r\n"
    "[PSTN001]\r\nCPU=PIC18\r\nSA=0400\r\nEA=7FFF\r\nSV=PS020305ENGFFFFFF\r\nFILE=pstn.hex\r\n"
    "[HA001]\r\nCPU=PIC16\r\nSA=0000\r\nEA=1E03\r\nSV=HA020001ENG000000\r\nFILE=ha.hex\r\n";

constexpr int kSlots = 19;

// The waits of a fresh connect to this panel, in the order they come. Every
// device answers at once, so no time-out is waited out and the scan ends
// after its first pass; the replies themselves are waited for only as long
// as the line takes to carry them (the wire time, added separately).
std::vector<PrescribedWait> ConnectWaits(int autodetectAttempts)
{
    return {
        // The bus is woken with one byte at 300 baud, then left alone.
        {"wake-up: pause after the wake-up byte", 1, 2000},
        // Autodetect pauses before it opens the port at the working speed.
        {"autodetect: pause before opening at the working speed", 1, 200},
        // Each attempt to find the module: a 2 ms sleep and a 50 ms pause
        // before its status request; an attempt whose reply is not there at
        // its one poll (2 ms) leaves it to the next attempt.
        {"autodetect: sleep and pause before each status request", autodetectAttempts, 2 + 50},
        {"autodetect: poll of an attempt not yet answered", autodetectAttempts - 1, 2},
        // After the module answered.
        {"pause after autodetect", 1, 200},
        // BUS normal mode, first try: 500 ms before the mode command,
        // 700 ms after it, then the confirming status request.
        {"BUS normal mode: pauses before and after the mode command", 1, 500 + 700},
        // The active-device scan starts with a pause of its own.
        {"device scan: pause before the first pass", 1, 1000},
        // One pass: a pause before the module status request of every slot.
        {"device scan: pause before each slot's status request", kSlots, 70},
    };
}

nv::bench::TimedRun RunOnce(bool verbose)
{
    nv::bench::SessionRig rig;
    nv::bench::TimedRun out;
    if (!rig.Start(kScenario))
        return out;
    rig.WriteFolder(kSections);
    nv::Program& p = rig.p();
    const uint64_t before = rig.WireBytes();
    out.seconds = nv::bench::Seconds([&] { nv::AcConnectExecute(p); });
    out.wireBytes = rig.WireBytes() - before;
    // Module status requests: the autodetect's, one confirming the BUS
    // mode and one per slot of the scan's pass.
    const int autodetectAttempts = rig.Requests(0xFE, 0x44) - 1 - kSlots;

    // The road timed must be the one listed: Update offered with the three
    // devices ticked, one scan pass, and no question on the way.
    int ticked = 0;
    for (int i = 0; i < nv::kDeviceSlots; ++i)
        ticked += p.view.Row(i).ticked;
    out.ok = p.view.Control("BitBtnUpdate").enabled && ticked == 3 && rig.prompts.unexpected.empty() &&
             autodetectAttempts >= 1 && rig.Requests(0x01, 0x0E) == 1;
    if (out.ok)
        out.waits = ConnectWaits(autodetectAttempts);
    else
        std::fprintf(stderr, "connect: Update %s, %d ticked, %d autodetect attempts\n",
                     p.view.Control("BitBtnUpdate").enabled ? "enabled" : "disabled", ticked, autodetectAttempts);
    rig.ReportEnd(out.ok, verbose);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    return nv::bench::BenchMain(argc, argv, "connect", "Tarvix module, panel of the first kind, CP + PSTN + HA",
                                RunOnce);
}
