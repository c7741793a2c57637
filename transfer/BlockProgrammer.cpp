// The block programmer: walks the firmware image row by row and sends the
// rows that hold data as program blocks.
#include "BusCommands.h"
#include "CpFamily.h"
#include "HiddenUpdate.h"
#include "Processors.h"
#include "Transfer.h"
#include "TransferWait.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace nv {

using transfer_detail::ImageByte;

namespace {

constexpr uint8_t kBlankByte = 0xFF;
constexpr int kPageSize = 256;
// The time estimate of one transfer (other than STM32) at the CP's lower
// time factor.
constexpr double kEstimateBase = 200000.0;

int RowsPerPacket(const Program& p)
{
    return p.BlockSize > 0 ? std::max(1, p.PacketSize / p.BlockSize) : 1;
}

bool FlatImage(const Program& p) { return p.ImageKind == 1; }

// The blank word of the image: 0xFF 0x3F in a code image, 0xFF 0xFF in a flat one.
uint8_t BlankHighByte(const Program& p) { return FlatImage(p) ? 0xFF : 0x3F; }

// Whether the row of BlockSize bytes at `row` holds data below end + 1.
bool RowHasData(const Program& p, uint64_t row, uint32_t end)
{
    const uint64_t stop = std::min<uint64_t>(row + uint64_t(p.BlockSize), uint64_t(end) + 1);
    if (IsWordProcessor(p.CpuIndex)) {
        const uint8_t high = BlankHighByte(p);
        for (uint64_t a = row; a < stop; a += 2)
            if (ImageByte(p, a) != kBlankByte || ImageByte(p, a + 1) != high)
                return true;
        return false;
    }
    for (uint64_t a = row; a < stop; ++a)
        if (ImageByte(p, a) != kBlankByte)
            return true;
    return false;
}

// Appends the row at `row` to BlockBuffer: image bytes below end + 1, filler beyond.
void AppendRow(Program& p, uint64_t row, uint32_t end)
{
    auto& b = p.bus;
    const bool word = IsWordProcessor(p.CpuIndex);
    for (int k = 0; k < p.BlockSize; k += word ? 2 : 1) {
        const uint64_t a = row + uint64_t(k);
        if (b.BlockLength + (word ? 2 : 1) > int(b.BlockBuffer.size()))
            return;
        if (word) {
            if (a <= end) {
                b.BlockBuffer[size_t(b.BlockLength++)] = ImageByte(p, a);
                b.BlockBuffer[size_t(b.BlockLength++)] = ImageByte(p, a + 1);
            } else {
                b.BlockBuffer[size_t(b.BlockLength++)] = 0x3F;
                b.BlockBuffer[size_t(b.BlockLength++)] = 0xFF;
            }
        } else {
            b.BlockBuffer[size_t(b.BlockLength++)] = a <= end ? ImageByte(p, a) : kBlankByte;
        }
    }
}

// Whether the page of 256 bytes at `position` holds a pair other than 0xFF 0xFF.
bool PageHoldsData(const Program& p, uint64_t position)
{
    for (uint64_t a = position; a < position + kPageSize; a += 2)
        if (ImageByte(p, a) != kBlankByte || ImageByte(p, a + 1) != kBlankByte)
            return true;
    return false;
}

// Whether the processor's block frames carry bits 16 to 23 of the address.
bool UsesHighAddressByte(const Program& p)
{
    if (FlatImage(p))
        return true;
    switch (p.CpuIndex) {
    case cpuSTR711:
    case cpuLPC2387:
    case cpuSTM32:
    case cpuLPC1768:
        return true;
    default:
        return false;
    }
}

// The walk of UploadBlocks and CountBlocks; sends only when `send` is set.
// Returns false when a block failed.
bool Walk(Program& p, bool send, int& rows)
{
    const WalkRange r = ScaleAddressRange(p);
    const uint64_t blockSize = uint64_t(std::max(1, p.BlockSize));
    uint64_t P = r.first;
    rows = 0;
    if (send)
        p.Transfer.TransferProgress.store(0, std::memory_order_relaxed);

    if (IsWindowProcessor(p.CpuIndex)) {
        do {
            const int n = CountNonBlankRows(p, uint32_t(P), r.end);
            rows += n;
            if (n == 0) {
                P += uint64_t(p.PacketSize);
            } else {
                for (int k = 0; k < n; ++k) {
                    if (send) {
                        FillRowBlock(p, uint32_t(P), r.end);
                        if (!SendProgramBlock(p, uint32_t(P), p.BlockSize))
                            return false;
                    }
                    P += blockSize;
                }
            }
            if (send)
                p.Transfer.TransferProgress.store(rows, std::memory_order_relaxed);
        } while (P + blockSize <= r.limit);
        return true;
    }

    // A flat image goes on while the position is below the limit, so that
    // data in a last row shorter than a block is sent too.
    const bool flat = FlatImage(p);
    bool pageHasData = false;
    do {
        if (flat && (P - r.first) % kPageSize == 0)
            pageHasData = PageHoldsData(p, P);
        int skip = 1;
        int n;
        if (flat && !pageHasData) {
            p.bus.BlockLength = 0;
            skip = RowsPerPacket(p);
            n = 0;
        } else {
            n = FillBlock(p, uint32_t(P), r.end, skip);
        }
        rows += n;
        if (n > 0) {
            if (send && !SendProgramBlock(p, uint32_t(P), p.bus.BlockLength))
                return false;
        } else {
            n = skip;
        }
        if (!send)
            p.bus.BlockLength = 0;
        P += uint64_t(n) * blockSize;
        if (send)
            p.Transfer.TransferProgress.store(rows, std::memory_order_relaxed);
    } while (flat ? P < r.limit : P + blockSize <= r.limit);
    return true;
}

} // namespace

bool IsWordProcessor(int cpuIndex)
{
    return cpuIndex == cpuPIC16 || cpuIndex == cpuNAND128W3A || cpuIndex == cpuS25FL0XX;
}

bool IsWindowProcessor(int cpuIndex)
{
    return cpuIndex == cpuLPC2387 || cpuIndex == cpuLPC1768;
}

WalkRange ScaleAddressRange(const Program& p)
{
    const auto& t = p.Transfer;
    uint64_t first, end, limit;
    if (FlatImage(p)) {
        first = t.TransferStart;
        end = t.TransferLength;
        limit = t.TransferLength;
    } else if (IsWordProcessor(p.CpuIndex)) {
        first = uint64_t(t.TransferStart) * 2;
        end = uint64_t(t.TransferEnd) * 2;
        limit = end + 2;
    } else {
        first = t.TransferStart;
        end = t.TransferEnd;
        limit = end + 1;
    }
    // Nothing beyond the image is read or sent.
    WalkRange r;
    r.first = uint32_t(std::min<uint64_t>(first, FirmwareImageSize));
    r.end = uint32_t(std::min<uint64_t>(end, FirmwareImageLastAddress));
    r.limit = uint32_t(std::min<uint64_t>(limit, FirmwareImageSize));
    return r;
}

int FillBlock(Program& p, uint32_t position, uint32_t end, int& skip)
{
    p.bus.BlockLength = 0;
    skip = 1;
    const int R = RowsPerPacket(p);
    const bool flat = FlatImage(p);
    for (int i = 0; i < R; ++i) {
        const uint64_t row = uint64_t(position) + uint64_t(i) * uint64_t(p.BlockSize);
        if (!flat && !RowHasData(p, row, end))
            return i;
        AppendRow(p, row, end);
    }
    return R;
}

int CountNonBlankRows(const Program& p, uint32_t position, uint32_t end)
{
    const int R = RowsPerPacket(p);
    const uint64_t stop = uint64_t(position) + uint64_t(R) * uint64_t(p.BlockSize);
    for (uint64_t a = position; a < stop && a <= end; ++a)
        if (ImageByte(p, a) != kBlankByte)
            return R + 1;
    return 0;
}

void FillRowBlock(Program& p, uint32_t position, uint32_t end)
{
    p.bus.BlockLength = 0;
    const int R = RowsPerPacket(p);
    for (int i = 0; i < R; ++i)
        AppendRow(p, uint64_t(position) + uint64_t(i) * uint64_t(p.BlockSize), end);
}

bool SendProgramBlock(Program& p, uint32_t address, int length)
{
    if (!FlatImage(p) && IsWordProcessor(p.CpuIndex))
        address /= 2;
    // Without the high address byte the frame carries 16 address bits.
    if (address > (UsesHighAddressByte(p) ? 0xFFFFFFu : 0xFFFFu)) {
        transfer_detail::RefuseBlockAddress(p, address);
        return false;
    }
    return transfer_detail::SendBlockFrame(p, address, transfer_detail::ClampBlockLength(p, length));
}

int CountBlocks(Program& p)
{
    int rows = 0;
    Walk(p, false, rows);
    return rows;
}

void UploadBlocks(Program& p)
{
    int rows = 0;
    const bool ok = Walk(p, true, rows);
    p.Transfer.Finish(ok);
}

int64_t UploadTimeEstimateStep(const Program& p)
{
    if (p.CpuIndex == cpuSTM32)
        return int64_t(p.Transfer.TransferBlocks) * int64_t(p.BlockSize);
    const double factor = CpTimeFactor(p);
    return int64_t(kCpTimeFactor / factor * kEstimateBase);
}

bool TransferWorker::Start()
{
    try {
        thread_ = std::thread([this] { body_(p_); });
    } catch (const std::system_error& e) {
        p_.AddLog(std::string(kLogTransferThreadFailed) + e.what());
        return false;
    }
    return true;
}

void TransferWorker::Join()
{
    if (thread_.joinable())
        thread_.join();
}

bool TransferWorker::Run()
{
    if (!Start())
        return false;
    const bool ok = transfer_detail::WaitForTransfer(p_);
    Join();
    return ok;
}

bool UploadImage(Program& p)
{
    p.Transfer.Reset();
    if (ShowDeviceProgress(p)) {
        p.Transfer.TransferBlocks = CountBlocks(p);
        transfer_detail::StartProgress(p, p.Transfer.TransferBlocks);
        p.UploadTimeEstimate += UploadTimeEstimateStep(p);
    }
    return TUpLoad(p).Run();
}

} // namespace nv
