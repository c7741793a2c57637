/*
 * Pulls one reply frame at a time off the front of a receive buffer, which is either a byte vector
 * or an RxBuffer. While too few bytes are buffered, a parser returns an empty outcome and consumes
 * nothing. On a mismatch it drops only the first byte and returns the error text, if any, so
 * repeated calls slide forward until a frame lines up. On a match it removes the whole frame and
 * copies it into lastReply, or only its data for EE reads.
 */
#include "ReplyParsers.h"

#include <algorithm>

namespace nv::bus {

namespace {

void DropFront(Bytes& b, size_t n)
{
    // Clamps n to the size, so dropping past the end empties the buffer.
    b.erase(b.begin(), b.begin() + std::ptrdiff_t(std::min(n, b.size())));
}

void DropFront(RxBuffer& b, size_t n)
{
    b.DropFront(n);
}

template <typename Buffer>
void DropFirst(Buffer& b)
{
    DropFront(b, 1);
}

template <typename Buffer>
void Take(Buffer& b, size_t n, Bytes& into)
{
    // Callers must already have checked that at least n bytes are buffered.
    into.assign(b.data(), b.data() + n);
    DropFront(b, n);
}

template <typename Buffer>
ParseOutcome Dropped(Buffer& b, const char* text)
{
    DropFirst(b);
    return {false, text};
}

} // namespace

template <typename Buffer>
ParseOutcome ParseAckFrame(Buffer& buffer, uint8_t preamble, Bytes& lastReply, uint8_t& code)
{
    if (buffer.size() < kAckFrameLength)
        return {};
    // Only the preamble and the checksum of the first five bytes are checked; code receives byte
    // 4, the command position.
    if (buffer[0] == preamble && buffer[5] == FrameChecksum(buffer.data(), 5)) {
        code = buffer[4];
        Take(buffer, kAckFrameLength, lastReply);
        return {true, nullptr};
    }
    return Dropped(buffer, nullptr);
}

template <typename Buffer>
ParseOutcome ParseFixedReply(Buffer& buffer, const ReplyCheck& c, Bytes& lastReply)
{
    const size_t n = c.length;
    // A length under 2 never matches and never consumes.
    if (n < 2 || buffer.size() < n)
        return {};
    // The checks run in this order, so only the first mismatch's text is reported; the command is
    // checked only when c.command is not negative.
    if (buffer[0] != c.preamble)
        return Dropped(buffer, c.wrongPreamble);
    if (buffer[1] != c.pc)
        return Dropped(buffer, c.wrongDestination);
    if (buffer[2] != c.source)
        return Dropped(buffer, c.wrongSource);
    if (c.command >= 0 && buffer[4] != uint8_t(c.command))
        return Dropped(buffer, c.wrongCommand);
    if (buffer[n - 1] != FrameChecksum(buffer.data(), n - 1))
        return Dropped(buffer, c.wrongChecksum);
    Take(buffer, n, lastReply);
    return {true, nullptr};
}

ReplyCheck ModuleStatusReply(uint8_t preamble, uint8_t pc, uint8_t moduleAddress)
{
    ReplyCheck c;
    c.length = kModuleStatusReplyLength;
    c.preamble = preamble;
    c.pc = pc;
    c.source = moduleAddress;
    c.wrongPreamble = "Wait_ResponseStatus:Wrong Preamble";
    c.wrongDestination = "Wait_ResponseStatus:Wrong Transmiter";
    c.wrongSource = "Wait_ResponseStatus:Wrong Receiver";
    c.wrongChecksum = "Wait_ResposeStatus:Wrong Chk sum.";
    return c;
}

ReplyCheck DeviceStatusReply(uint8_t preamble, uint8_t pc, uint8_t address)
{
    ReplyCheck c;
    c.length = kDeviceStatusReplyLength;
    c.preamble = preamble;
    c.pc = pc;
    c.source = address;
    c.command = RSP_DEVICE_STATUS;
    c.wrongPreamble = "Wait_ResponseDeviceStatus:Wrong Preamble";
    c.wrongDestination = "Wait_ResponseDeviceStatus:Wrong Transmiter";
    c.wrongSource = "Wait_ResponseDeviceStatus:Wrong cDevice";
    c.wrongCommand = "Wait_ResponseDeviceStatus:Wrong StatusSent";
    c.wrongChecksum = "Wait_ResponseDeviceStatus:Wrong CheckSum";
    return c;
}

ReplyCheck DeviceIdReply(uint8_t preamble, uint8_t pc, uint8_t address)
{
    ReplyCheck c;
    c.length = kDeviceIdReplyLength;
    c.preamble = preamble;
    c.pc = pc;
    c.source = address;
    c.command = RSP_ID;
    c.wrongPreamble = "Wait_ResponseDeviceID:Wrong preamble";
    c.wrongDestination = "Wait_ResponseDeviceID:Wrong Transmiter";
    c.wrongSource = "Wait_ResponseDeviceID:Wrong cDevice";
    c.wrongCommand = "Wait_ResponseDeviceID:ReadID_Response";
    c.wrongChecksum = "Wait_ResponseDeviceID:Wrong Chk_Sum";
    return c;
}

template <typename Buffer>
ParseOutcome ParseConfigurationReply(Buffer& buffer, uint8_t preamble, uint8_t pc, uint8_t address,
                                     Bytes& lastReply, int& kind)
{
    if (buffer.size() < 4)
        return {};
    if (buffer[0] != preamble || buffer[1] != pc || buffer[2] != address)
        return Dropped(buffer, nullptr);
    size_t n = 8;
    int newKind = kind;
    // Byte 3 picks the frame size: 4 gives 8 bytes and kind 0, 5 gives 9 bytes and kind 1, and any
    // other value gives 8 bytes with kind unchanged. kind is written before the size test, so it
    // changes even when the call then waits for more bytes.
    if (buffer[3] == 4) {
        newKind = 0;
    } else if (buffer[3] == 5) {
        n = 9;
        newKind = 1;
    }
    kind = newKind;
    if (buffer.size() < n)
        return {};
    if (buffer[4] != RSP_CONFIG || buffer[n - 1] != FrameChecksum(buffer.data(), n - 1))
        return Dropped(buffer, nullptr);
    Take(buffer, n, lastReply);
    return {true, nullptr};
}

template <typename Buffer>
ParseOutcome ParseEeReadReply(Buffer& buffer, uint8_t preamble, uint8_t pc, uint8_t addressHigh,
                              uint8_t addressLow, uint8_t count, Bytes& data)
{
    if (buffer.size() < 8)
        return {};
    // The header must echo the request, with the CP as source, RSP_ID as command and the same
    // address bytes and count; a mismatch is dropped with no text.
    if (buffer[0] != preamble || buffer[1] != pc || buffer[2] != CP_BUS_ADDRESS || buffer[4] != RSP_ID ||
        buffer[5] != addressHigh || buffer[6] != addressLow || buffer[7] != count)
        return Dropped(buffer, nullptr);
    // The frame is eight header bytes, count data bytes and the checksum. Example: count 16 gives
    // 25 bytes, with the data at bytes 8 to 23.
    const size_t n = size_t(count) + 9;
    if (buffer.size() < n)
        return {};
    if (buffer[n - 1] != FrameChecksum(buffer.data(), n - 1))
        return Dropped(buffer, "Wait_Responce_EE: Wrong Checksum");
    data.assign(buffer.data() + 8, buffer.data() + (n - 1));
    DropFront(buffer, n);
    return {true, nullptr};
}

template <typename Buffer>
DeviceListOutcome ParseDeviceListReply(Buffer& buffer, Bytes& lastReply)
{
    DeviceListOutcome out;
    if (buffer.size() < 4)
        return out;
    if (buffer[0] != 0x00 || buffer[3] != DEVICE_LIST_COMMAND) {
        DropFirst(buffer);
        return out;
    }
    // Bytes 1 and 2 give the length low byte first. The frame is len + 5 bytes, with its CRC over
    // the first len + 3 bytes, stored low byte first. Example: 13 00 gives len 19, a 24-byte frame
    // and the CRC at bytes 22 and 23.
    const size_t len = size_t(buffer[1]) + 256 * size_t(buffer[2]);
    if (buffer.size() < len + 5)
        return out;
    if (buffer[4] != 0x00) {
        DropFirst(buffer);
        return out;
    }
    const uint16_t crc = Crc16(buffer.data(), len + 3);
    if (buffer[len + 3] != uint8_t(crc & 0xFF) || buffer[len + 4] != uint8_t(crc >> 8)) {
        DropFirst(buffer);
        return out;
    }
    Take(buffer, len + 5, lastReply);
    // A short reply is still consumed, but it is flagged instead of accepted.
    if (len + 5 < kDeviceListMinUsefulLength)
        out.shortReply = true;
    else
        out.accepted = true;
    return out;
}

// Explicit instantiations for both buffer types let the templates stay defined in this file.
#define NV_PARSERS_FOR(Buffer)                                                                        \
    template ParseOutcome ParseAckFrame(Buffer&, uint8_t, Bytes&, uint8_t&);                          \
    template ParseOutcome ParseFixedReply(Buffer&, const ReplyCheck&, Bytes&);                        \
    template ParseOutcome ParseConfigurationReply(Buffer&, uint8_t, uint8_t, uint8_t, Bytes&, int&);  \
    template ParseOutcome ParseEeReadReply(Buffer&, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, Bytes&); \
    template DeviceListOutcome ParseDeviceListReply(Buffer&, Bytes&);
NV_PARSERS_FOR(Bytes)
NV_PARSERS_FOR(RxBuffer)
#undef NV_PARSERS_FOR

int DeviceListCount(const Bytes& reply)
{
    // Byte 5 holds the record count; a reply of five bytes or fewer counts none.
    return reply.size() > 5 ? reply[5] : 0;
}

std::vector<DeviceListRecord> DeviceListRecords(const Bytes& reply)
{
    std::vector<DeviceListRecord> records;
    const int n = DeviceListCount(reply);
    for (int i = 0; i < n; ++i) {
        // Records start at byte 6 and take 16 bytes each: an address, then 15 id bytes. Example: a
        // 24-byte reply claiming two records yields one, since the second would end at byte 38.
        const size_t at = 6 + kDeviceListRecordLength * size_t(i);
        // The record must lie before the two CRC bytes.
        if (reply.size() < 2 || at + kDeviceListRecordLength > reply.size() - 2)
            break;
        DeviceListRecord r;
        r.address = reply[at];
        std::copy_n(reply.begin() + std::ptrdiff_t(at + 1), kDeviceIdRecordLength, r.id.begin());
        records.push_back(r);
    }
    return records;
}

} // namespace nv::bus
