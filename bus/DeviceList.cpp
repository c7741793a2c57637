// The communication module's device list (CRC-16 frame).
#include "BusCommands.h"
#include "ReplyParsers.h"

namespace nv {

using namespace bus;

void SendDeviceListRequest(BusLink& b)
{
    const Bytes request = DeviceListRequest();
    b.SetTxFrame(request);
    b.WriteToPort(request);
}

bool WaitDeviceListReply(BusLink& b, bool& shortReply)
{
    const DeviceListOutcome out = b.Parse([&](RxBuffer& rx) { return ParseDeviceListReply(rx, b.LastReply); });
    shortReply = out.shortReply;
    return out.accepted;
}

bool GetModuleDeviceList(BusLink& b, const BusEnv& env, int& count, bool keepKeypadSlots)
{
    auto& s = b.services;
    if (s.clearDeviceIds)
        s.clearDeviceIds();
    const uint32_t start = env.clock.TickCount();
    b.ClearReceiveBuffer();
    SendDeviceListRequest(b);
    int polls = 0;
    uint32_t lastPoll = start;
    for (;;) {
        bool shortReply = false;
        if (WaitDeviceListReply(b, shortReply)) {
            count = s.printDeviceList ? s.printDeviceList(b.LastReply, keepKeypadSlots) : DeviceListCount(b.LastReply);
            return true;
        }
        if (shortReply)
            polls = kDeviceListResendPoll - 1;
        // The pause between polls ends early when bytes arrive. The poll
        // count follows the clock (one per full interval, also when the
        // loop was held up), so the repeated request goes out after 7 s.
        b.PollPause(kDeviceListPollMs);
        if (shortReply) {
            lastPoll = env.clock.TickCount();
            if (++polls == kDeviceListResendPoll)
                SendDeviceListRequest(b);
        } else {
            while (TimeElapsed(env.clock, lastPoll, kDeviceListPollMs)) {
                lastPoll += kDeviceListPollMs;
                if (++polls == kDeviceListResendPoll)
                    SendDeviceListRequest(b);
            }
        }
        if (TimeElapsed(env.clock, start, kDeviceListTimeoutMs))
            return false;
    }
}

} // namespace nv
