// Sending a data frame and waiting for its ACK frame.
#include "BusCommands.h"
#include "BusTexts.h"
#include "Log.h"
#include "ReplyParsers.h"

namespace nv {

using namespace bus;

bool OpenPortWithSettings(Program& p, const std::string& settings)
{
    auto& open = p.bus.services.openPortWithSettings;
    return open ? open(settings) : false;
}

bool ParseAckFrame(Program& p, uint8_t& code)
{
    auto& b = p.bus;
    const uint8_t preamble = b.FramePreamble;
    return b.Parse([&](RxBuffer& rx) { return bus::ParseAckFrame(rx, preamble, b.LastReply, code); }).frame;
}

uint8_t WaitAck(Program& p, int timeoutMs, int& status)
{
    status = 0;
    uint8_t code = 0;
    const uint32_t start = p.TickCount();
    for (;;) {
        p.bus.PollPause(kPollMs);
        if (p.TimeElapsed(start, timeoutMs)) {
            status = -1;
            return 0;
        }
        if (ParseAckFrame(p, code))
            return code;
    }
}

bool SendFrameWaitAck(Program& p)
{
    auto& b = p.bus;
    if (b.TxLength < 2 || b.TxLength > int(b.TxFrame.size()))
        return false;
    b.TxFrame[size_t(b.TxLength - 1)] = FrameChecksum(b.TxFrame.data(), size_t(b.TxLength - 1));
    const Bytes frame = b.TxBytes();
    // Once, before the first send: a late ACK stays for the next wait.
    b.ClearReceiveBuffer();

    int timeouts = 0;
    for (;;) {
        p.DelayMs(kSendPauseMs);
        b.WriteToPort(frame);
        int status = 0;
        const uint8_t code = WaitAck(p, kAckTimeoutMs, status);
        if (status == -1) {
            ++timeouts;
            p.AddLog(std::string(kLogResponseTimeout) + std::to_string(timeouts));
            if (timeouts >= kMaxSends)
                break;
            continue;
        }
        if (code == ACK_CODE)
            return true;
        if (code == NACK_CODE)
            p.AddLog(kLogNackReceived);
        break;
    }
    if (b.services.reportSendError)
        b.services.reportSendError(kLogErrorSent, frame.data(), frame.size());
    else
        p.AddLog(FormatSendError(kLogErrorSent, frame.data(), frame.size()));
    return false;
}

} // namespace nv
