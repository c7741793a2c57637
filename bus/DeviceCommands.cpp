// Commands to the panel's devices: enter bootload, status, erase, end
// program, the panel configuration and the identity request.
#include "BusCommands.h"
#include "BusTexts.h"
#include "ReplyParsers.h"

#include <algorithm>

namespace nv {

using namespace bus;

namespace {

// Writes a request without data to `address`; no ACK is awaited.
void SendSimple(BusLink& b, uint8_t address, uint8_t command)
{
    // The frame's source is always PC_ADDRESS. It is stored as TxFrame before writing, so TxFrame
    // shows the last request sent.
    const Bytes frame = BuildFrame(b.FramePreamble, address, bus::PC_ADDRESS, command);
    b.SetTxFrame(frame);
    b.WriteToPort(frame);
}

} // namespace

void ClearBlockBuffer(Program& p)
{
    auto& b = p.bus;
    // Zeroes PacketSize + 3 bytes, capped at the buffer's size and clamped to zero when negative.
    // For example, PacketSize 64 clears 67 bytes, or all 40 of a 40-byte buffer.
    const size_t n = std::min(b.BlockBuffer.size(), size_t(std::max(0, p.Transfer.PacketSize + 3)));
    std::fill_n(b.BlockBuffer.begin(), n, uint8_t(0));
    b.BlockLength = 0;
}

void EnterBootloadMode(Program& p)
{
    p.AddLog(kLogEnterBootload);
    // The broadcast address reaches every device with one frame, and no reply is awaited.
    SendSimple(p.bus, BROADCAST_ADDRESS, CMD_ENTER_BOOTLOAD);
    ClearBlockBuffer(p);
}

bool Wait_ResponseDeviceStatus(BusLink& b, const BusEnv& env, uint8_t address)
{
    b.PollPause(kPollMs);
    const ReplyCheck check = DeviceStatusReply(b.FramePreamble, b.PcAddress, address);
    // A matched reply is copied into LastReply. Any text the parser reports is logged even when no
    // frame was found.
    const ParseOutcome out = b.Parse([&](RxBuffer& rx) { return ParseFixedReply(rx, check, b.LastReply); });
    if (out.logText)
        env.log.AddLog(out.logText);
    return out.frame;
}

std::optional<uint8_t> RequestDeviceStatus(BusLink& b, const BusEnv& env, uint8_t address)
{
    // Emptied before the request, so bytes left from an earlier exchange are not taken as this
    // reply.
    b.ClearReceiveBuffer();
    SendSimple(b, address, CMD_DEVICE_STATUS);
    const uint32_t start = env.clock.TickCount();
    for (;;) {
        // Each pass pauses kPollMs inside Wait_ResponseDeviceStatus. The timeout is checked after
        // the poll, so a reply that arrives just before 5000 ms still counts.
        if (Wait_ResponseDeviceStatus(b, env, address)) {
            const auto& r = b.LastReply;
            // The status byte is at index 5. A reply of five bytes or fewer gives 0.
            return r.size() > 5 ? r[5] : uint8_t(0);
        }
        if (TimeElapsed(env.clock, start, kDeviceStatusTimeoutMs)) {
            env.log.AddLog(kLogDeviceStatusTimeout);
            return std::nullopt;
        }
    }
}

void SendEraseDevice(Program& p, uint8_t address)
{
    SendSimple(p.bus, address, CMD_ERASE);
    ClearBlockBuffer(p);
}

void SendEndProgram(Program& p, uint8_t address)
{
    SendSimple(p.bus, address, CMD_END_PROGRAM);
    ClearBlockBuffer(p);
}

void SendReadConfiguration(Program& p, uint8_t address)
{
    SendSimple(p.bus, address, CMD_READ_CONFIG);
    ClearBlockBuffer(p);
}

bool WaitConfigurationReply(Program& p, uint8_t address, int& kind)
{
    auto& b = p.bus;
    b.PollPause(kPollMs);
    const uint8_t preamble = b.FramePreamble, pc = b.PcAddress;
    // The preamble and PC address are copied before parsing. `kind` is set by the parser for the
    // reply it accepts.
    return b.Parse([&](RxBuffer& rx) { return ParseConfigurationReply(rx, preamble, pc, address, b.LastReply, kind); })
        .frame;
}

void CopyConfigurationBytes(std::array<uint8_t, 3>& bytes, const Bytes& reply, int kind)
{
    // A reply under 8 bytes leaves `bytes` untouched. bytes[2] is written only for kind 1 with at
    // least 9 bytes; otherwise it keeps its earlier value.
    if (reply.size() < 8)
        return;
    bytes[0] = reply[5];
    bytes[1] = reply[6];
    if (kind == 1 && reply.size() >= 9)
        bytes[2] = reply[7];
}

bool GetConfigurationBytes(Program& p, std::array<uint8_t, 3>& bytes, int& kind)
{
    // The request goes to whichever address the panel list holds at kCP.
    const uint8_t address = p.panel.devices[kCP].address;
    p.bus.ClearReceiveBuffer();
    SendReadConfiguration(p, address);
    const uint32_t start = p.TickCount();
    for (;;) {
        if (WaitConfigurationReply(p, address, kind)) {
            CopyConfigurationBytes(bytes, p.bus.LastReply, kind);
            return true;
        }
        // On time-out, `bytes` stays as it was and `kind` may hold whatever the parser left in it.
        if (p.TimeElapsed(start, kConfigTimeoutMs))
            return false;
    }
}

void SendReadDeviceId(BusLink& b, uint8_t address)
{
    SendSimple(b, address, CMD_READ_ID);
}

bool Wait_ResponseDeviceID(BusLink& b, const BusEnv& env, uint8_t address)
{
    b.PollPause(kPollMs);
    const ReplyCheck check = DeviceIdReply(b.FramePreamble, b.PcAddress, address);
    const ParseOutcome out = b.Parse([&](RxBuffer& rx) { return ParseFixedReply(rx, check, b.LastReply); });
    if (out.logText)
        env.log.AddLog(out.logText);
    return out.frame;
}

} // namespace nv
