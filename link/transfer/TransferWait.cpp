/*
 * Keeps the main thread pumping events while a transfer worker runs, polling its done flag and
 * moving the progress bar at most every 100 ms from the worker's atomic counter.
 */
#include "TransferWait.h"

namespace nv::transfer_detail {

namespace {
constexpr int kWaitSleepMs = 10;
constexpr int kProgressIntervalMs = 100;
} // namespace

void StartProgress(Program& p, int blocks)
{
    if (p.HiddenUpdate)
        return;
    p.view.SetProgress(0, blocks);
}

bool WaitForTransfer(Program& p)
{
    uint32_t noted = p.TickCount();
    while (!p.Transfer.Done()) {
        p.Pump();
        p.clock.Sleep(kWaitSleepMs);
        if (p.TimeElapsed(noted, kProgressIntervalMs)) {
            noted = p.TickCount();
            if (!p.HiddenUpdate)
                p.view.SetProgressPosition(p.Transfer.TransferProgress.load(std::memory_order_relaxed));
        }
    }
    // Reset even when hidden, so the next visible transfer starts from an empty bar.
    p.view.SetProgressPosition(0);
    // The worker's log lines come before whatever the caller logs next.
    p.Pump();
    return p.Transfer.Ok();
}

} // namespace nv::transfer_detail
