// The direct S-record transfer (FUJITSU): the image holds the device's memory
// from its start address on; consecutive rows with data go out as one block
// at the full 24-bit device address.
#include "BusCommands.h"
#include "HiddenUpdate.h"
#include "Transfer.h"
#include "TransferWait.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace nv {

using transfer_detail::ImageByte;

namespace {

constexpr uint8_t kBlankByte = 0xFF;
constexpr uint64_t kDeviceAddressEnd = 0x1000000; // 24-bit device addresses

int RowsPerPacket(const Program& p)
{
    return p.BlockSize > 0 ? std::max(1, p.PacketSize / p.BlockSize) : 1;
}

// Offsets here count from the image start; the device address is formed only when a frame is sent,
// as base + offset. In the counting pass BlockLength is cleared after each step, and a blank row
// advances the walk by one row. The loop runs at least once and stops when less than a full block
// remains: with L = 0x100 and BlockSize 8, the last offset visited is 0xF8.
bool Walk(Program& p, bool send, int& rows)
{
    const uint32_t base = p.Transfer.TransferStart;
    const uint64_t L = std::min<uint64_t>(p.Transfer.TransferLength, FirmwareImageSize);
    const uint64_t blockSize = uint64_t(std::max(1, p.BlockSize));
    uint64_t offset = 0;
    rows = 0;
    if (send)
        p.Transfer.TransferProgress.store(0, std::memory_order_relaxed);
    do {
        // n is the number of consecutive rows with data packed from this offset, 0 to
        // RowsPerPacket.
        int n = PackImageBlocks(p, uint32_t(offset), uint32_t(L));
        rows += n;
        if (n > 0) {
            if (send && !SendImageFrame(p, base, uint32_t(offset), p.bus.BlockLength))
                return false;
        } else {
            n = 1;
        }
        if (!send)
            p.bus.BlockLength = 0;
        offset += uint64_t(n) * blockSize;
        if (send)
            p.Transfer.TransferProgress.store(rows, std::memory_order_relaxed);
    } while (offset + blockSize <= L);
    return true;
}

} // namespace

// Packs up to RowsPerPacket rows, stopping at the first row that is blank below length. With R =
// 8, BlockSize 8, and data in rows 0 to 2 but not row 3, it returns 3 with BlockLength 24.
int PackImageBlocks(Program& p, uint32_t offset, uint32_t length)
{
    auto& b = p.bus;
    b.BlockLength = 0;
    const int R = RowsPerPacket(p);
    const uint64_t L = length;
    for (int i = 0; i < R; ++i) {
        const uint64_t row = uint64_t(offset) + uint64_t(i) * uint64_t(p.BlockSize);
        bool data = false;
        for (uint64_t a = row; a < row + uint64_t(p.BlockSize) && a < L && !data; ++a)
            data = ImageByte(p, a) != kBlankByte;
        if (!data)
            return i;
        for (int k = 0; k < p.BlockSize; k += 2) {
            const uint64_t a = row + uint64_t(k);
            // Bytes are copied in pairs; a row reaching past the length, or a full buffer, cuts
            // the copy short while the row is still counted.
            if (a >= L || b.BlockLength + 2 > int(b.BlockBuffer.size()))
                break;
            b.BlockBuffer[size_t(b.BlockLength++)] = ImageByte(p, a);
            b.BlockBuffer[size_t(b.BlockLength++)] = ImageByte(p, a + 1);
        }
    }
    return R;
}

bool SendImageFrame(Program& p, uint32_t base, uint32_t offset, int length)
{
    // The length is clamped first so that the range check below covers what is actually sent.
    length = transfer_detail::ClampBlockLength(p, length);
    const uint64_t address = uint64_t(base) + offset;
    // With base 0xFFFFF8, a block of 8 ends exactly at the device end and is sent, while a block
    // of 16 would reach 0x1000008 and is refused.
    if (address + uint64_t(length) > kDeviceAddressEnd) {
        // Past the 24 address bits: the block would wrap to the bottom of the device.
        transfer_detail::RefuseBlockAddress(p, address);
        return false;
    }
    return transfer_detail::SendBlockFrame(p, uint32_t(address), length);
}

int CountImageBlocks(Program& p)
{
    int rows = 0;
    Walk(p, false, rows);
    return rows;
}

void SendImageBlocks(Program& p)
{
    int rows = 0;
    const bool ok = Walk(p, true, rows);
    p.Transfer.Finish(ok);
}

// The counting pass, run only when device progress is shown, walks the same rows as the send pass.
// Its total is therefore the progress maximum that the send pass counts up to.
bool RunDirectUpload(Program& p)
{
    p.Transfer.Reset();
    if (ShowDeviceProgress(p)) {
        p.Transfer.TransferBlocks = CountImageBlocks(p);
        transfer_detail::StartProgress(p, p.Transfer.TransferBlocks);
    }
    return mTUpLoad(p).Run();
}

} // namespace nv
