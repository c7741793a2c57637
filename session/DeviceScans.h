// Which devices answer on the panel bus, and whether each answering device
// has a usable section in the update description. Main thread only.
#pragma once

#include "Program.h"

namespace nv {

inline constexpr int kScanBudgetMs = 26000;
inline constexpr int kScanBudgetGsmMs = 65000; // while the GSM is expected and silent
inline constexpr int kScanStartDelayMs = 1000;
inline constexpr int kScanSlotPauseMs = 70;
inline constexpr int kScanPassPauseMs = 200;

inline constexpr const char* kStatusCheckingActive = "Checking for active devices";
inline constexpr const char* kStatusActiveFound = "Active devices found: ";
inline constexpr const char* kStatusCommunicationError = "Communication error";
inline constexpr const char* kStatusCheckingParams = "Checking for devices update parameters";
inline constexpr const char* kLogCheckingParams = "Check for active devices update parameters";
inline constexpr const char* kStatusDevicesForUpdate = "Devices for update found: ";
inline constexpr const char* kStatusCheckingAfterUpdate = "Check for devices update parameters after update";
inline constexpr const char* kLogCheckingAfterUpdate = "Check for active devices update parameters after update";
inline constexpr const char* kActiveDevices = "Active devices: ";

// The active-device scan of a fresh connect: passes over the 19 slots, each
// slot a 70 ms pause and a module status request, the present devices not
// yet found asked for their identity, until ExpectedDeviceCount devices
// answered or the budget (26 s; 65 s while a GSM is expected and has not
// answered) is spent. Returns the count; 0 after a communication error.
int ScanActiveDevices(Program& p);

// The scan's presence check of one device: the status text, then the
// device's identity reader (CheckDeviceActive of the identity readers).
bool CheckDeviceActiveInScan(Program& p, int index);

// Checks every active device against its section of the update description
// and writes a new plan (DevParam.INI). Returns the number that passed.
int CheckDevicesForUpdate(Program& p);

// After an update: the devices that answered again, checked against their
// sections again, rows and plan refreshed. Returns the number that passed.
int CheckDevicesAfterUpdate(Program& p);
bool CheckDeviceAfterUpdate(Program& p, int index);

} // namespace nv
