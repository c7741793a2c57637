// The bus frame layer on the serial-port component: the program's MSComm1
// writes the frames, and its OnCommEvent fills the receive buffer.
#pragma once

#include "BusLink.h"
#include "CommModem.h"

namespace nv {

class Program;

class SerialBusPort : public bus::BusPort {
public:
    explicit SerialBusPort(TCommModem& comm) : comm_(comm) {}
    bool IsOpen() override { return comm_.PortOpen(); }
    bool Open() override { return comm_.SetPortOpen(true); }
    bool Write(const uint8_t* bytes, size_t count) override
    {
        return comm_.SetOutput(bytes, count) == WriteResult::Written;
    }

private:
    TCommModem& comm_;
};

// Wires `comm` and `port` to the program's bus: frames go out through the
// port, and the component's event handler (MSComm1CommEvent) appends what
// it receives to the receive buffer. When the program has no port opening
// of its own yet, a plain one is installed (close, port number and settings,
// open). Call while the port is closed.
void AttachSerialPort(Program& p, TCommModem& comm, SerialBusPort& port);

// The component's event handler: bytes received go to the receive buffer.
void MSComm1CommEvent(Program& p, TCommModem& sender);

} // namespace nv
