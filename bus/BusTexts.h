// The texts the bus commands write to the log, and the port settings
// strings they open the port with.
#pragma once

namespace nv::bus {

// Frame layer.
inline constexpr const char* kLogResponseTimeout = "Response timeout: Repeat=";
inline constexpr const char* kLogNackReceived = "NACK Received.";
inline constexpr const char* kLogErrorSent = "Error Sent: ";
// A send attempt at which the port would not open (the frame is not sent).
inline constexpr const char* kLogPortNotOpen = "Port could not be opened: frame not sent";

// Connection module.
inline constexpr const char* kLogConnected = "Connected";
inline constexpr const char* kLogBusTrouble = "StatusBUS:BUS Trouble";
inline constexpr const char* kLogStatusTimeout = "Timeout:Wrong connection";

// Port settings strings.
inline constexpr const char* kSettingsWakeUp = "300,n,8,1";
inline constexpr const char* kSettingsHighSpeed = "115200,n,8,1";
inline constexpr const char* kSettingsLowSpeed = "57600,n,8,1";

// Devices.
inline constexpr const char* kLogEnterBootload = "Enter in BootLoad Mode";
inline constexpr const char* kLogDeviceStatusTimeout = "Wait Device Status-Timeout";

} // namespace nv::bus
