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

} // namespace nv::transfer_detail
