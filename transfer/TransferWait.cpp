/*
 * Holds what both transfers share: the main thread's wait loop with its progress bar, and the
 * worker-side helpers that bound a block's payload, refuse an unreachable block address and send
 * one program block. WaitForTransfer only ends once Transfer.Done turns true, so every worker must
 * publish through Transfer.Finish. The progress bar is fed from the atomic TransferProgress
 * counter that the worker writes.
 */
#include "TransferWait.h"

#include "BusCommands.h"
#include "HiddenUpdate.h"
#include "Transfer.h"

#include <algorithm>
#include <cstdio>

namespace nv::transfer_detail {

namespace {
constexpr int kWaitSleepMs = 10;
constexpr int kProgressIntervalMs = 100;
} // namespace

void StartProgress(Program& p, int blocks)
{
    if (!ShowDeviceProgress(p))
        return;
    p.view.SetProgress(0, blocks);
}

bool WaitForTransfer(Program& p)
{
    uint32_t noted = p.TickCount();
    while (!p.Transfer.Done()) {
        p.Pump();
        p.clock.Sleep(kWaitSleepMs);
        // The progress poll runs about every 100 ms, although the loop itself wakes every 10 ms.
        if (p.TimeElapsed(noted, kProgressIntervalMs)) {
            noted = p.TickCount();
            if (ShowDeviceProgress(p))
                p.view.SetProgressPosition(p.Transfer.TransferProgress.load(std::memory_order_relaxed));
        }
    }
    p.view.SetProgressPosition(0);
    // The worker's log lines come before whatever the caller logs next.
    p.Pump();
    return p.Transfer.Ok();
}

int ClampBlockLength(const Program& p, int length)
{
    const auto& b = p.bus;
    // Both the buffer size and the frame's data limit bound the payload, and a negative length
    // becomes 0.
    return std::clamp(length, 0, std::min(int(b.BlockBuffer.size()), int(bus::kMaxAddressedData)));
}

void RefuseBlockAddress(Program& p, uint64_t address)
{
    char text[24];
    std::snprintf(text, sizeof text, "%06llX", static_cast<unsigned long long>(address));
    p.AddLog(std::string(kLogBlockAddressRange) + text);
    ClearBlockBuffer(p);
}

bool SendBlockFrame(Program& p, uint32_t address, int length)
{
    auto& b = p.bus;
    const bool ok = SendFrameWaitAck(p, bus::ProgramBlockFrame(b.FramePreamble, b.FrameDestination, b.PcAddress,
                                                               address, b.BlockBuffer.data(), size_t(length))) ==
                    SendResult::Ack;
    // The buffer is cleared whether or not the ACK came, so the next block always starts empty.
    ClearBlockBuffer(p);
    return ok;
}

} // namespace nv::transfer_detail
