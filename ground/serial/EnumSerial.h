// The machine's serial ports with their display names, for the Set COM Port
// dialog and the USB adapter check: one "N=friendly name" line per port,
// N its number in the port-number table (a new device gets a number there).
#pragma once

#include <string>
#include <vector>

namespace nv {

class PortTable;

// What the system tells about one serial device.
struct SerialPortInfo {
    std::string path;       // "/dev/ttyUSB0"
    std::string usbProduct; // the USB product text, "" when none
};

// The serial devices the system knows (libserialport). Throws
// std::runtime_error with the reason when the system cannot be asked.
std::vector<SerialPortInfo> ListSystemSerialPorts();

// The friendly name of a port: the USB product text, or else the device's
// name, followed by " (COM" + number + ")".
std::string FriendlyPortName(const SerialPortInfo& info, int number);

// Fills `list` (emptied first) with "N=friendly name" lines: the ports in
// `found` in that order, then the table's other entries whose device is
// present (a pseudo-terminal registered for a test or the panel simulator).
// A second port with the same number replaces the first one's value.
void EnumSerialPorts(std::vector<std::string>& list, PortTable& table, const std::vector<SerialPortInfo>& found);
// The same over ListSystemSerialPorts(); throws what that throws (the list
// then holds nothing).
void EnumSerialPorts(std::vector<std::string>& list, PortTable& table);

} // namespace nv
