// The block shared by the main thread and a transfer thread: the device's
// transfer sizes and addresses, the range to send and the thread's progress
// and outcome. The main thread sets them up before it starts the thread and
// does not change them while the thread runs; the thread writes the progress
// and, at its end, the outcome.
// The outcome is published through Finish (result, then the done flag with
// release order) and read only after the done flag was seen with acquire
// order, so a result is never read before the thread has written it.
#pragma once

#include <atomic>
#include <cstdint>

namespace nv {

inline constexpr int DefaultPacketSize = 64;

struct TransferControl {
    // ---- set up by the main thread before the thread starts
    // The check before programming: the device's addresses and transfer sizes.
    int32_t CheckedStartAddress = 0;
    int32_t CheckedEndAddress = 0;
    int BlockSize = 8;
    int PacketSize = DefaultPacketSize;
    uint32_t TransferStart = 0;  // image start (device start address)
    uint32_t TransferEnd = 0;    // image end address
    uint32_t TransferLength = 0; // length of the transfer (flat and direct transfers)
    int TransferBlocks = 0;      // the progress maximum: rows to be sent

    // ---- written by the thread
    std::atomic<int> TransferProgress{0}; // rows sent so far

    // Main thread, before the thread starts.
    void Reset()
    {
        TransferOk.store(false, std::memory_order_relaxed);
        TransferDone.store(false, std::memory_order_release);
    }
    // The thread, as its last access: the result, then the done flag.
    void Finish(bool ok)
    {
        TransferOk.store(ok, std::memory_order_relaxed);
        TransferDone.store(true, std::memory_order_release);
    }
    bool Done() const { return TransferDone.load(std::memory_order_acquire); }
    // The result; false while the thread has not finished.
    bool Ok() const { return Done() && TransferOk.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> TransferOk{false};
    std::atomic<bool> TransferDone{false};
};

} // namespace nv
