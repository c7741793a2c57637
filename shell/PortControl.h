// The serial port as the shell sees it: open one COM port number with a port
// settings string, close it, and list the machine's ports for the Set COM
// Port dialog. The serial-port component stands behind it in the program;
// tests use a fake or a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace nv {

class PortControl {
public:
    virtual ~PortControl() = default;
    // Opens COM port `commPort` with `settings` ("9600,n,8,1"). True when the
    // port is open afterwards.
    virtual bool Open(int commPort, const std::string& settings) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Why the last Open failed ("" when it did not).
    virtual std::string LastError() const { return {}; }
    // The machine's serial ports as "N=friendly name" lines, in the order
    // found. May throw std::exception with a text that says what failed.
    virtual std::vector<std::string> SerialPortList() = 0;
};

} // namespace nv
