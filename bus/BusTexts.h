// The texts the bus commands write to the log and the status bar.
#pragma once

namespace nv::bus {

// Frame layer.
inline constexpr const char* kLogResponseTimeout = "Response timeout: Repeat=";
inline constexpr const char* kLogNackReceived = "NACK Received.";
inline constexpr const char* kLogErrorSent = "Error Sent: ";

// Connection module.
inline constexpr const char* kCommErrorDialog = "TFormCommError";
inline constexpr const char* kLogAutodetect = "Autodetect";
inline constexpr const char* kLogConnectedTarvix = "Connected with Tarvix module,Version HWR:";
inline constexpr const char* kLogConnectedCommModule = "Connected with Communication module,Version HWR:";
inline constexpr const char* kLogSwr = " SWR:";
inline constexpr const char* kLogTimeoutWrongConnection = "Timeout:Wrong Connection.";
inline constexpr const char* kStatusWrongConnection = "Wrong Connection.";
inline constexpr const char* kLogConnected = "Connected";
inline constexpr const char* kLogBusTrouble = "StatusBUS:BUS Trouble";
inline constexpr const char* kLogStatusTimeout = "Timeout:Wrong connection";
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

// Port settings strings.
inline constexpr const char* kSettingsWakeUp = "300,n,8,1";
inline constexpr const char* kSettingsHighSpeed = "115200,n,8,1";
inline constexpr const char* kSettingsLowSpeed = "57600,n,8,1";

// Devices.
inline constexpr const char* kLogEnterBootload = "Enter in BootLoad Mode";
inline constexpr const char* kStatusCheckPrefix = "Check ";
inline constexpr const char* kStatusCheckMiddle = " status.        Attempt:";
inline constexpr const char* kLogDeviceStatusTimeout = "Wait Device Status-Timeout";
inline constexpr const char* kLogDeviceStatusError = "Error procedure DoGetDeviceStatus ";
inline constexpr const char* kTextConnected = "Connected";
inline constexpr const char* kTextProgramExists = "Program exists";
inline constexpr const char* kTextProgramUpdated = "Program updated";
inline constexpr const char* kTextProgramErased = "Program erased";
inline constexpr const char* kStatusSeparator = "  -  ";

} // namespace nv::bus
