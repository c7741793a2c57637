// The simulator's own view of the wire: it decodes what the program sends and
// encodes the panel's answers. Written apart from the program's frame code so
// that each checks the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace panelsim {

using Bytes = std::vector<uint8_t>;

// XOR checksum of the bus: 0xFF XOR every byte.
uint8_t XorSum(const Bytes& b, size_t count);
// CRC-16 (polynomial 0x1021, start 0, no reflection), bit by bit.
uint16_t CrcXmodem(const uint8_t* data, size_t count);

// One request the program sent.
struct Request {
    enum Kind { Frame, DeviceList, WakeUp } kind = Frame;
    uint8_t destination = 0;
    uint8_t source = 0;
    uint8_t command = 0;
    Bytes data;
    Bytes raw;
};

// Splits a byte stream into requests. Bytes that start no valid request are
// dropped one at a time (and counted).
class RequestDecoder {
public:
    // `slowLine` marks bytes that came in at 300 baud: each is a wake-up byte.
    void Feed(const uint8_t* bytes, size_t count, bool slowLine);
    std::optional<Request> Next();
    size_t DroppedBytes() const { return dropped_; }

private:
    Bytes buf_;
    std::vector<Request> ready_;
    size_t dropped_ = 0;
    void Decode();
};

// A bus frame from `source` to the PC: 00, F6, source, LEN, command, data, checksum.
Bytes EncodeReply(uint8_t source, uint8_t command, const Bytes& data);
// The 8-byte module status reply (no command byte).
Bytes EncodeModuleStatus(uint8_t moduleAddress, uint8_t status, uint8_t hw, uint8_t sw);
// The device list reply: records of 16 bytes (address + 15-byte ID record).
Bytes EncodeDeviceList(const std::vector<Bytes>& records);

std::string Hex(const Bytes& b);
// "0A FF 3" or "0aff03" -> bytes; nullopt on a bad digit.
std::optional<Bytes> ParseHexBytes(const std::string& text);

} // namespace panelsim
