/*
 * Connects the serial-port component to the bus. The event handler appends received bytes to the
 * bus receive buffer, and AttachSerialPort installs that handler, attaches the port and adds a
 * default port opener only when none is set.
 */
#include "SerialBusPort.h"

#include "Program.h"

namespace nv {

void MSComm1CommEvent(Program& p, TCommModem& sender)
{
    // Events other than a receive are ignored.
    if (sender.GetCommEvent() != CommEvReceive)
        return;
    const std::string bytes = sender.GetInput();
    p.bus.AppendReceived(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void AttachSerialPort(Program& p, TCommModem& comm, SerialBusPort& port)
{
    comm.OnCommEvent = [&p](TCommModem& sender) { MSComm1CommEvent(p, sender); };
    p.bus.AttachPort(&port);
    if (!p.bus.services.openPortWithSettings) {
        p.bus.services.openPortWithSettings = [&p, &comm](const std::string& settings) {
            // The port is closed first so the new number and settings take effect. The number is
            // read from p.CommPort at each call.
            if (comm.PortOpen())
                comm.SetPortOpen(false);
            comm.SetCommPort(p.CommPort);
            comm.Settings = settings;
            return comm.SetPortOpen(true);
        };
    }
}

} // namespace nv
