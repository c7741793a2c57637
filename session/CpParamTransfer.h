// The CP's parameter memory on the panel bus: reading it into
// Program::cpParams.CpParamImage ("CP Parameters Upload": panel to PC) and
// writing the image back ("CP Parameters Download": PC to panel), 32 bytes a
// frame at the CP's bus address 0x01.
//
// UploadCPParameters and DownloadCPParameters run on the main thread: each
// starts one worker (TCPUpLoad, TCPDnLoad), waits for its done flag while
// pumping events, and reads the worker's result only after that flag
// (Program::Transfer: result first, then the done flag with release order).
// The workers use the bus and CpParamImage and touch no window state; their
// log lines are posted to the main thread.
//
// The write never touches 0xFF0 to 0xFFF: the last 16 bytes of the memory
// belong to the panel. The read covers all 4096 bytes.
#pragma once

#include "Program.h"
#include "Transfer.h"

#include <cstdint>
#include <vector>

namespace nv {

// Chunks, the hole and the read time-out.
inline constexpr int kEeChunkSize = 32;
inline constexpr uint32_t kCpParamHoleStart = 0xFF0;
inline constexpr uint32_t kCpParamHoleSize = 16;
inline constexpr int kEeReadTimeoutMs = 5000;

// Log lines.
inline constexpr const char* kLogCpUploadStart = "CP Parameters Upload start";
inline constexpr const char* kLogCpUploadComplete = "CP Parameters Upload complete";
inline constexpr const char* kLogCpUploadFail = "CP Parameters Upload fail";
inline constexpr const char* kLogCpDownloadStart = "CP Parameters Download start";
inline constexpr const char* kLogCpDownloadComplete = "CP Parameters Download complete";
inline constexpr const char* kLogCpDownloadFail = "CP Parameters Download fail";
inline constexpr const char* kLogEeReadTimeout = "Timeout: EE_Read_CMD Responce";

// ---- main thread

// Reads the whole parameter memory into CpParamImage; true when every chunk
// was read. With `doRead` false it returns true at once and reads nothing
// (the second pass of a two-step conversion works on the image it has).
bool UploadCPParameters(Program& p, bool doRead);

// Writes CpParamImage into the panel (0x000 to 0xFEF). Returns whether every
// chunk was acknowledged. Unless a defaults file is available
// (CpDefaultsAvailable), a successful write logs the conversion library's
// notes (_GetNewParams on cpParams.conversion), "CP Parameters Download
// complete" and records "Download" in DevStatus.INI. A failed write is always
// logged ("CP Parameters Download fail"). Clears CpParamsConverted.
bool DownloadCPParameters(Program& p);

// ---- the workers (their own thread)

// Reads 128 chunks of 32 bytes; stops at the first that is not answered.
// Ends with Transfer.Finish.
void ReadCPEeprom(Program& p);
// Writes 127 chunks of 32 bytes and one of 16 at 0xFE0; stops at the first
// that is not acknowledged. Ends with Transfer.Finish.
void WriteCPEeprom(Program& p);

// Sends one read request for `count` bytes at `address` and waits up to
// 5000 ms for its reply; the data go to CpParamImage from `address` on.
bool EE_Read_CMD(Program& p, uint32_t address, int count);
// One poll of the read reply parser: true when a whole reply for the address
// and count was taken from the receive buffer (its data in EEReply). A
// front that is not that reply loses one byte; a wrong checksum is logged.
// `dropped` tells whether a byte was dropped (the next poll need not wait).
bool Wait_Responce_EE(Program& p, uint8_t addressHigh, uint8_t addressLow, uint8_t count, bool* dropped = nullptr);
// `count` bytes of CpParamImage from `address` (0xFF beyond its end).
std::vector<uint8_t> GetEepromChunk(const Program& p, uint32_t address, int count);
// Writes the first `count` bytes of `bytes` at `address`; true when acknowledged.
bool SendEepromWrite(Program& p, uint32_t address, int count, const std::vector<uint8_t>& bytes);

// The two workers.
class TCPUpLoad : public TransferWorker {
public:
    explicit TCPUpLoad(Program& p) : TransferWorker(p, [&p] { ReadCPEeprom(p); }) {}
};
class TCPDnLoad : public TransferWorker {
public:
    explicit TCPDnLoad(Program& p) : TransferWorker(p, [&p] { WriteCPEeprom(p); }) {}
};

} // namespace nv
