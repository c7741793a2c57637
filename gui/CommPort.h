// The serial-port component behind the shell's PortControl: COM numbers go
// through the port-number table, the port list is the component's own.
#pragma once

#include "CommModem.h"
#include "PortControl.h"
#include "PortTable.h"

namespace nv {

class CommPortControl : public PortControl {
public:
    CommPortControl(TCommModem& comm, PortTable& table) : comm_(comm), table_(table) {}
    bool Open(int commPort, const std::string& settings) override;
    void Close() override;
    bool IsOpen() const override { return comm_.PortOpen(); }
    std::string LastError() const override { return comm_.LastError(); }
    std::vector<std::string> SerialPortList() override;

private:
    TCommModem& comm_;
    PortTable& table_;
};

} // namespace nv
