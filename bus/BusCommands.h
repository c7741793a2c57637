// The panel bus commands: the frame layer's send-and-wait-for-ACK, the
// connection module's commands, the device commands and the communication
// module's device list. Every function runs on the thread that owns the
// bus at the moment (the main thread, or one transfer worker).
//
// The bus layer speaks the bus and nothing else: it sends, waits, logs what
// it saw on the line and returns what happened. What the user is shown,
// which device a reply is recorded for and what goes into the session files
// is decided by the caller (session/, checks/, the transfers).
#pragma once

#include "BusLink.h"
#include "Log.h"
#include "Program.h"

#include <array>
#include <optional>
#include <string>

namespace nv {

// Waits and counts of the bus.
inline constexpr int kAckTimeoutMs = 3000;
inline constexpr int kMaxSends = 6;
inline constexpr int kSendPauseMs = 6;
inline constexpr int kPollMs = 2;
inline constexpr int kWakeUpDelayMs = 2000;
inline constexpr int kAutodetectTimeoutMs = 15000;
inline constexpr int kAutodetectIntervalMs = 50;
inline constexpr int kStatusTimeoutMs = 5000;
inline constexpr int kDeviceStatusTimeoutMs = 5000;
inline constexpr int kConfigTimeoutMs = 3000;
inline constexpr int kDeviceIdTimeoutMs = 3000;
inline constexpr int kDeviceListTimeoutMs = 15000;
inline constexpr int kDeviceListPollMs = 100;
inline constexpr int kDeviceListResendPoll = 70;

// What the bus commands use besides the link: the clock their waits and
// pauses run on, and the log their lines go to (AddLog posts a worker's
// lines to the main thread).
struct BusEnv {
    Clock& clock;
    Logger& log;
};
inline BusEnv EnvOf(Program& p) { return {p.clock, p.log}; }

// ---- frame layer

// What became of a frame sent for an ACK.
enum class SendResult {
    Ack,       // acknowledged
    Nack,      // refused: a NACK, another code, or no frame at all; not sent again
    Timeout,   // no ACK after kMaxSends sends
    PortError, // no ACK after kMaxSends attempts, the port not open at the last
};

// Sends `frame` (its last byte is replaced by the checksum) and waits for its
// ACK frame: up to kMaxSends sends on time-outs, none after a NACK. The port
// is opened at each attempt; when it will not open, the attempt logs so,
// sends nothing and waits out the ACK time all the same, so that a port back
// within the attempts carries the frame. A frame not acknowledged is
// reported as given up (services.reportSendError, else the log). The frame
// is left in bus.TxFrame.
SendResult SendFrameWaitAck(bus::BusLink& b, const BusEnv& env, const bus::Bytes& frame);
inline SendResult SendFrameWaitAck(Program& p, const bus::Bytes& frame)
{
    return SendFrameWaitAck(p.bus, EnvOf(p), frame);
}
// Polls for an ACK frame for `timeoutMs`: its code, nothing on time-out.
std::optional<uint8_t> WaitAck(bus::BusLink& b, const BusEnv& env, int timeoutMs);
// One poll of the ACK parser (no pause).
bool ParseAckFrame(bus::BusLink& b, uint8_t& code);
// Opens the port with a settings string through the link's service.
bool OpenPortWithSettings(bus::BusLink& b, const std::string& settings);
inline bool OpenPortWithSettings(Program& p, const std::string& settings)
{
    return OpenPortWithSettings(p.bus, settings);
}

// ---- connection module

// The hardware and software version bytes of the connection module's status reply.
struct ModuleVersion {
    uint8_t hardware = 0, software = 0;
};

// What a module status request came to.
enum class ModuleStatus {
    Ok,         // answered, BUS without trouble
    BusTrouble, // answered with the BUS trouble bit ("StatusBUS:BUS Trouble" logged)
    NoReply,    // no answer within kStatusTimeoutMs ("Timeout:Wrong connection" logged)
};

// The wake-up byte at 300 baud, then 2 s.
void SendWakeUpByte(bus::BusLink& b, const BusEnv& env);
// 200 ms, the port at `settings`, the frame fields for the module, then
// WaitConnectModule at the autodetect interval.
std::optional<ModuleVersion> DetectConnectModule(bus::BusLink& b, const BusEnv& env, const std::string& settings);
// Module status requests every `intervalMs` until one is answered (its
// versions) or kAutodetectTimeoutMs passed (nothing).
std::optional<ModuleVersion> WaitConnectModule(bus::BusLink& b, const BusEnv& env, int intervalMs);
void SendModuleStatusRequest(bus::BusLink& b);
// One poll of the module status reply parser.
bool Wait_ResponseStatus(bus::BusLink& b, const BusEnv& env);
// One module status request; `mode` is the module's BUS mode when answered.
// "Connected" is logged for an answer when `logConnected`.
ModuleStatus RequestModuleStatus(bus::BusLink& b, const BusEnv& env, bool logConnected, int& mode);
void SendBusModeCommand(bus::BusLink& b, uint8_t mode);
void SendExitBootload(bus::BusLink& b);

// ---- devices
void EnterBootloadMode(Program& p);
// One poll of the device status reply parser.
bool Wait_ResponseDeviceStatus(bus::BusLink& b, const BusEnv& env, uint8_t address);
// One status request to `address`: its status byte, or nothing after
// kDeviceStatusTimeoutMs ("Wait Device Status-Timeout" logged).
std::optional<uint8_t> RequestDeviceStatus(bus::BusLink& b, const BusEnv& env, uint8_t address);
void SendEraseDevice(Program& p, uint8_t address);
void SendEndProgram(Program& p, uint8_t address);
void ClearBlockBuffer(Program& p);
bool GetConfigurationBytes(Program& p, std::array<uint8_t, 3>& bytes, int& kind);
void SendReadConfiguration(Program& p, uint8_t address);
bool WaitConfigurationReply(Program& p, uint8_t address, int& kind);
void CopyConfigurationBytes(std::array<uint8_t, 3>& bytes, const bus::Bytes& reply, int kind);
// The identity request and one poll of its reply parser.
void SendReadDeviceId(bus::BusLink& b, uint8_t address);
bool Wait_ResponseDeviceID(bus::BusLink& b, const BusEnv& env, uint8_t address);

// ---- communication module device list
void SendDeviceListRequest(bus::BusLink& b);
bool WaitDeviceListReply(bus::BusLink& b, bool& shortReply);
// Fetches the device list (one repeat of the request after 7 s, 15 s in
// all); `count` is what services.printDeviceList made of it.
bool GetModuleDeviceList(bus::BusLink& b, const BusEnv& env, int& count, bool keepKeypadSlots);

} // namespace nv
