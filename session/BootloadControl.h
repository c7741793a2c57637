// Bootload-mode control of the bus devices: the search for the connection
// module, the BUS modes, the enter-bootload broadcast, the device status with
// its texts, the check that the devices answer in bootload mode, the way back
// to normal mode, and the tests of the hidden-update devices. The bus
// commands below these only speak the bus; what the user is shown (status
// texts, the communication-error dialog), which device a status reply is
// recorded for and the session-file writes are decided here. Main thread only.
#pragma once

#include "Program.h"

#include <string>

namespace nv {

// The dialog shown when the connection module does not answer or does not
// take a BUS mode.
inline constexpr const char* kCommErrorDialog = "TFormCommError";

// The search for the connection module.
inline constexpr const char* kLogAutodetect = "Autodetect";
inline constexpr const char* kLogConnectedTarvix = "Connected with Tarvix module,Version HWR:";
inline constexpr const char* kLogConnectedCommModule = "Connected with Communication module,Version HWR:";
inline constexpr const char* kLogSwr = " SWR:";
inline constexpr const char* kLogTimeoutWrongConnection = "Timeout:Wrong Connection.";
inline constexpr const char* kStatusWrongConnection = "Wrong Connection.";

// BUS modes and the exit from bootload mode.
inline constexpr const char* kLogSetNormal = "Set BUS in Normal Mode";
inline constexpr const char* kLogNormalCommModule = "Normal mode is set for Comm.Module.";
inline constexpr const char* kLogNormalSet = "Normal mode BUS is set ";
inline constexpr const char* kLogNormalError = "Setting BUS in Normal Mode error";
inline constexpr const char* kLogSetBootload = "Set BUS in BootLoad Mode";
inline constexpr const char* kLogBootloadCommModule = "Bootload mode is set for Comm.Module.";
inline constexpr const char* kLogBootloadSet = "Bootload mode BUS is set ";
inline constexpr const char* kLogBootloadError = "Setting BUS in BootLoad Mode error";
inline constexpr const char* kStatusExitBootload = "Exit from Bootload mode";
inline constexpr const char* kLogExitBootload = "Exit from Bootload mode";
inline constexpr const char* kLogExitBootloadCommModule = "Exit from Bootload mode using Communication module";
inline constexpr int kBusModeTries = 3;
inline constexpr int kExitBootloadWaitMs = 13000;
inline constexpr int kExitBootloadCommModuleWaitMs = 5000;

// Device status.
inline constexpr const char* kStatusCheckPrefix = "Check ";
inline constexpr const char* kStatusCheckMiddle = " status.        Attempt:";
inline constexpr const char* kTextConnected = "Connected";
inline constexpr const char* kTextProgramExists = "Program exists";
inline constexpr const char* kTextProgramUpdated = "Program updated";
inline constexpr const char* kTextProgramErased = "Program erased";
inline constexpr const char* kStatusSeparator = "  -  ";
inline constexpr int kDeviceStatusAttempts = 2;
inline constexpr int kEraseWaitMs = 3000;

inline constexpr const char* kLogCheckAllBootload = "Check all devices for Bootload mode";
inline constexpr const char* kLogTurnToNormal = "Turn devices from BL-Mode to Normal Mode";
inline constexpr const char* kWrongConnection = "Wrong Connection";
inline constexpr int kBroadcastCount = 3;
inline constexpr int kBroadcastPauseMs = 200;
inline constexpr int kBroadcastCommModuleWaitMs = 5000;
inline constexpr int kTurnToNormalWaitMs = 3000;

// "Autodetect" (log and, unless the session is hidden, status text), then
// the connection module at the working speed. Found: the panel type goes
// into the session file and "Connected with ..." into the log. Not found
// within 15 s: "Wrong Connection." and the communication-error dialog.
bool Autodetect(Program& p);

// One module status request; BUS trouble also shows in the status bar.
// True when answered without BUS trouble.
bool StatusBUS(Program& p, bool logConnected, int& mode);

// The BUS in normal or bootload mode, confirmed by the module status (three
// tries); a communication-module panel needs no command. Not confirmed: the
// error line and the communication-error dialog.
bool SetBusNormalMode(Program& p);
bool SetBusBootloadMode(Program& p);

// The exit-bootload command, 13 s, the USB adapter check when asked, and on
// a communication-module panel 5 s more.
void ExitBootloadMode(Program& p, bool checkUsbAdapter);

// The text of a device status byte.
std::string DeviceStatusTextOf(uint8_t status, bool deviceProgrammed);

// The status reply in bus.LastReply of the device at `address` while device
// `index` is asked: its text recorded for the device it belongs to (a keypad
// address may be the voice memory's), the log line, DevStatus.INI written,
// events pumped. Returns the status byte.
uint8_t DecodeDeviceStatus(Program& p, int index, uint8_t address);

// Asks device `index` at `address` for its status, two attempts of 5 s with
// "Check <device> status. Attempt:n" shown (unless hidden).
bool DoGetDeviceStatus(Program& p, int index, uint8_t address, uint8_t& status);

// Erase, 3 s, then the status must read "Program erased".
bool EraseDevice(Program& p, int index, uint8_t address);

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
