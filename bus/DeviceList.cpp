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
    // The poll count follows the clock, one per full interval (also when
    // the loop was held up), so the repeated request goes out after 7 s.
    int polls = 0;
    uint32_t lastPoll = start;
    // Taken once the request was written.
    uint32_t lastRequest = env.clock.TickCount();
    bool requestDue = false;
    for (;;) {
        bool shortReply = false;
        if (WaitDeviceListReply(b, shortReply)) {
            count = s.printDeviceList ? s.printDeviceList(b.LastReply, keepKeypadSlots) : DeviceListCount(b.LastReply);
            return true;
        }
        // A short list (the module still building it) is asked for again
        // at the next poll.
        if (shortReply)
            polls = kDeviceListResendPoll - 1;
        // The pause ends early when bytes arrive or the last poll took some,
        // so that a reply is looked at at once.
        b.PollPause(kDeviceListPollMs);
        while (TimeElapsed(env.clock, lastPoll, kDeviceListPollMs)) {
            lastPoll += kDeviceListPollMs;
            if (++polls == kDeviceListResendPoll)
                requestDue = true;
        }
        // Never two requests within one poll interval, whatever the buffer
        // did: a module that answers at once with a short list is asked at
        // most ten times a second.
        if (requestDue && TimeElapsed(env.clock, lastRequest, kDeviceListPollMs)) {
            requestDue = false;
            SendDeviceListRequest(b);
            lastRequest = env.clock.TickCount();
        }
        if (TimeElapsed(env.clock, start, kDeviceListTimeoutMs))
            return false;
    }
}

} // namespace nv
