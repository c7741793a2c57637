// Event codes and write outcomes of the serial-port component.
#pragma once

namespace nv {

// Codes read back with GetCommEvent() inside an OnCommEvent handler.
enum CommEventCode : int {
    CommEvNone = 0,
    CommEvReceive = 2, // bytes received: take them with GetInput()
    CommEvTxEmpty = 3, // the transmit queue ran empty after a write
    CommEvCD = 5,      // carrier-detect line changed
    CommEvRing = 6,    // ring detected
    CommEvCTS = 7,     // CTS line changed
    CommEvDSR = 8,     // DSR line changed
    // The port failed or vanished (unplugged adapter, closed peer, I/O
    // error): the reader has stopped and nothing more will be received until
    // the port is closed and opened again. PortLost() is then true.
    CommEvPortLost = 0x3000,
};

// Outcome of a write handed to the writer thread.
enum class WriteResult {
    Written,  // every byte went to the driver
    TimedOut, // WriteTimeOut ran out first; the bytes not yet taken are dropped
    Failed,   // the device refused the write (the port is likely gone)
    NotOpen,  // the port is closed (or lost); nothing was sent
};
const char* WriteResultText(WriteResult r);

} // namespace nv
