/*
 * Drives the serial component for the shell: Open replaces any open port with the given COM number
 * and settings.
 */
#include "CommPort.h"

#include "EnumSerial.h"

namespace nv {

bool CommPortControl::Open(int commPort, const std::string& settings)
{
    // The port is closed first, so the new number and settings apply to a fresh open.
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);
    comm_.SetCommPort(commPort);
    comm_.Settings = settings;
    return comm_.SetPortOpen(true);
}

void CommPortControl::Close()
{
    if (comm_.PortOpen())
        comm_.SetPortOpen(false);
}

std::vector<std::string> CommPortControl::SerialPortList()
{
    std::vector<std::string> list;
    EnumSerialPorts(list, table_);
    return list;
}

} // namespace nv
