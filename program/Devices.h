// The 19 device slots of the panel bus in their fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nv {

enum DeviceIndex : int {
    kCP = 0, kPSTN, kGSM, kHA, kKB1, kKB2, kKB3, kKB4, kVoice, kVoiceModule, kRF,
    kZE1, kZE2, kZE3, kZE4, kTUI, kCM, kLF, kDF,
    kDeviceSlots
};

struct DeviceInfo {
    const char* rowSuffix;   // control names: CheckBox<suffix>, EditSV_<suffix>, ...
    const char* key;         // INI sections and UPD marker files
    const char* addressText; // bus address, two hex digits
    const char* name;        // display name (log, status, DevStatus.INI lists)
    const char* cpu;         // expected processor type
    const char* low;         // lowest allowed address, hex
    const char* high;        // highest allowed address, hex
};

extern const std::array<DeviceInfo, kDeviceSlots> kDevices;

inline const char* DeviceName(int i) { return kDevices.at(size_t(i)).name; }
inline const char* DeviceKey(int i) { return kDevices.at(size_t(i)).key; }
inline const char* DeviceRowSuffix(int i) { return kDevices.at(size_t(i)).rowSuffix; }

// Index of a device key ("CP" ... "DF", case-insensitive), or -1.
int DeviceIndexOfKey(const std::string& key);
// Index of a display name ("Control Panel" ...), or -1.
int DeviceIndexOfName(const std::string& name);

} // namespace nv
