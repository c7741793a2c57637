// The main thread's wait for a transfer thread (both transfers share it).
#pragma once

#include "Program.h"

namespace nv::transfer_detail {

// Pumps events and sleeps 10 ms until Transfer is done; every 100 ms moves
// the progress bar to TransferProgress unless the update is hidden. Then
// resets the progress bar, appends the worker's posted log lines and
// returns the worker's result.
bool WaitForTransfer(Program& p);

// Shows the progress maximum before a transfer unless the update is hidden.
void StartProgress(Program& p, int blocks);

// The image byte at `a`; 0xFF outside the image.
inline uint8_t ImageByte(const Program& p, uint64_t a)
{
    return a < FirmwareImageSize ? p.ImageData[a] : uint8_t(0xFF);
}

// The payload one program-block frame can carry, `length` at most.
int ClampBlockLength(const Program& p, int length);

// A block whose address the frame cannot carry: logs it and drops the block
// (sending it would write it somewhere else).
void RefuseBlockAddress(Program& p, uint64_t address);

// Sends bus.BlockBuffer[0, length) as one program-block frame at the 24-bit
// device address `address`, then clears the block buffer.
bool SendBlockFrame(Program& p, uint32_t address, int length);

} // namespace nv::transfer_detail
