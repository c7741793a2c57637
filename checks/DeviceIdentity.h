// Which devices sit on the panel's bus and which firmware each runs: the
// control panel's configuration bytes, the communication module's device
// list, and one device's identity (its 15-byte device ID record).
//
// Device ID record: abbreviation (2 characters), version, modification and
// build (3 bytes), languages (3 characters, or 3 numbers when the first is
// 0x40 or less), defaults (3 bytes), hardware version major and minor, and a
// second hardware version major and minor. Its ID text is 27 or 30
// characters; the software version string is the ID text without its last
// 10 characters (the two hardware versions "MM.mm").
#pragma once

#include "Program.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nv {

inline constexpr size_t kDeviceIdLength = 15;
inline constexpr size_t kDeviceIdHardwareTextLength = 10;
inline constexpr int kKeypadSlots = 4;

inline constexpr const char* DevicePresentStatus = "Device present :";
inline constexpr const char* DorvelConfigLog = "CP-Dorvel Configuration bytes: ";
inline constexpr const char* KestaneConfigLog = "CP-Kestane Configuration bytes: ";
inline constexpr const char* DevicesPresentLog = "Devices present:";
inline constexpr const char* DeviceListHeader = "ID Devices              Abr  Ver.  Lan.  Def.  HW VZ-HW";
inline constexpr const char* CheckActivityLog = "Check ";
inline constexpr const char* ActivityLogEnd = " activity.";
inline constexpr const char* CurrentFirmwareLog = " Curr.Firmware:";
inline constexpr const char* HardwareVersionLog = " HWV:";
inline constexpr const char* ErrorReadingLog = "Error reading ";
inline constexpr const char* DeviceIdLogEnd = "  Device ID";

// The ID text of a device ID record (the first 15 bytes of `record`), which
// also becomes LastDeviceId.
std::string DecodeDeviceId(Program& p, const uint8_t* record);

// The software version string of an ID text: the text without its
// hardware versions ("" for a text too short to have them).
std::string SoftwareVersionOf(const std::string& idText);

// Gives keypad `keypadNumber` (11 to 18) the keypad slot `slot` (1 to 4):
// the slot's device becomes present at bus address keypadNumber read as
// hex. Returns that address, or 0 (nothing changes) for a slot above 4.
uint8_t AssignKeypadSlot(Program& p, int slot, int keypadNumber);

// Every device's idText becomes 25 blanks.
void ClearDeviceIds(Program& p);
// The name edit of a device row (0 to 18; any other index: nothing).
void SetDeviceEditText(Program& p, int index, const std::string& text);

// The communication module's device list reply: marks and shows every
// listed device, assigns the keypad slots (unless keepKeypadSlots), logs the
// list. Returns the number of records.
int PrintDeviceList(Program& p, const std::vector<uint8_t>& reply, bool keepKeypadSlots);
// Marks and shows the device at bus address `address` (first match).
void RegisterDeviceRecord(Program& p, uint8_t address, const uint8_t* record);

// Configuration bytes 1 to 3 (bytes[0] is byte 1) of a panel of kind 0
// (Dorvel) or 1 (Kestane): marks the present devices, logs the bytes,
// picks the conversion folder. Returns the number of present devices.
int ApplyConfigurationBytes(Program& p, const std::array<uint8_t, 3>& bytes, int kind);

// Which devices are present: from the configuration bytes (panel kinds 0
// and 1) or the communication module's device list (PanelType 2). Returns
// the number of devices found, 0 when nothing could be read.
int ReadPanelConfiguration(Program& p);

// Reads the identity of the device at `address` (device index `index`):
// LastDeviceId and LastDeviceIdText receive it. On a communication-module
// panel it is taken from the stored device list. False, leaving both as
// they were, when the device did not answer.
bool ReadDeviceId(Program& p, uint8_t address, int index);

} // namespace nv
