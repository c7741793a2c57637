// The telephony line services the serial-port component starts and stops.
// This platform has no telephony line devices, so the services behave as on
// a machine without modem lines: start-up finds no line, reports "No devices
// installed." on the debug output and leaves the services stopped; shutdown
// succeeds; the list of modem lines is empty. Nothing here shows a message
// box, and nothing stands in the way of the COM port.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

inline constexpr const char* TapiNoDevices = "No devices installed.\n";

// Where the debug texts go (the system debugger output on the original
// platform); nothing by default.
void SetTapiDebugOutput(std::function<void(std::string_view)> sink);

// Starts the services; false when no line device is available (always, here).
bool TapiInitialize();
// Stops them; false only while a component still uses a line (never, here).
bool TapiShutdown();
bool TapiRunning();
// The data-modem lines as name=index lines.
std::vector<std::string> TapiProvList();

} // namespace nv
