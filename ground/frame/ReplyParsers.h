// The reply parsers of the panel bus, as pure functions on the receive
// buffer. Each call is one poll: it either takes one whole frame from the
// front of the buffer, or leaves the buffer as it is (too few bytes), or
// drops the first byte (the front is not the awaited frame), so that the
// next poll looks one byte further on. The caller holds the receive lock.
// Each parser takes the program's RxBuffer or a plain byte vector (tests and
// fuzz targets); both give the same result.
#pragma once

#include "BusFrame.h"
#include "RxBuffer.h"

#include <array>
#include <string>

namespace nv::bus {

struct ParseOutcome {
    bool frame = false;
    // The parser's log text for the check that failed, or nullptr.
    const char* logText = nullptr;
};

// Any 6 bytes that start with the preamble and end with their checksum.
template <typename Buffer>
ParseOutcome ParseAckFrame(Buffer& buffer, uint8_t preamble, Bytes& lastReply, uint8_t& code);

// A reply of fixed length checked field by field, in the order preamble,
// destination (the PC), source (the node asked), command, checksum.
struct ReplyCheck {
    size_t length = 0;
    uint8_t preamble = FRAME_PREAMBLE;
    uint8_t pc = PC_ADDRESS;
    uint8_t source = 0;
    int command = -1; // -1: the reply kind has no command byte
    const char* wrongPreamble = nullptr;
    const char* wrongDestination = nullptr;
    const char* wrongSource = nullptr;
    const char* wrongCommand = nullptr;
    const char* wrongChecksum = nullptr;
};
template <typename Buffer>
ParseOutcome ParseFixedReply(Buffer& buffer, const ReplyCheck& check, Bytes& lastReply);

// The connection module's status reply (8 bytes, no command byte).
ReplyCheck ModuleStatusReply(uint8_t preamble, uint8_t pc, uint8_t moduleAddress);
// A device's status reply (7 bytes, command 0x0A).
ReplyCheck DeviceStatusReply(uint8_t preamble, uint8_t pc, uint8_t address);
// A device's ID reply (21 bytes, command 0x0F).
ReplyCheck DeviceIdReply(uint8_t preamble, uint8_t pc, uint8_t address);

// The control panel's configuration reply: 8 bytes (LEN 4, kind 0) or 9
// bytes (LEN 5, kind 1); any other LEN is taken as 8 bytes, kind unchanged.
// Logs nothing.
template <typename Buffer>
ParseOutcome ParseConfigurationReply(Buffer& buffer, uint8_t preamble, uint8_t pc, uint8_t address,
                                     Bytes& lastReply, int& kind);

// The parameter-memory read reply: echoes address and count, then count
// data bytes, which go to `data` (lastReply is not touched).
template <typename Buffer>
ParseOutcome ParseEeReadReply(Buffer& buffer, uint8_t preamble, uint8_t pc, uint8_t addressHigh,
                              uint8_t addressLow, uint8_t count, Bytes& data);

// The communication module's device list reply (CRC-16 frame). `accepted`
// is set for a valid reply of at least 16 bytes, `shortReply` for a valid
// one that is shorter (taken out of the buffer all the same). Logs nothing.
struct DeviceListOutcome {
    bool accepted = false;
    bool shortReply = false;
};
template <typename Buffer>
DeviceListOutcome ParseDeviceListReply(Buffer& buffer, Bytes& lastReply);

// The records of an accepted device list reply. A record count larger than
// the reply holds is cut to the records that are there.
struct DeviceListRecord {
    uint8_t address = 0;
    std::array<uint8_t, kDeviceIdRecordLength> id{};
};
std::vector<DeviceListRecord> DeviceListRecords(const Bytes& reply);
// The record count byte of an accepted reply (0 when there is none).
int DeviceListCount(const Bytes& reply);

} // namespace nv::bus
