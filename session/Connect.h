// The Connect command: an update data file loaded and valid, then either
// the resume of an interrupted bootload session or a fresh connect that
// finds the panel's devices, reads their identities, checks them against
// the update description, saves the update plan and offers Update.
// Main thread only; a connect cannot be cancelled.
#pragma once

#include "Program.h"

namespace nv {

inline constexpr const char* kLogDataFile = "Update data configuration file: ";
inline constexpr const char* kStatusConnecting = "Connecting";
inline constexpr const char* kStatusNoDatFile = "No DAT file loaded.";
inline constexpr const char* kMsgNoDatFile =
    "The required DAT file cannot be found. Load a DAT file and try to connect again.";
inline constexpr const char* kCorrupted = " is currupted.";
inline constexpr const char* kMsgCorruptedTail = " is currupted. Use <Load File> button for new selection.";
inline constexpr const char* kBusyConnecting = "Connecting. Please,wait.";
inline constexpr const char* kStatusConnectingDots = "Connecting...";
inline constexpr const char* kBusyCheckingParams = "Checking device parameters. Please,wait.";
inline constexpr const char* kMsgWrongParamsCancel =
    "A device with wrong update parameters has been found. As a result, the update will be canceled.";
inline constexpr const char* kMsgWrongParamsAsk =
    "A device with wrong update parameters has been found. See LOG for details. Update anyway?";
inline constexpr const char* kStatusCancel = "Cancel";
inline constexpr const char* kLogActiveDeviceFound = "Active device found:";
inline constexpr const char* kLogDeviceForUpdating = "Device for updating:";
inline constexpr int kAfterAutodetectDelayMs = 200;

// The "Connect" action: boot INI, port at 9600 baud, rows cleared, USB
// adapter check, ConnectSession; Connect enabled again at the end.
void AcConnectExecute(Program& p);

// The connect sequence proper.
void ConnectSession(Program& p);

// Where an interrupted bootload session (ReadDeviceStatusFile returned dsBootload)
// is taken over: ResumeInterruptedSession (Resume.h); it ends the connect.

} // namespace nv
