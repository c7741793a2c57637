// Commands to the connection module (0xFE): wake-up, the search for the
// module, module status, BUS mode and exit from bootload mode.
#include "BusCommands.h"
#include "BusTexts.h"
#include "ReplyParsers.h"

namespace nv {

using namespace bus;

namespace {

void SendTx(BusLink& b, const Bytes& frame)
{
    b.SetTxFrame(frame);
    b.WriteToPort(frame);
}

} // namespace

void SendWakeUpByte(BusLink& b, const BusEnv& env)
{
    // The result of the open is ignored: the wake-up byte is written either way.
    OpenPortWithSettings(b, kSettingsWakeUp);
    const Bytes wake = {0x00};
    SendTx(b, wake);
    // The 2000 ms wait follows the single zero byte before any faster settings are used.
    DelayMs(env.clock, kWakeUpDelayMs);
}

std::optional<ModuleVersion> DetectConnectModule(BusLink& b, const BusEnv& env, const std::string& settings)
{
    DelayMs(env.clock, 200);
    OpenPortWithSettings(b, settings);
    // These fields are what Wait_ResponseStatus matches replies against, so they must be set
    // before WaitConnectModule.
    b.FramePreamble = FRAME_PREAMBLE;
    b.FrameDestination = CONNECT_MODULE_ADDRESS;
    b.PcAddress = bus::PC_ADDRESS;
    return WaitConnectModule(b, env, kAutodetectIntervalMs);
}

std::optional<ModuleVersion> WaitConnectModule(BusLink& b, const BusEnv& env, int intervalMs)
{
    const uint32_t start = env.clock.TickCount();
    // Cleared once at the start, not before each repeated request.
    b.ClearReceiveBuffer();
    for (;;) {
        // Each round is kPollMs of sleep, the interval, one request and one poll with its own
        // kPollMs pause. With interval 50, that is at least 54 ms per round.
        env.clock.Sleep(kPollMs);
        DelayMs(env.clock, intervalMs);
        SendModuleStatusRequest(b);
        if (Wait_ResponseStatus(b, env)) {
            const auto& r = b.LastReply;
            // The hardware version is at byte 5 and the software version at byte 6.
            return ModuleVersion{r[5], r[6]};
        }
        if (TimeElapsed(env.clock, start, kAutodetectTimeoutMs))
            return std::nullopt;
    }
}

void SendModuleStatusRequest(BusLink& b)
{
    // Uses the link's FramePreamble, while SendBusModeCommand and SendExitBootload use
    // FRAME_PREAMBLE.
    SendTx(b, BuildFrame(b.FramePreamble, CONNECT_MODULE_ADDRESS, bus::PC_ADDRESS, CMD_MODULE_STATUS));
}

bool Wait_ResponseStatus(BusLink& b, const BusEnv& env)
{
    b.PollPause(kPollMs);
    const ReplyCheck check = ModuleStatusReply(b.FramePreamble, b.PcAddress, b.FrameDestination);
    const ParseOutcome out = b.Parse([&](RxBuffer& rx) { return ParseFixedReply(rx, check, b.LastReply); });
    if (out.logText)
        env.log.AddLog(out.logText);
    return out.frame;
}

ModuleStatus RequestModuleStatus(BusLink& b, const BusEnv& env, bool logConnected, int& mode)
{
    b.ClearReceiveBuffer();
    SendModuleStatusRequest(b);
    const uint32_t start = env.clock.TickCount();
    for (;;) {
        if (Wait_ResponseStatus(b, env)) {
            if (logConnected)
                env.log.AddLog(kLogConnected);
            // The low nibble of byte 4 is the mode, and it is set even when trouble is reported.
            // For example, status 0x23 gives mode 3.
            const uint8_t status = b.LastReply[4];
            mode = status & 0x0F;
            if (status & BUS_TROUBLE_BIT) {
                env.log.AddLog(kLogBusTrouble);
                return ModuleStatus::BusTrouble;
            }
            return ModuleStatus::Ok;
        }
        // Checked only after a poll has found nothing, so an answer at the deadline still wins.
        if (TimeElapsed(env.clock, start, kStatusTimeoutMs)) {
            env.log.AddLog(kLogStatusTimeout);
            return ModuleStatus::NoReply;
        }
    }
}

void SendBusModeCommand(BusLink& b, uint8_t mode)
{
    const uint8_t data[1] = {mode};
    // The mode is sent as the frame's single data byte.
    SendTx(b, BuildFrame(FRAME_PREAMBLE, CONNECT_MODULE_ADDRESS, bus::PC_ADDRESS, CMD_SET_BUS_MODE, data, 1));
}

void SendExitBootload(BusLink& b)
{
    SendTx(b, BuildFrame(FRAME_PREAMBLE, CONNECT_MODULE_ADDRESS, bus::PC_ADDRESS, CMD_EXIT_BOOTLOAD));
}

} // namespace nv
