// The panel bus commands: the frame layer's send-and-wait-for-ACK, the
// connection module's commands, the device commands and the communication
// module's device list. Every function runs on the thread that owns the
// bus at the moment (the main thread, or one transfer worker) and works on
// Program::bus.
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
inline constexpr int kBusModeTries = 3;
inline constexpr int kExitBootloadWaitMs = 13000;
inline constexpr int kExitBootloadCommModuleWaitMs = 5000;
inline constexpr int kDeviceStatusTimeoutMs = 5000;
inline constexpr int kDeviceStatusAttempts = 2;
inline constexpr int kEraseWaitMs = 3000;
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
    PortError, // the port is not open and could not be opened
};

// Sends `frame` (its last byte is replaced by the checksum) and waits for its
// ACK frame: up to kMaxSends sends on time-outs, none after a NACK; a port
// that cannot be opened ends it before the send. A frame not acknowledged is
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
void SendWakeUpByte(Program& p);
bool Autodetect(Program& p);
bool WaitConnectModule(Program& p, int intervalMs);
void SendModuleStatusRequest(Program& p);
bool Wait_ResponseStatus(Program& p);
bool StatusBUS(Program& p, bool logConnected, int& mode);
void SendBusModeCommand(Program& p, uint8_t mode);
bool SetBusNormalMode(Program& p);
bool SetBusBootloadMode(Program& p);
void SendExitBootload(Program& p);
void ExitBootloadMode(Program& p, bool checkUsbAdapter);

// ---- devices
void EnterBootloadMode(Program& p);
bool DoGetDeviceStatus(Program& p, int index, uint8_t address, uint8_t& status);
bool Wait_ResponseDeviceStatus(Program& p, uint8_t address);
uint8_t DecodeDeviceStatus(Program& p, uint8_t address);
// The text of a device status byte.
std::string DeviceStatusTextOf(uint8_t status, bool deviceProgrammed);
bool EraseDevice(Program& p, int index, uint8_t address);
void SendEndProgram(Program& p, uint8_t address);
void ClearBlockBuffer(Program& p);
bool GetConfigurationBytes(Program& p, std::array<uint8_t, 3>& bytes, int& kind);
void SendReadConfiguration(Program& p, uint8_t address);
bool WaitConfigurationReply(Program& p, uint8_t address, int& kind);
void CopyConfigurationBytes(std::array<uint8_t, 3>& bytes, const bus::Bytes& reply, int kind);
// The identity request and one poll of its reply parser.
void SendReadDeviceId(Program& p, uint8_t address);
bool Wait_ResponseDeviceID(Program& p, uint8_t address);

// ---- communication module device list
void SendDeviceListRequest(Program& p);
bool WaitDeviceListReply(Program& p, bool& shortReply);
bool GetModuleDeviceList(Program& p, int& count, bool keepKeypadSlots);

} // namespace nv
