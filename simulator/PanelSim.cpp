/*
 * Simulates a panel on the serial line for tests: bytes from the program go through Receive into
 * the request decoder, each decoded request is journaled and dispatched to the module, broadcast
 * or device handler, and answers leave as timed Output pieces. Scripted faults from the scenario
 * change those answers; Hit counts every event a fault aims at and fires inside its window, while
 * Always applies whenever a fault of the kind exists. Device flash and boot state, the CP
 * parameter memory, bus mode and power survive restarts through SaveState and LoadState.
 */
#include "PanelSim.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace panelsim {

namespace {
constexpr uint8_t kModule = 0xFE;
constexpr uint8_t kBroadcast = 0x00;
constexpr uint8_t kCp = 0x01;
constexpr uint8_t kAck = 0x55;
constexpr uint8_t kNack = 0x0F;
// Size of the CP parameter memory; reads past it get no answer and writes past it are refused.
constexpr size_t kParamSize = 4096;
// The fault target of the CP's parameter-memory frames.
constexpr const char* kParamsTarget = "params";
} // namespace

std::string Hex2(uint8_t v)
{
    char buf[4];
    // Two upper-case hex digits, the form used in journal keys, fault targets and flash file
    // names.
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

PanelSim::PanelSim(Scenario scenario) : scenario_(std::move(scenario))
{
    // Each device starts from its scenario spec; id is a working copy that an end-of-programming
    // frame may rewrite.
    for (const auto& [addr, spec] : scenario_.devices) {
        SimDevice d;
        d.spec = spec;
        d.id = spec.id;
        d.bootload = spec.mode == "bootload";
        d.hasProgram = spec.hasProgram;
        d.erased = spec.erased;
        devices_[addr] = d;
    }
    for (const auto& f : scenario_.faults)
        faults_.push_back({f, 0});
    cpParams_ = scenario_.cpParams;
    // The parameter memory is always kParamSize bytes: shorter scenario data is padded with 0xFF,
    // longer data is cut.
    cpParams_.resize(kParamSize, 0xFF);
}

const SimDevice* PanelSim::Device(uint8_t address) const
{
    auto it = devices_.find(address);
    return it == devices_.end() ? nullptr : &it->second;
}

SimDevice* PanelSim::Device(uint8_t address)
{
    auto it = devices_.find(address);
    return it == devices_.end() ? nullptr : &it->second;
}

uint8_t PanelSim::FlashByte(uint8_t address, size_t byteAddress) const
{
    const SimDevice* d = Device(address);
    // Unknown devices and bytes past the highest written one read as 0xFF, like erased flash.
    if (!d || byteAddress >= d->flash.size())
        return 0xFF;
    return d->flash[byteAddress];
}

int PanelSim::CountRequests(uint8_t destination, uint8_t command) const
{
    // Matches the "DD CC" entries Handle journals, e.g. destination 0x01 with command 0x09 is "01
    // 09"; wake, list, off and noise entries never match.
    const std::string key = Hex2(destination) + " " + Hex2(command);
    return int(std::count(journal_.begin(), journal_.end(), key));
}

namespace {
// A fault aimed at `faultTarget` counts events of `target`: its own, every
// event for "any", and the CP's parameter-memory frames also for the CP.
bool Aims(const std::string& faultTarget, const std::string& target)
{
    return faultTarget == "any" || faultTarget == target || (target == kParamsTarget && faultTarget == "01");
}
} // namespace

PanelSim::FaultState* PanelSim::Hit(const std::string& kind, const std::string& target)
{
    FaultState* hit = nullptr;
    for (auto& f : faults_) {
        if (f.spec.kind != kind || !Aims(f.spec.target, target))
            continue;
        ++f.seen;
        // Every aimed fault advances its count even when an earlier one already fired, so each
        // keeps its own numbering. Example: at 2 with count 1 fires only on the second event;
        // count 0 fires from event at onwards.
        const bool inRange = f.seen >= f.spec.at && (f.spec.count == 0 || f.seen < f.spec.at + f.spec.count);
        if (inRange && !hit)
            hit = &f;
    }
    return hit;
}

bool PanelSim::Always(const std::string& kind, const std::string& target) const
{
    // Ignores at and count: a fault of the kind and target holds for the whole run.
    for (const auto& f : faults_)
        if (f.spec.kind == kind && Aims(f.spec.target, target))
            return true;
    return false;
}

std::vector<Output> PanelSim::Receive(const uint8_t* bytes, size_t count, int baud)
{
    std::vector<Output> out;
    // A baud of zero or less is neither slow nor noise.
    const bool slow = baud > 0 && baud <= 1200;
    // At a speed other than the module's the line carries noise only.
    if (baud > 1200 && baud != scenario_.speed) {
        journal_.push_back("noise");
        return out;
    }
    decoder_.Feed(bytes, count, slow);
    // Every request the decoder can complete is handled, in order, before Receive returns.
    while (auto r = decoder_.Next())
        Handle(*r, out);
    return out;
}

void PanelSim::Reply(const std::string& target, Bytes frame, std::vector<Output>& out)
{
    // Faults are tried in this order, each Hit advancing its counters; a no-reply drop returns
    // before the later kinds count this reply.
    if (Hit("no-reply", target))
        return;
    int delay = scenario_.replyDelayMs;
    if (auto* f = Hit("delay", target))
        delay += f->spec.ms;
    if (Hit("bad-checksum", target))
        frame.back() = uint8_t(frame.back() ^ 0x5A);
    // Garbage goes in front of the frame, after any checksum damage.
    if (auto* f = Hit("garble", target))
        frame.insert(frame.begin(), f->spec.garbage.begin(), f->spec.garbage.end());
    if (auto* f = Hit("split", target); f && frame.size() > 1) {
        // The answer in two pieces: the program must wait for the rest.
        const size_t first = f->spec.part > 0 ? std::min(size_t(f->spec.part), frame.size() - 1) : frame.size() / 2;
        out.push_back({delay, Bytes(frame.begin(), frame.begin() + long(first))});
        out.push_back({delay + f->spec.ms, Bytes(frame.begin() + long(first), frame.end())});
        return;
    }
    out.push_back({delay, std::move(frame)});
}

void PanelSim::Handle(const Request& r, std::vector<Output>& out)
{
    // Wake-ups are counted even with the power off.
    if (r.kind == Request::WakeUp) {
        ++wakeUps_;
        journal_.push_back("wake");
        return;
    }
    // After a power cut every other request is journaled as "off" and dropped.
    if (poweredOff_) {
        journal_.push_back("off");
        return;
    }
    if (r.kind == Request::DeviceList) {
        journal_.push_back("list");
        // The list is answered only for panel type 2; other types journal it and stay silent.
        if (scenario_.panelType != 2)
            return;
        std::vector<Bytes> records;
        // A short-list fault sends a list with no records; devices whose inList is false are never
        // listed.
        if (!Hit("short-list", "list")) {
            for (const auto& [addr, d] : devices_) {
                if (!d.spec.inList)
                    continue;
                Bytes rec = {addr};
                rec.insert(rec.end(), d.id.begin(), d.id.end());
                records.push_back(rec);
            }
        }
        Reply("list", EncodeDeviceList(records), out);
        return;
    }
    journal_.push_back(Hex2(r.destination) + " " + Hex2(r.command));
    if (r.destination == kModule) {
        HandleModule(r, out);
    } else if (r.destination == kBroadcast) {
        // Broadcast 0x0B puts every device into the boot loader, except those with a
        // never-bootload fault; nothing answers.
        if (r.command == 0x0B)
            for (auto& [addr, d] : devices_)
                if (!Always("never-bootload", Hex2(addr)))
                    d.bootload = true;
    } else if (SimDevice* d = Device(r.destination)) {
        HandleDevice(*d, r, out);
    }
}

void PanelSim::HandleModule(const Request& r, std::vector<Output>& out)
{
    if (Hit("module-gone", "module"))
        return;
    switch (r.command) {
    case 0x44: {
        // Status byte: bus mode in the low nibble, plus 0x20 while a bus-trouble fault exists;
        // after 0x41 it reads 0x05.
        const uint8_t status = uint8_t((busMode_ & 0x0F) | (Always("bus-trouble", "module") ? 0x20 : 0));
        Reply("module", EncodeModuleStatus(kModule, status, scenario_.moduleHw, scenario_.moduleSw), out);
        break;
    }
    case 0x43:
        // An empty frame or an ignore-bus-mode fault leaves the mode unchanged; only the low
        // nibble is kept.
        if (!r.data.empty() && !Always("ignore-bus-mode", "module"))
            busMode_ = r.data[0] & 0x0F;
        break;
    case 0x41:
        // Takes every device out of the boot loader, regardless of never-bootload faults, and sets
        // mode 5; no reply.
        for (auto& [addr, d] : devices_)
            d.bootload = false;
        busMode_ = 5;
        break;
    default:
        break;
    }
}

void PanelSim::HandleDevice(SimDevice& d, const Request& r, std::vector<Output>& out)
{
    const uint8_t a = d.spec.address;
    const std::string target = Hex2(a);
    switch (r.command) {
    case 0x09: {
        // After an end frame with a no-status-after-end fault the device stays silent here until
        // its next erase.
        if (d.silentStatus)
            break;
        uint8_t status = 0x00;
        // 0x00 from running firmware; in the boot loader 0x05 with a program, 0x85 when erased or
        // without one.
        if (d.bootload)
            status = (d.erased || !d.hasProgram) ? 0x85 : 0x05;
        Reply(target, EncodeReply(a, 0x0A, {status}), out);
        break;
    }
    case 0x0B:
        if (!Always("never-bootload", target))
            d.bootload = true;
        break;
    case 0x0C:
        // Erase works only in the boot loader and clears flash, so FlashByte then reads 0xFF
        // everywhere.
        if (d.bootload) {
            d.silentStatus = false;
            d.flash.clear();
            d.erased = true;
            d.hasProgram = false;
            d.blocksSinceErase = 0;
        }
        break;
    case 0x0D:
        // Both faults are counted on every end frame, since stay-erased is tested after
        // no-status-after-end.
        if (Hit("no-status-after-end", target))
            d.silentStatus = true;
        if (Hit("stay-erased", target))
            break;
        if (d.bootload && d.erased) {
            d.erased = false;
            d.hasProgram = true;
            // The new version replaces id bytes from index 2 only if a block was written since the
            // erase, so erasing and ending without data keeps the old version.
            if (d.spec.newVersion && d.blocksSinceErase > 0)
                std::copy(d.spec.newVersion->begin(), d.spec.newVersion->end(), d.id.begin() + 2);
        }
        break;
    case 0x0E:
        if (r.data.empty()) {
            // The identity comes from the running firmware, not the boot loader.
            if (!d.bootload)
                Reply(target, EncodeReply(a, 0x0F, Bytes(d.id.begin(), d.id.end())), out);
        } else if (a == kCp && r.data.size() == 3) {
            paramRequests_.push_back(r.raw);
            const size_t at = (size_t(r.data[0]) << 8) | r.data[1];
            const size_t n = r.data[2];
            if (at + n <= cpParams_.size()) {
                Bytes data = r.data;
                data.insert(data.end(), cpParams_.begin() + long(at), cpParams_.begin() + long(at + n));
                Reply(kParamsTarget, EncodeReply(a, 0x0F, data), out);
            }
        }
        break;
    case 0x10:
        if (a == kCp) {
            paramRequests_.push_back(r.raw);
            // Valid only when the frame holds exactly the count of bytes after its three-byte
            // header.
            const bool valid = r.data.size() >= 3 && r.data.size() == size_t(r.data[2]) + 3;
            const size_t at = valid ? ((size_t(r.data[0]) << 8) | r.data[1]) : 0;
            // The nack fault is counted first on every write; the || order reads r.data[2] only
            // for a valid frame, so a frame shorter than three bytes is refused without touching
            // it.
            if (Hit("nack", kParamsTarget) || !valid || at + r.data[2] > cpParams_.size()) {
                Reply(kParamsTarget, EncodeReply(a, kNack, {}), out);
                break;
            }
            std::copy(r.data.begin() + 3, r.data.end(), cpParams_.begin() + long(at));
            Reply(kParamsTarget, EncodeReply(a, kAck, {}), out);
        }
        break;
    case 0x13:
        if (a == kCp)
            Reply(target, EncodeReply(a, 0x14, ComputeConfiguration(scenario_)), out);
        break;
    case 0x00:
        WriteBlock(d, r, out);
        break;
    default:
        break;
    }
}

void PanelSim::WriteBlock(SimDevice& d, const Request& r, std::vector<Output>& out)
{
    const uint8_t a = d.spec.address;
    const std::string target = Hex2(a);
    if (Hit("nack", target) || !d.bootload || r.data.size() < 3) {
        Reply(target, EncodeReply(a, kNack, {}), out);
        return;
    }
    // Block address: three bytes, high first, in units of spec.unit bytes. Example: 00 01 00 with
    // unit 2 is byte 512.
    const size_t at = ((size_t(r.data[0]) << 16) | (size_t(r.data[1]) << 8) | r.data[2]) * size_t(d.spec.unit);
    const size_t n = r.data.size() - 3;
    // The block's end must lie within the device's flash size; nothing is written otherwise.
    if (at + n > d.spec.flashSize) {
        Reply(target, EncodeReply(a, kNack, {}), out);
        return;
    }
    // Flash grows on demand with 0xFF in any gap, so its size is the highest byte written plus
    // one.
    if (d.flash.size() < at + n)
        d.flash.resize(at + n, 0xFF);
    std::copy(r.data.begin() + 3, r.data.end(), d.flash.begin() + long(at));
    ++d.blocksSinceErase;
    ++blocksTotal_;
    Reply(target, EncodeReply(a, kAck, {}), out);
    // The power cut comes after the acknowledgement is queued, so the program sees this block
    // accepted before the panel goes silent.
    if (Hit("power-cut", target))
        poweredOff_ = true;
}

// ---------------------------------------------------------------- state

namespace {

bool WriteBinary(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

bool ReadBinary(const std::string& path, Bytes& b, size_t max)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    b.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // The whole file is read before the size test; an over-size file returns false.
    return b.size() <= max;
}

} // namespace

bool PanelSim::SaveState(const std::string& dir, std::string* error) const
{
    ::mkdir(dir.c_str(), 0755);
    std::ostringstream s;
    s << "panel-sim-state 1\n";
    s << "power " << (poweredOff_ ? "off" : "on") << "\n";
    s << "bus-mode " << busMode_ << "\n";
    // Flash images go out before the state file, one per device, named by its address, e.g.
    // flash-01.bin.
    for (const auto& [addr, d] : devices_) {
        const std::string file = "flash-" + Hex2(addr) + ".bin";
        if (!WriteBinary(dir + "/" + file, d.flash)) {
            if (error)
                *error = "cannot write " + dir + "/" + file;
            return false;
        }
        // Bool fields go out as 0 and 1, which LoadState reads back with >>.
        s << "device " << Hex2(addr) << " bootload " << d.bootload << " program " << d.hasProgram << " erased "
          << d.erased << " blocks " << d.blocksSinceErase << " id " << Hex(Bytes(d.id.begin(), d.id.end()))
          << " flash " << file << "\n";
    }
    if (!WriteBinary(dir + "/cp-params.bin", cpParams_)) {
        if (error)
            *error = "cannot write " + dir + "/cp-params.bin";
        return false;
    }
    // The state file goes last and whole, so a crash leaves the old one.
    const std::string tmp = dir + "/state.txt.tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << s.str();
        if (!f) {
            if (error)
                *error = "cannot write " + tmp;
            return false;
        }
    }
    // A failed rename leaves state.txt.tmp beside the previous state.txt.
    if (std::rename(tmp.c_str(), (dir + "/state.txt").c_str()) != 0) {
        if (error)
            *error = "cannot rename " + tmp;
        return false;
    }
    return true;
}

bool PanelSim::LoadState(const std::string& dir, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = dir + "/state.txt: " + what;
        return false;
    };
    std::ifstream f(dir + "/state.txt");
    if (!f)
        return fail("cannot read");
    std::string line;
    // The first line must match exactly; later blank lines are ignored and any other unknown
    // keyword fails.
    if (!std::getline(f, line) || line != "panel-sim-state 1")
        return fail("not a simulator state file");
    // Lines take effect as they are read, so a failure partway leaves the earlier lines applied.
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "power") {
            std::string v;
            in >> v;
            poweredOff_ = v == "off";
        } else if (key == "bus-mode") {
            in >> busMode_;
        } else if (key == "device") {
            std::string addrText, k;
            in >> addrText;
            unsigned long addr = 0;
            try {
                // Addresses are hex text; stoul throws on text that is not hex, and values above
                // 0xFF or not in the scenario are refused.
                addr = std::stoul(addrText, nullptr, 16);
            } catch (...) {
                return fail("bad device address " + addrText);
            }
            SimDevice* d = addr <= 0xFF ? Device(uint8_t(addr)) : nullptr;
            if (!d)
                return fail("device " + addrText + " is not in the scenario");
            while (in >> k) {
                if (k == "bootload") {
                    in >> d->bootload;
                } else if (k == "program") {
                    in >> d->hasProgram;
                } else if (k == "erased") {
                    in >> d->erased;
                } else if (k == "blocks") {
                    in >> d->blocksSinceErase;
                } else if (k == "id") {
                    std::string hex;
                    // The id is read as fifteen whitespace-separated tokens joined before parsing,
                    // and must come to exactly 15 bytes.
                    for (int i = 0; i < 15; ++i) {
                        std::string b;
                        in >> b;
                        hex += b;
                    }
                    auto bytes = ParseHexBytes(hex);
                    if (!bytes || bytes->size() != 15)
                        return fail("bad id of device " + addrText);
                    std::copy(bytes->begin(), bytes->end(), d->id.begin());
                } else if (k == "flash") {
                    std::string file;
                    in >> file;
                    // A file name with a slash is refused, keeping images inside dir; an image
                    // larger than the device's flash size also fails.
                    if (file.find('/') != std::string::npos || !ReadBinary(dir + "/" + file, d->flash, d->spec.flashSize))
                        return fail("cannot read flash image " + file);
                } else {
                    return fail("unknown device key " + k);
                }
            }
        } else if (!key.empty()) {
            return fail("unknown keyword " + key);
        }
    }
    Bytes params;
    // A missing or wrongly sized cp-params.bin keeps the parameters the simulator already had,
    // without failing the load.
    if (ReadBinary(dir + "/cp-params.bin", params, kParamSize) && params.size() == kParamSize)
        cpParams_ = params;
    return true;
}

} // namespace panelsim
