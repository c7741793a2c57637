// The simulated panel: the connection module, the control panel with its
// configuration and parameter memory, the bus devices with their boot
// loaders and flash images, and the communication module's device list.
// Not thread-safe: the pty server calls it from one thread under its lock.
#pragma once

#include "Scenario.h"
#include "SimWire.h"

#include <map>
#include <string>
#include <vector>

namespace panelsim {

struct SimDevice {
    DeviceSpec spec;           // as the scenario gave it (address, unit, size, ...)
    std::array<uint8_t, 15> id{};
    bool bootload = false;
    bool hasProgram = true;
    bool erased = false;
    Bytes flash;               // grows as blocks are written; unwritten bytes read 0xFF
    int blocksSinceErase = 0;
    bool silentStatus = false; // status requests go unanswered until the next erase
};

// Bytes to send back, after `delayMs` milliseconds of simulator time.
struct Output {
    int delayMs = 0;
    Bytes bytes;
};

class PanelSim {
public:
    explicit PanelSim(Scenario scenario);

    // Bytes from the program. `baud` is the line speed the port is set to
    // (0 when unknown). Returns what the panel answers.
    std::vector<Output> Receive(const uint8_t* bytes, size_t count, int baud = 0);

    // ---- state
    bool PoweredOff() const { return poweredOff_; }
    void PowerOn() { poweredOff_ = false; }
    int BusMode() const { return busMode_; }
    const SimDevice* Device(uint8_t address) const;
    SimDevice* Device(uint8_t address);
    const Bytes& CpParams() const { return cpParams_; }
    // The flash byte at `byteAddress` (0xFF where nothing was written).
    uint8_t FlashByte(uint8_t address, size_t byteAddress) const;
    // Saves to / loads from a folder (state.txt and one .bin file per flash).
    bool SaveState(const std::string& dir, std::string* error) const;
    bool LoadState(const std::string& dir, std::string* error);
    // A fault that comes into play now: `at` counts the events from here on.
    void AddFault(FaultSpec f) { faults_.push_back({std::move(f), 0}); }
    // Every fault gone, as after the fault was mended.
    void ClearFaults() { faults_.clear(); }

    // ---- what happened (for tests and the log)
    // Every request, one line each: "FE 44", "01 09", "list", "wake".
    const std::vector<std::string>& Journal() const { return journal_; }
    int CountRequests(uint8_t destination, uint8_t command) const;
    int WakeUps() const { return wakeUps_; }
    int BlocksWritten() const { return blocksTotal_; }
    // Every parameter-memory request (read 0E with address and count, write
    // 10) as it came in, whole frame, in order.
    const std::vector<Bytes>& ParamRequests() const { return paramRequests_; }
    size_t DroppedBytes() const { return decoder_.DroppedBytes(); }
    const Scenario& GetScenario() const { return scenario_; }

private:
    struct FaultState {
        FaultSpec spec;
        int seen = 0;
    };
    // Counts an event for the faults of `kind` aimed at `target`; true when one hits.
    FaultState* Hit(const std::string& kind, const std::string& target);
    bool Always(const std::string& kind, const std::string& target) const;
    void Handle(const Request& r, std::vector<Output>& out);
    void HandleModule(const Request& r, std::vector<Output>& out);
    void HandleDevice(SimDevice& d, const Request& r, std::vector<Output>& out);
    void Reply(const std::string& target, Bytes frame, std::vector<Output>& out);
    void WriteBlock(SimDevice& d, const Request& r, std::vector<Output>& out);

    Scenario scenario_;
    RequestDecoder decoder_;
    std::map<uint8_t, SimDevice> devices_;
    std::vector<FaultState> faults_;
    Bytes cpParams_;
    int busMode_ = 5;
    bool poweredOff_ = false;
    int blocksTotal_ = 0;
    int wakeUps_ = 0;
    std::vector<std::string> journal_;
    std::vector<Bytes> paramRequests_;
};

std::string Hex2(uint8_t v);

} // namespace panelsim
