// Bootload-mode control of the bus devices: the enter-bootload broadcast,
// the check that the devices answer in bootload mode, the way back to
// normal mode, and the tests of the hidden-update devices. Main thread only.
#pragma once

#include "Program.h"

namespace nv {

inline constexpr const char* kLogCheckAllBootload = "Check all devices for Bootload mode";
inline constexpr const char* kLogTurnToNormal = "Turn devices from BL-Mode to Normal Mode";
inline constexpr const char* kWrongConnection = "Wrong Connection";
inline constexpr int kBroadcastCount = 3;
inline constexpr int kBroadcastPauseMs = 200;
inline constexpr int kBroadcastCommModuleWaitMs = 5000;
inline constexpr int kTurnToNormalWaitMs = 3000;

// "Wrong Connection with ..." of a device that did not answer in bootload mode.
const char* WrongConnectionText(int index);

// Three enter-bootload broadcasts 200 ms apart; then the USB adapter check
// (old CP family only) and, on a communication-module panel, 5 s more.
void BroadcastEnterBootload(Program& p);

// Asks every device whose box is enabled or ticked for its status. A device
// that answers is in bootload mode (its mode "Bootload", row enabled); one
// that does not gets "Wrong Connection", a log line and a disabled row.
// True when all of them answered. Clears DeviceProgrammed.
bool CheckAllDevicesBootload(Program& p);

// Broadcast, BUS bootload mode, 3 s, exit bootload, BUS normal mode. False
// when the BUS could not be set to bootload or back to normal mode.
bool TurnDevicesToNormalMode(Program& p);

// HiddenSession := no ticked box belongs to a device outside hidden update.
bool AllSelectedHidden(Program& p);

// Greys the edits of every enabled row whose device is a hidden-update
// device; true when every enabled row is one.
bool DisableHiddenRows(Program& p);

} // namespace nv
