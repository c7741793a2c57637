#include "BusLink.h"

#include <algorithm>

namespace nv::bus {

void BusLink::WriteToPort(const uint8_t* bytes, size_t count)
{
    if (!port_)
        return;
    if (!port_->IsOpen() && !port_->Open())
        return;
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
        ReceiveBuffer.insert(ReceiveBuffer.end(), bytes, bytes + count);
        ++rxSerial_;
    }
    received_.notify_all();
}

void BusLink::ClearReceiveBuffer()
{
    std::lock_guard<std::mutex> lock(ReceiveLock);
    ReceiveBuffer.clear();
}

Bytes BusLink::ReceivedCopy()
{
    std::lock_guard<std::mutex> lock(ReceiveLock);
    return ReceiveBuffer;
}

void BusLink::PollPause(int ms)
{
    const auto real = clock_.RealDuration(ms);
    if (!real) {
        clock_.Sleep(ms);
        return;
    }
    std::unique_lock<std::mutex> lock(ReceiveLock);
    received_.wait_for(lock, *real, [this] { return rxSerial_ != seenSerial_; });
}

void BusLink::SetTxFrame(const Bytes& frame)
{
    const size_t n = std::min(frame.size(), TxFrame.size());
    std::copy_n(frame.begin(), n, TxFrame.begin());
    TxLength = int(n);
}

} // namespace nv::bus
