/*
 * Holds the receiving side of the bus. The reader thread appends bytes under ReceiveLock, bumps a
 * serial and wakes any waiter. The waiting thread clears the buffer once per request, then
 * alternates PollPause and Parse. Bytes dropped for the cap are logged once per request, outside
 * the lock.
 */
#include "BusLink.h"

#include <algorithm>

namespace nv::bus {

bool BusLink::PortReady()
{
    return port_ && (port_->IsOpen() || port_->Open());
}

void BusLink::WriteToPort(const uint8_t* bytes, size_t count)
{
    if (PortReady())
        port_->Write(bytes, count);
}

void BusLink::OnCommEvent(int code, const uint8_t* bytes, size_t count)
{
    if (code == kCommEventReceived)
        AppendReceived(bytes, count);
}

void BusLink::AppendReceived(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(ReceiveLock);
        // Append's return is added to the drop count. The serial bump is what PollPause compares
        // with seenSerial_, which the last Parse recorded.
        overflowDropped_ += ReceiveBuffer.Append(bytes, count);
        ++rxSerial_;
    }
    received_.notify_all();
}

void BusLink::ClearReceiveBuffer()
{
    size_t unreported = 0;
    {
        std::lock_guard<std::mutex> lock(ReceiveLock);
        // Bytes dropped while nobody waited are reported by the next request.
        unreported = TakeOverflowReport();
        ReceiveBuffer.Clear();
        retryNow_ = false;
        // The count was taken before this reset, so no drops are lost. Resetting the flag lets the
        // next request report new ones.
        overflowDropped_ = 0;
        overflowReported_ = false;
    }
    if (unreported)
        ReportOverflow(unreported);
}

Bytes BusLink::ReceivedCopy()
{
    std::lock_guard<std::mutex> lock(ReceiveLock);
    return ReceiveBuffer.ToBytes();
}

size_t BusLink::ReceivedSize()
{
    std::lock_guard<std::mutex> lock(ReceiveLock);
    return ReceiveBuffer.size();
}

size_t BusLink::OverflowDropped()
{
    std::lock_guard<std::mutex> lock(ReceiveLock);
    return overflowDropped_;
}

size_t BusLink::TakeOverflowReport()
{
    // Reports the count only once: after 30 drops this gives 30, and later calls give 0 until
    // ClearReceiveBuffer.
    if (overflowReported_ || overflowDropped_ == 0)
        return 0;
    overflowReported_ = true;
    return overflowDropped_;
}

void BusLink::ReportOverflow(size_t dropped)
{
    if (services.log)
        services.log("Receive buffer full (" + std::to_string(ReceiveBuffer.cap()) + " bytes): " +
            std::to_string(dropped) + " bytes dropped");
}

void BusLink::PollPause(int ms)
{
    {
        std::lock_guard<std::mutex> lock(ReceiveLock);
        if (retryNow_) {
            retryNow_ = false;
            return;
        }
    }
    const auto real = clock_.RealDuration(ms);
    // Without a real duration the pause is a plain sleep, which arriving bytes cannot cut short.
    if (!real) {
        clock_.Sleep(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(ReceiveLock);
    // Returns at once if bytes came after the last Parse, and waits out spurious wakeups.
    received_.wait_for(lock, *real, [this] { return rxSerial_ != seenSerial_; });
}

void BusLink::SetTxFrame(const Bytes& frame)
{
    // A longer frame is cut to fit; TxBytes reads only the first TxLength bytes.
    const size_t n = std::min(frame.size(), TxFrame.size());
    std::copy_n(frame.begin(), n, TxFrame.begin());
    TxLength = int(n);
}

} // namespace nv::bus
