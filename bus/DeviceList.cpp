// The communication module's device list (CRC-16 frame).
#include "BusCommands.h"
#include "ReplyParsers.h"

namespace nv {

using namespace bus;

void SendDeviceListRequest(Program& p)
{
    const Bytes request = DeviceListRequest();
    p.bus.SetTxFrame(request);
    p.bus.WriteToPort(request);
}

bool WaitDeviceListReply(Program& p, bool& shortReply)
{
    auto& b = p.bus;
    const DeviceListOutcome out = b.Parse([&](RxBuffer& rx) { return ParseDeviceListReply(rx, b.LastReply); });
    shortReply = out.shortReply;
    return out.accepted;
}

bool GetModuleDeviceList(Program& p, int& count, bool keepKeypadSlots)
{
    auto& s = p.bus.services;
    if (s.clearDeviceIds)
        s.clearDeviceIds();
    const uint32_t start = p.TickCount();
    p.bus.ClearReceiveBuffer();
    SendDeviceListRequest(p);
    int polls = 0;
    uint32_t lastPoll = start;
    for (;;) {
        bool shortReply = false;
        if (WaitDeviceListReply(p, shortReply)) {
            count = s.printDeviceList ? s.printDeviceList(p.bus.LastReply, keepKeypadSlots)
                                      : DeviceListCount(p.bus.LastReply);
            return true;
        }
        if (shortReply)
            polls = kDeviceListResendPoll - 1;
        // The pause between polls ends early when bytes arrive. The poll
        // count follows the clock (one per full interval, also when the
        // loop was held up), so the repeated request goes out after 7 s.
        p.bus.PollPause(kDeviceListPollMs);
        if (shortReply) {
            lastPoll = p.TickCount();
            if (++polls == kDeviceListResendPoll)
                SendDeviceListRequest(p);
        } else {
            while (p.TimeElapsed(lastPoll, kDeviceListPollMs)) {
                lastPoll += kDeviceListPollMs;
                if (++polls == kDeviceListResendPoll)
                    SendDeviceListRequest(p);
            }
        }
        if (p.TimeElapsed(start, kDeviceListTimeoutMs))
            return false;
    }
}

} // namespace nv
