// Sending a data frame and waiting for its ACK frame.
#include "BusCommands.h"
#include "BusTexts.h"
#include "Log.h"
#include "ReplyParsers.h"

namespace nv {

using namespace bus;

bool OpenPortWithSettings(BusLink& b, const std::string& settings)
{
    auto& open = b.services.openPortWithSettings;
    return open ? open(settings) : false;
}

bool ParseAckFrame(BusLink& b, uint8_t& code)
{
    const uint8_t preamble = b.FramePreamble;
    return b.Parse([&](RxBuffer& rx) { return bus::ParseAckFrame(rx, preamble, b.LastReply, code); }).frame;
}

std::optional<uint8_t> WaitAck(BusLink& b, const BusEnv& env, int timeoutMs)
{
    uint8_t code = 0;
    const uint32_t start = env.clock.TickCount();
    for (;;) {
        b.PollPause(kPollMs);
        if (TimeElapsed(env.clock, start, timeoutMs))
            return std::nullopt;
        if (ParseAckFrame(b, code))
            return code;
    }
}

namespace {

void ReportGivenUp(BusLink& b, const BusEnv& env, const Bytes& frame)
{
    if (b.services.reportSendError)
        b.services.reportSendError(kLogErrorSent, frame.data(), frame.size());
    else
        env.log.AddLog(FormatSendError(kLogErrorSent, frame.data(), frame.size()));
}

} // namespace

SendResult SendFrameWaitAck(BusLink& b, const BusEnv& env, const Bytes& frame)
{
    // Not a frame this layer can send: refused here, nothing goes out.
    if (frame.size() < 2 || frame.size() > b.TxFrame.size())
        return SendResult::Nack;
    b.SetTxFrame(frame);
    b.TxFrame[size_t(b.TxLength - 1)] = FrameChecksum(b.TxFrame.data(), size_t(b.TxLength - 1));
    const Bytes out = b.TxBytes();
    // Once, before the first send: a late ACK stays for the next wait.
    b.ClearReceiveBuffer();

    SendResult result = SendResult::Timeout;
    int timeouts = 0;
    for (;;) {
        DelayMs(env.clock, kSendPauseMs);
        // The port is opened at each send, and the ACK is waited for even
        // when it would not open: a port that is briefly gone (the USB
        // adapter restarted at a mode change, a cable glitch) has the six
        // waits to come back.
        const bool portOpen = b.PortReady();
        if (portOpen)
            b.WriteToPort(out);
        else
            env.log.AddLog(kLogPortNotOpen);
        const std::optional<uint8_t> code = WaitAck(b, env, kAckTimeoutMs);
        if (!code) {
            ++timeouts;
            env.log.AddLog(std::string(kLogResponseTimeout) + std::to_string(timeouts));
            if (timeouts >= kMaxSends) {
                // Gone at the last attempt: the port, not the device.
                if (!portOpen)
                    result = SendResult::PortError;
                break;
            }
            continue;
        }
        if (*code == ACK_CODE)
            return SendResult::Ack;
        if (*code == NACK_CODE)
            env.log.AddLog(kLogNackReceived);
        result = SendResult::Nack;
        break;
    }
    ReportGivenUp(b, env, out);
    return result;
}

} // namespace nv
