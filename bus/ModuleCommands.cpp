// Commands to the connection module (0xFE): wake-up, autodetect, module
// status, BUS mode and exit from bootload mode.
#include "BusCommands.h"
#include "BusTexts.h"
#include "HexText.h"
#include "HiddenUpdate.h"
#include "ReplyParsers.h"


namespace nv {

using namespace bus;

namespace {


void SendTx(Program& p, const Bytes& frame)
{
    p.bus.SetTxFrame(frame);
    p.bus.WriteToPort(frame);
}

} // namespace

void SendWakeUpByte(Program& p)
{
    OpenPortWithSettings(p, kSettingsWakeUp);
    const Bytes wake = {0x00};
    SendTx(p, wake);
    p.DelayMs(kWakeUpDelayMs);
}

bool Autodetect(Program& p)
{
    p.AddLog(kLogAutodetect);
    p.view.SetStatusText(0, "");
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kLogAutodetect);
    p.view.SetStatusText(1, "");
    p.DelayMs(200);
    OpenPortWithSettings(p, p.settings.Speed == 0 ? kSettingsHighSpeed : kSettingsLowSpeed);
    p.bus.FramePreamble = FRAME_PREAMBLE;
    p.bus.FrameDestination = CONNECT_MODULE_ADDRESS;
    p.bus.PcAddress = bus::PC_ADDRESS;
    return WaitConnectModule(p, kAutodetectIntervalMs);
}

bool WaitConnectModule(Program& p, int intervalMs)
{
    const uint32_t start = p.TickCount();
    p.bus.ClearReceiveBuffer();
    bool found = false;
    for (;;) {
        p.clock.Sleep(kPollMs);
        p.DelayMs(intervalMs);
        SendModuleStatusRequest(p);
        if (Wait_ResponseStatus(p)) {
            const auto& r = p.bus.LastReply;
            const std::string hw = Hex2(r[5]), sw = Hex2(r[6]);
            if (p.bus.services.writePanelVersion)
                p.bus.services.writePanelVersion();
            p.AddLog(std::string(p.panel.PanelType < 2 ? kLogConnectedTarvix : kLogConnectedCommModule) + hw +
                     kLogSwr + sw);
            found = true;
            break;
        }
        if (p.TimeElapsed(start, kAutodetectTimeoutMs)) {
            p.AddLog(kLogTimeoutWrongConnection);
            p.view.SetStatusText(1, kStatusWrongConnection);
            break;
        }
    }
    if (!found)
        p.prompts.ShowModal(kCommErrorDialog);
    p.view.SetStatusText(1, "");
    p.Pump();
    return found;
}

void SendModuleStatusRequest(Program& p)
{
    auto& b = p.bus;
    SendTx(p, BuildFrame(b.FramePreamble, CONNECT_MODULE_ADDRESS, bus::PC_ADDRESS, CMD_MODULE_STATUS));
}

bool Wait_ResponseStatus(Program& p)
{
    auto& b = p.bus;
    b.PollPause(kPollMs);
    const ReplyCheck check = ModuleStatusReply(b.FramePreamble, b.PcAddress, b.FrameDestination);
    const ParseOutcome out = b.Parse([&](RxBuffer& rx) { return ParseFixedReply(rx, check, b.LastReply); });
    if (out.logText)
        p.AddLog(out.logText);
    return out.frame;
}

bool StatusBUS(Program& p, bool logConnected, int& mode)
{
    p.bus.ClearReceiveBuffer();
    SendModuleStatusRequest(p);
    const uint32_t start = p.TickCount();
    for (;;) {
        if (Wait_ResponseStatus(p)) {
            if (logConnected)
                p.AddLog(kLogConnected);
            const uint8_t status = p.bus.LastReply[4];
            mode = status & 0x0F;
            if (status & BUS_TROUBLE_BIT) {
                p.view.SetStatusText(1, kLogBusTrouble);
                p.AddLog(kLogBusTrouble);
                return false;
            }
            return true;
        }
        if (p.TimeElapsed(start, kStatusTimeoutMs)) {
            p.AddLog(kLogStatusTimeout);
            return false;
        }
    }
}

void SendBusModeCommand(Program& p, uint8_t mode)
{
    const uint8_t data[1] = {mode};
    SendTx(p, BuildFrame(FRAME_PREAMBLE, CONNECT_MODULE_ADDRESS, bus::PC_ADDRESS, CMD_SET_BUS_MODE, data, 1));
}

namespace {

bool BusModeFailed(Program& p, const char* text)
{
    p.AddLog(text);
    p.prompts.ShowModal(kCommErrorDialog);
    p.Pump();
    return false;
}

} // namespace

bool SetBusNormalMode(Program& p)
{
    p.AddLog(" ");
    p.AddLog(kLogSetNormal);
    if (p.panel.PanelType == 2) {
        p.AddLog(kLogNormalCommModule);
        return true;
    }
    for (int attempt = 0; attempt < kBusModeTries; ++attempt) {
        p.DelayMs(500);
        SendBusModeCommand(p, BUS_MODE_NORMAL);
        p.DelayMs(700);
        int mode = 0;
        if (StatusBUS(p, true, mode) && mode == BUS_MODE_NORMAL) {
            p.AddLog(kLogNormalSet);
            return true;
        }
    }
    return BusModeFailed(p, kLogNormalError);
}

bool SetBusBootloadMode(Program& p)
{
    p.AddLog(" ");
    p.AddLog(kLogSetBootload);
    if (p.panel.PanelType == 2) {
        p.AddLog(kLogBootloadCommModule);
        return true;
    }
    for (int attempt = 0; attempt < kBusModeTries; ++attempt) {
        SendBusModeCommand(p, BUS_MODE_BOOTLOAD);
        p.DelayMs(500);
        int mode = 0;
        if (StatusBUS(p, true, mode) && mode == BUS_MODE_BOOTLOAD) {
            p.AddLog(kLogBootloadSet);
            return true;
        }
    }
    return BusModeFailed(p, kLogBootloadError);
}

void SendExitBootload(Program& p)
{
    SendTx(p, BuildFrame(FRAME_PREAMBLE, CONNECT_MODULE_ADDRESS, bus::PC_ADDRESS, CMD_EXIT_BOOTLOAD));
}

void ExitBootloadMode(Program& p, bool checkUsbAdapter)
{
    if (ShowSessionActivity(p))
        p.view.SetStatusText(0, kStatusExitBootload);
    SendExitBootload(p);
    p.DelayMs(kExitBootloadWaitMs);
    if (checkUsbAdapter && p.bus.services.checkUsbAdapter)
        p.bus.services.checkUsbAdapter();
    if (p.panel.PanelType == 2) {
        p.AddLog(kLogExitBootloadCommModule);
        p.DelayMs(kExitBootloadCommModuleWaitMs);
    } else {
        p.AddLog(kLogExitBootload);
    }
}

} // namespace nv
