/*
 * Moves the CP's parameter memory over the bus in 32-byte chunks. The main thread runs one worker
 * per direction through RunWorker and reads the result only after the worker's done flag. The
 * worker loops ReadCPEeprom and WriteCPEeprom each send one frame per chunk and count progress.
 * Each loop ends with Transfer.Finish. Reads fill CpParamImage through EE_Read_CMD and
 * Wait_Responce_EE; writes take their bytes from CpParamImage through GetEepromChunk and skip the
 * panel's 16-byte hole.
 */
#include "CpParamTransfer.h"

#include "BusCommands.h"
#include "ReplyParsers.h"
#include "SessionFiles.h"
#include "Tamrel.h"

#include <algorithm>

namespace nv {

namespace {

constexpr int kWaitSleepMs = 10;

// Main thread: starts the worker, pumps until its done flag, joins it and
// hands over its posted log lines before the caller logs the verdict.
bool RunWorker(Program& p, TransferWorker& worker)
{
    // Reset before Start, so a done flag or result left by an earlier transfer is never read as
    // this one's.
    p.Transfer.Reset();
    p.Transfer.TransferProgress.store(0, std::memory_order_relaxed);
    if (!worker.Start())
        return false;
    while (!p.Transfer.Done()) {
        p.Pump();
        p.clock.Sleep(kWaitSleepMs);
    }
    worker.Join();
    // Log lines posted between the last loop pump and the end of the worker are delivered here,
    // before the caller logs its verdict.
    p.Pump();
    return p.Transfer.Ok();
}

} // namespace

// ---------------------------------------------------------------- reading

bool Wait_Responce_EE(Program& p, uint8_t addressHigh, uint8_t addressLow, uint8_t count, bool* dropped)
{
    auto& b = p.bus;
    const uint8_t preamble = b.FramePreamble;
    const uint8_t pc = b.PcAddress;
    // Buffer sizes around the parse show whether bytes were removed without a frame.
    size_t before = 0, after = 0;
    bus::ParseOutcome out = b.Parse([&](bus::RxBuffer& rx) {
        before = rx.size();
        auto o = bus::ParseEeReadReply(rx, preamble, pc, addressHigh, addressLow, count, p.cpParams.EEReply);
        after = rx.size();
        return o;
    });
    if (dropped)
        *dropped = !out.frame && after < before;
    if (out.logText)
        p.AddLog(out.logText);
    return out.frame;
}

bool EE_Read_CMD(Program& p, uint32_t address, int count)
{
    auto& b = p.bus;
    const uint8_t high = uint8_t(address >> 8);
    const uint8_t low = uint8_t(address);
    // Count is cut to a byte, matching the reply's count field.
    const uint8_t n = uint8_t(count);
    b.SetTxFrame(bus::EeReadFrame(b.FramePreamble, b.PcAddress, uint16_t(address), n));

    // Stale bytes are cleared before sending, so they cannot be parsed as this request's reply.
    b.ClearReceiveBuffer();
    b.WriteToPort(b.TxFrame.data(), size_t(b.TxLength));
    ClearBlockBuffer(p);
    const uint32_t start = p.TickCount();
    for (;;) {
        bool dropped = false;
        if (Wait_Responce_EE(p, high, low, n, &dropped)) {
            // At address 4080 with a 4096-byte image, room is 16 and at most 16 bytes are copied;
            // at or past the end, room is 0 and nothing is copied, yet the read still succeeds.
            const size_t room = address < size_t(CpParamImageSize) ? size_t(CpParamImageSize) - address : 0;
            const size_t take = std::min({p.cpParams.EEReply.size(), size_t(n), room});
            if (take > 0)
                std::copy_n(p.cpParams.EEReply.begin(), take,
                            p.cpParams.CpParamImage.begin() + std::ptrdiff_t(address));
            return true;
        }
        if (p.TimeElapsed(start, kEeReadTimeoutMs)) {
            p.AddLog(kLogEeReadTimeout);
            return false;
        }
        // After a dropped byte the rest is looked at at once; otherwise wait
        // for more bytes (or a short pause) instead of spinning.
        if (!dropped)
            b.PollPause(kPollMs);
    }
}

void ReadCPEeprom(Program& p)
{
    bool ok = true;
    // 4096 / 32 gives addresses 0, 32, …, 4064: 128 requests.
    for (uint32_t address = 0; address < uint32_t(CpParamImageSize); address += kEeChunkSize) {
        p.cpParams.EEReply.clear();
        if (!EE_Read_CMD(p, address, kEeChunkSize)) {
            ok = false;
            break;
        }
        p.Transfer.TransferProgress.fetch_add(1, std::memory_order_relaxed);
    }
    p.Transfer.Finish(ok);
}

bool UploadCPParameters(Program& p, bool doRead)
{
    if (!doRead)
        return true;
    p.AddLog(kLogCpUploadStart);
    TCPUpLoad worker(p);
    const bool ok = RunWorker(p, worker);
    p.AddLog(ok ? kLogCpUploadComplete : kLogCpUploadFail);
    return ok;
}

// ---------------------------------------------------------------- writing

std::vector<uint8_t> GetEepromChunk(const Program& p, uint32_t address, int count)
{
    // A negative count gives an empty chunk.
    std::vector<uint8_t> chunk(size_t(std::max(count, 0)), 0xFF);
    for (size_t k = 0; k < chunk.size(); ++k)
        if (address + k < size_t(CpParamImageSize))
            chunk[k] = p.cpParams.CpParamImage[address + k];
    return chunk;
}

bool SendEepromWrite(Program& p, uint32_t address, int count, const std::vector<uint8_t>& bytes)
{
    auto& b = p.bus;
    // A count larger than the bytes given or the frame maximum is lowered, for example 32 with a
    // 16-byte vector becomes 16.
    count = std::clamp(count, 0, std::min(int(bytes.size()), int(bus::kMaxAddressedData)));
    const bool ok =
        SendFrameWaitAck(p, bus::EeWriteFrame(b.FramePreamble, b.PcAddress, uint16_t(address), bytes.data(),
                                              uint8_t(count))) == SendResult::Ack;
    ClearBlockBuffer(p);
    return ok;
}

void WriteCPEeprom(Program& p)
{
    uint32_t address = 0;
    bool ok = true;
    do {
        p.cpParams.EEReply.clear();
        std::vector<uint8_t> chunk = GetEepromChunk(p, address, kEeChunkSize);
        int count = kEeChunkSize;
        // Trace: the chunk at 0xFE0 ends at 0xFF0 + 16 and is cut to 16 bytes, so the next address
        // is 0xFF0. It jumps to 0x1000, which is not below 4096, and the loop ends.
        if (address == kCpParamHoleStart) {
            // The panel's own 16 bytes are passed over.
            address += kCpParamHoleSize;
            if (address >= uint32_t(CpParamImageSize))
                break;
            chunk = GetEepromChunk(p, address, kEeChunkSize);
        } else if (address < kCpParamHoleStart && address + uint32_t(count) > kCpParamHoleStart) {
            count = int(kCpParamHoleStart - address);
        }
        if (!SendEepromWrite(p, address, count, chunk)) {
            ok = false;
            break;
        }
        p.Transfer.TransferProgress.fetch_add(1, std::memory_order_relaxed);
        // Advances by the bytes actually sent, so a shortened chunk lands exactly on the hole's
        // start.
        address += uint32_t(count);
    } while (address < uint32_t(CpParamImageSize));
    p.Transfer.Finish(ok);
}

bool DownloadCPParameters(Program& p)
{
    p.AddLog(" ");
    p.AddLog(kLogCpDownloadStart);
    TCPDnLoad worker(p);
    const bool ok = RunWorker(p, worker);
    if (!ok) {
        // Also with a defaults file in use: a write that failed is never silent.
        p.AddLog(kLogCpDownloadFail);
    } else if (!p.description.CpDefaultsAvailable) {
        std::string notes;
        if (p.tamrel) {
            const TamrelVersion source = p.cpParams.conversion.source;
            const TamrelVersion target = p.cpParams.conversion.target;
            const TamrelCall call = p.tamrel->GetNewParams(source, target, notes);
            // The notes are logged only when the call returned with a result above 1.
            if (call.outcome == TamrelCall::Outcome::Returned && call.result > 1)
                p.AddLog(notes);
        }
        p.AddLog(kLogCpDownloadComplete);
        WriteCPParametersStatus(p, kCpParamsDownload);
    }
    // Cleared whether the write succeeded or failed.
    p.cpParams.CpParamsConverted = false;
    p.AddLog(" ");
    return ok;
}

} // namespace nv
