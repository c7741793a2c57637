// A simulator scenario: the panel, its devices and the faults to inject.
// Text format: see README.md.
#pragma once

#include "SimWire.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace panelsim {

struct DeviceSpec {
    uint8_t address = 0;
    std::array<uint8_t, 15> id{};         // the device ID record
    std::optional<std::array<uint8_t, 3>> newVersion; // version after a programming
    std::string mode = "normal";          // "normal" or "bootload"
    bool hasProgram = true;               // a firmware is in the flash
    bool erased = false;                  // erased and not yet ended
    bool inList = true;                   // listed by the communication module
    size_t flashSize = 0x800000;          // bytes of flash (addresses beyond are refused)
    int unit = 1;                         // bytes per block address unit (2: word devices)
};

struct FaultSpec {
    std::string kind;        // no-reply, garble, bad-checksum, delay, split, nack, never-bootload,
                             // module-gone, power-cut, bus-trouble, short-list, ignore-bus-mode,
                             // stay-erased, no-status-after-end
    // "any", "module", "list", "params" (the CP's parameter-memory frames) or
    // a device address (two hex digits)
    std::string target = "any";
    int at = 1;              // the first matching event it hits (counting from 1)
    int count = 1;           // how many events from `at` on; 0 = all
    int ms = 0;              // delay for "delay"; pause between the parts for "split"
    int part = 0;            // "split": bytes in the first part (0: half the answer)
    Bytes garbage = {0x5A, 0xA5, 0xC3}; // "garble": `bytes=HEX`, or `noise=N` line noise bytes
};

struct Scenario {
    int panelType = 0;          // 0, 1 (configuration bytes) or 2 (communication module)
    int speed = 115200;         // the line speed the connection module listens at
    uint8_t moduleHw = 0x10, moduleSw = 0x22;
    int replyDelayMs = 0;
    std::optional<Bytes> config; // configuration bytes (2 or 3); computed from the devices when unset
    std::map<uint8_t, DeviceSpec> devices;
    std::vector<FaultSpec> faults;
    Bytes cpParams;             // 4096 bytes
};

// Parses a scenario text; on failure returns nullopt and sets `error` to
// "line N: what".
std::optional<Scenario> ParseScenario(const std::string& text, std::string* error);
// Line noise: `count` pseudo-random bytes, none of them 0x00, so that no
// bus frame (preamble 0x00) can hide in them.
Bytes NoiseBytes(size_t count, uint32_t seed = 29);
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

// The configuration bytes the control panel reports for the devices.
Bytes ComputeConfiguration(const Scenario& s);

} // namespace panelsim
