// The system's own USB serial adapter: recognised by its port's friendly
// name ("VZ USB") or by an update data file for the new CP family; when it
// is the port being opened, its USB device is disabled and enabled again
// through the device-console tool in the program's folder.
#pragma once

#include <optional>
#include <string>

namespace nv {

class ShellContext;

inline constexpr const char* kUsbAdapterName = "VZ USB";
// The device-console tool in the program's folder.
inline constexpr const char* kDevconToolName = "devcon";
inline constexpr const char* kLogRestartUsb = "Restart USB, name:";

// True when the INI text of an update description targets the new CP family.
bool CheckDatCpTypeText(const std::string& iniText);
// The same for the update data file named in the boot INI.
bool CheckDatCpType(ShellContext& c);

// Decides UsbAdapterPort for the port the component is set to and restarts
// the adapter when it is one (the port is open again afterwards).
void CheckUsbAdapter(ShellContext& c);
void RestartUsbDevice(ShellContext& c, int port);

// The instance identifier of the line of the tool's "find" output that names
// COM `port`; nullopt when no line does.
std::optional<std::string> FindAdapterInstance(const std::string& findOutput, int port);

} // namespace nv
