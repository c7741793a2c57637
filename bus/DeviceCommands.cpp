// Commands to the panel's devices: enter bootload, status, erase, end
// program, the panel configuration and the identity request.
#include "BusCommands.h"
#include "BusTexts.h"
#include "HexText.h"
#include "HiddenUpdate.h"
#include "ReplyParsers.h"

#include <algorithm>
#include <exception>

namespace nv {

using namespace bus;

namespace {

// Writes a request without data to `address`; no ACK is awaited.
void SendSimple(Program& p, uint8_t address, uint8_t command)
{
    const Bytes frame = BuildFrame(p.bus.FramePreamble, address, bus::PC_ADDRESS, command);
    p.bus.SetTxFrame(frame);
    p.bus.WriteToPort(frame);
}


const char* OwnStatusLabel(int index)
{
    switch (index) {
    case kCP: return "CP Status=";
    case kPSTN: return "PSTN Status=";
    case kGSM: return "GSM Status=";
    case kHA: return "HA Status=";
    case kKB1: return "KB1 Status=";
    case kKB2: return "KB2 Status=";
    case kKB3: return "KB3 Status=";
    case kKB4: return "KB4 Status=";
    case kVoiceModule: return "Voice Module Status=";
    case kRF: return "RF Transceiver Status=";
    case kZE1: return "Zone Expander-1 Status=";
    case kZE2: return "Zone Expander-2 Status=";
    case kZE3: return "Zone Expander-3 Status=";
    case kZE4: return "Zone Expander-4 Status=";
    case kTUI: return "TU Interface Status=";
    case kCM: return "Communication module Status=";
    case kLF: return "LF Flash Status=";
    case kDF: return "DF Flash Status=";
    default: return nullptr;
    }
}

// The device a status reply from `address` belongs to, with its log label;
// index -1 when none.
std::pair<int, const char*> StatusOwner(const Program& p, uint8_t address)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        if (p.panel.devices[size_t(i)].address != address)
            continue;
        if (i >= kKB1 && i <= kKB4) {
            // A keypad address may also be the voice memory's while it is checked.
            if (p.CurrentDevice == i)
                return {i, OwnStatusLabel(i)};
            if (p.CurrentDevice == kVoice)
                return {kVoice, "Voice Memory Status="};
            return {-1, nullptr};
        }
        if (i == kVoice) {
            if (p.CurrentDevice == kKB1)
                return {kKB1, "KB1 Status="};
            if (p.CurrentDevice == kVoice)
                return {kVoice, "Voice Flash Status="};
            continue;
        }
        return {i, OwnStatusLabel(i)};
    }
    return {-1, nullptr};
}

} // namespace

void ClearBlockBuffer(Program& p)
{
    auto& b = p.bus;
    const size_t n = std::min(b.BlockBuffer.size(), size_t(std::max(0, p.Transfer.PacketSize + 3)));
    std::fill_n(b.BlockBuffer.begin(), n, uint8_t(0));
    b.BlockLength = 0;
}

void EnterBootloadMode(Program& p)
{
    p.AddLog(kLogEnterBootload);
    SendSimple(p, BROADCAST_ADDRESS, CMD_ENTER_BOOTLOAD);
    ClearBlockBuffer(p);
}

std::string DeviceStatusTextOf(uint8_t status, bool deviceProgrammed)
{
    switch (status) {
    case STATUS_CONNECTED: return kTextConnected;
    case STATUS_PROGRAM_EXISTS: return deviceProgrammed ? kTextProgramUpdated : kTextProgramExists;
    case STATUS_PROGRAM_ERASED: return kTextProgramErased;
    default: return std::string(30, ' ');
    }
}

bool Wait_ResponseDeviceStatus(Program& p, uint8_t address)
{
    auto& b = p.bus;
    b.PollPause(kPollMs);
    const ReplyCheck check = DeviceStatusReply(b.FramePreamble, b.PcAddress, address);
    const ParseOutcome out = b.Parse([&](RxBuffer& rx) { return ParseFixedReply(rx, check, b.LastReply); });
    if (out.logText)
        p.AddLog(out.logText);
    return out.frame;
}

uint8_t DecodeDeviceStatus(Program& p, uint8_t address)
{
    const auto& r = p.bus.LastReply;
    const uint8_t status = r.size() > 5 ? r[5] : 0;
    const std::string text = DeviceStatusTextOf(status, p.session.DeviceProgrammed);
    const auto [index, label] = StatusOwner(p, address);
    if (index >= 0) {
        p.panel.devices[size_t(index)].statusText = text;
        p.AddLog(std::string(label) + Hex2(status) + kStatusSeparator + text);
    }
    if (p.bus.services.writeDeviceStatusFile)
        p.bus.services.writeDeviceStatusFile();
    p.Pump();
    return status;
}

bool DoGetDeviceStatus(Program& p, int index, uint8_t address, uint8_t& status)
{
    try {
        p.CurrentDevice = index;
        const bool shown = ShowStatusRequest(p, index);
        for (int attempt = 1; attempt <= kDeviceStatusAttempts; ++attempt) {
            if (shown)
                p.view.SetStatusText(0, std::string(kStatusCheckPrefix) + DeviceName(index) + kStatusCheckMiddle +
                                            std::to_string(attempt));
            p.Pump();
            p.bus.ClearReceiveBuffer();
            SendSimple(p, address, CMD_DEVICE_STATUS);
            ClearBlockBuffer(p);
            const uint32_t start = p.TickCount();
            for (;;) {
                if (Wait_ResponseDeviceStatus(p, address)) {
                    status = DecodeDeviceStatus(p, address);
                    p.view.SetStatusText(1, "");
                    return true;
                }
                if (p.TimeElapsed(start, kDeviceStatusTimeoutMs)) {
                    p.AddLog(kLogDeviceStatusTimeout);
                    break;
                }
            }
        }
        return false;
    } catch (const std::exception&) {
        p.AddLog(kLogDeviceStatusError);
        return false;
    }
}

bool EraseDevice(Program& p, int index, uint8_t address)
{
    SendSimple(p, address, CMD_ERASE);
    ClearBlockBuffer(p);
    p.DelayMs(kEraseWaitMs);
    uint8_t status = 0;
    return DoGetDeviceStatus(p, index, address, status) && status == STATUS_PROGRAM_ERASED;
}

void SendEndProgram(Program& p, uint8_t address)
{
    SendSimple(p, address, CMD_END_PROGRAM);
    ClearBlockBuffer(p);
}

void SendReadConfiguration(Program& p, uint8_t address)
{
    SendSimple(p, address, CMD_READ_CONFIG);
    ClearBlockBuffer(p);
}

bool WaitConfigurationReply(Program& p, uint8_t address, int& kind)
{
    auto& b = p.bus;
    b.PollPause(kPollMs);
    const uint8_t preamble = b.FramePreamble, pc = b.PcAddress;
    return b.Parse([&](RxBuffer& rx) { return ParseConfigurationReply(rx, preamble, pc, address, b.LastReply, kind); })
        .frame;
}

void CopyConfigurationBytes(std::array<uint8_t, 3>& bytes, const Bytes& reply, int kind)
{
    if (reply.size() < 8)
        return;
    bytes[0] = reply[5];
    bytes[1] = reply[6];
    if (kind == 1 && reply.size() >= 9)
        bytes[2] = reply[7];
}

bool GetConfigurationBytes(Program& p, std::array<uint8_t, 3>& bytes, int& kind)
{
    const uint8_t address = p.panel.devices[kCP].address;
    p.bus.ClearReceiveBuffer();
    SendReadConfiguration(p, address);
    const uint32_t start = p.TickCount();
    for (;;) {
        if (WaitConfigurationReply(p, address, kind)) {
            CopyConfigurationBytes(bytes, p.bus.LastReply, kind);
            return true;
        }
        if (p.TimeElapsed(start, kConfigTimeoutMs))
            return false;
    }
}

void SendReadDeviceId(Program& p, uint8_t address)
{
    SendSimple(p, address, CMD_READ_ID);
}

bool Wait_ResponseDeviceID(Program& p, uint8_t address)
{
    auto& b = p.bus;
    b.PollPause(kPollMs);
    const ReplyCheck check = DeviceIdReply(b.FramePreamble, b.PcAddress, address);
    const ParseOutcome out = b.Parse([&](RxBuffer& rx) { return ParseFixedReply(rx, check, b.LastReply); });
    if (out.logText)
        p.AddLog(out.logText);
    return out.frame;
}

} // namespace nv
