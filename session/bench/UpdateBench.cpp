// Wall time of a whole update against the time its road prescribes: after a
// connect (not timed), Update (the real clock) programs a control panel
// (FUJITSU, its parameter memory read, converted and written back) and two
// bus devices (PSTN on a PIC18, HA on a PIC16) of the panel simulator on a
// pseudo-terminal that paces the line at 115200 baud, through the real
// serial-port component, up to the end of the session. The prescribed time
// is the sum of the waits of that road, listed below, and the line's time
// for the bytes that crossed the terminal both ways (10 bits a byte).
//
//   update_bench [runs] [-v]     (default 3; -v prints the log of each run,
//   stamped in milliseconds)
#include "SessionBenchRig.h"

#include "Connect.h"
#include "DemoUpdatePanel.h"
#include "UpdateRun.h"

#include <random>

namespace {

using nv::bench::PrescribedWait;

const std::string kScenario = panelsim::kDemoUpdatePanel;
constexpr const char* kSections = panelsim::kDemoUpdateSections;

constexpr uint8_t kCpAddress = 0x01, kPstnAddress = 0xF3, kHaAddress = 0x41;
constexpr int kDevices = 3;

// What the road sent, counted by the simulator.
struct Counts {
    int programBlocks = 0;     // program-block frames, all three devices
    int parameterWrites = 0;   // parameter-memory write frames
    int autodetectAttempts = 0; // module status requests of the autodetect after the update
};

// The waits of an update of the three devices, in the order they come. Every
// device answers at once, so no time-out is waited out; replies are waited
// for only as long as the line takes to carry them (the wire time, added
// separately), and so are the ends of the transfer threads, which the main
// thread notices at its next 10 ms look.
std::vector<PrescribedWait> UpdateWaits(const Counts& c)
{
    return {
        // The enter-bootload broadcast, three times, each followed by a pause.
        {"enter-bootload broadcasts: pause after each", 3, 200},
        // BUS bootload mode, first try: a pause after the mode command, then
        // the confirming status request.
        {"BUS bootload mode: pause after the mode command", 1, 500},
        // The devices settle in bootload mode before they are asked.
        {"pause before the bootload check", 1, 3000},
        // Each device: the erase, then the pause before its status request.
        {"erase: pause before the status request", kDevices, 3000},
        // After a confirmed erase, before the image is sent.
        {"pause after the erase", kDevices, 500},
        // Every frame that waits for an ACK (program blocks and parameter
        // writes) is sent after a pause of at least 6 ms, slept in 10 ms steps.
        {"pause before each program block", c.programBlocks, 10},
        {"pause before each parameter-memory write", c.parameterWrites, 10},
        // After the end-of-programming command, before the status request.
        {"pause after the end of programming", kDevices, 600},
        // The run ends with the exit from bootload mode.
        {"pause before the exit from bootload mode", 1, 200},
        {"exit from bootload mode: wait for the devices to restart", 1, 13000},
        // The end of the session wakes the bus twice.
        {"wake-up: pause after each of the two wake-up bytes", 2, 2000},
        // Autodetect, as in the connect.
        {"autodetect: pause before opening at the working speed", 1, 200},
        {"autodetect: sleep and pause before each status request", c.autodetectAttempts, 2 + 50},
        {"autodetect: poll of an attempt not yet answered", c.autodetectAttempts - 1, 2},
        {"pause after autodetect", 1, 200},
        // BUS normal mode, first try: before and after the mode command.
        {"BUS normal mode: pauses before and after the mode command", 1, 500 + 700},
        // The poll of the devices after the update starts with a pause; its
        // first pass finds all three.
        {"after-update poll: pause before the first pass", 1, 2000},
    };
}


int Blocks(nv::bench::SessionRig& rig, uint8_t address) { return rig.Requests(address, 0x00); }

// The firmware files: random data over a device's range, written by
// srec_cat; the flash of the simulated device must hold it afterwards.
struct Firmware {
    const char* file;
    uint8_t address;
    uint32_t first;  // file address of the first byte
    uint32_t length; // bytes
    bool motorola;
};
constexpr Firmware kFirmware[] = {
    {"cp.mhx", kCpAddress, 0xFC0000, 0x10000, true},  // 64 KiB of the CP's 256 KiB
    {"pstn.hex", kPstnAddress, 0x400, 0x7C00, false}, // all of 0400 to 7FFF
    {"ha.hex", kHaAddress, 0x0, 0x3C08, false},       // words 0000 to 1E03
};

std::string DataOf(const Firmware& f)
{
    std::mt19937 rng(f.address);
    std::string data(f.length, '\0');
    for (auto& c : data)
        c = char(rng() & 0xFF);
    return data;
}

bool MakeFirmwareFile(nv::bench::SessionRig& rig, const Firmware& f)
{
    const std::string bin = rig.File(std::string(f.file) + ".bin");
    rig.Write(std::string(f.file) + ".bin", DataOf(f));
    // S-records with CR LF between them, as the Windows tools write them.
    const std::string command = "srec_cat '" + bin + "' -binary -offset " + std::to_string(f.first) + " -o '" +
                                rig.File(f.file) + (f.motorola ? "' -motorola -line-termination=crlf" : "' -intel");
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "update: srec_cat failed: %s\n", command.c_str());
        return false;
    }
    return true;
}

bool FlashHolds(nv::bench::SessionRig& rig, const Firmware& f)
{
    const std::string data = DataOf(f);
    return rig.Sim([&](panelsim::PanelSim& s) {
        for (uint32_t i = 0; i < f.length; ++i)
            if (s.FlashByte(f.address, f.first + i) != uint8_t(data[i]))
                return false;
        return true;
    });
}

nv::bench::TimedRun RunOnce(bool verbose)
{
    nv::bench::SessionRig rig;
    nv::bench::TimedRun out;
    Counts counts;
    if (!rig.Start(kScenario))
        return out;
    rig.WriteFolder(kSections);
    for (const auto& f : kFirmware)
        if (!MakeFirmwareFile(rig, f))
            return out;
    std::filesystem::create_directories(rig.File("ConvInfo"));
    nv::Program& p = rig.p();
    std::string result;
    rig.prompts.onModal = [&](const std::string& windowClass) {
        if (windowClass == "TFormUpdateErr")
            result = p.session.UpdateDone && !p.session.UpdateError ? "Update complete." : "Update failed.";
    };

    nv::AcConnectExecute(p);
    if (!p.view.Control("BitBtnUpdate").enabled) {
        std::fprintf(stderr, "update: the connect did not offer Update\n");
        rig.DumpLog();
        return out;
    }
    const int statusBefore = rig.Requests(0xFE, 0x44);
    const uint64_t before = rig.WireBytes();
    out.seconds = nv::bench::Seconds([&] { nv::BitBtnUpdateClick(p); });
    out.wireBytes = rig.WireBytes() - before;
    counts.programBlocks = Blocks(rig, kCpAddress) + Blocks(rig, kPstnAddress) + Blocks(rig, kHaAddress);
    counts.parameterWrites = rig.Requests(kCpAddress, 0x10);
    // Module status requests of the update: one confirming the bootload
    // mode, the autodetect's, one confirming the normal mode.
    counts.autodetectAttempts = rig.Requests(0xFE, 0x44) - statusBefore - 2;

    // The road timed must be the one listed: every device programmed once,
    // its parameters carried, all three answering after the update.
    out.ok = result == "Update complete." && rig.prompts.unexpected.empty() &&
             rig.LogCount("Active device after  update:3") == 1 && rig.LogCount("CP Parameters Download complete") == 1 &&
             rig.Requests(kCpAddress, 0x0C) == 1 && rig.Requests(kPstnAddress, 0x0C) == 1 &&
             rig.Requests(kHaAddress, 0x0C) == 1 && counts.autodetectAttempts >= 1;
    for (const auto& f : kFirmware)
        if (!FlashHolds(rig, f)) {
            std::fprintf(stderr, "update: the flash of %02X does not hold %s\n", f.address, f.file);
            out.ok = false;
        }
    if (out.ok)
        out.waits = UpdateWaits(counts);
    else
        std::fprintf(stderr, "update: result \"%s\", %d autodetect attempts\n", result.c_str(),
                     counts.autodetectAttempts);
    rig.ReportEnd(out.ok, verbose);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    return nv::bench::BenchMain(argc, argv, "update",
                                "Tarvix module, panel of the first kind, CP (parameters carried) + PSTN + HA", RunOnce);
}
