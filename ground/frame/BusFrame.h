// The panel bus wire format: bus frames with their XOR checksum, the ACK
// frame, the command codes, and the communication module's device-list frame
// with its CRC-16. Pure functions; no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nv::bus {

using Bytes = std::vector<uint8_t>;

// Addresses.
inline constexpr uint8_t FRAME_PREAMBLE = 0x00;
inline constexpr uint8_t PC_ADDRESS = 0xF6;
inline constexpr uint8_t CONNECT_MODULE_ADDRESS = 0xFE;
inline constexpr uint8_t BROADCAST_ADDRESS = 0x00;
inline constexpr uint8_t CP_BUS_ADDRESS = 0x01;

// Acknowledgement codes (command byte of an ACK frame).
inline constexpr uint8_t ACK_CODE = 0x55;
inline constexpr uint8_t NACK_CODE = 0x0F;

// The bus command table.
inline constexpr uint8_t CMD_PROGRAM_BLOCK = 0x00;
inline constexpr uint8_t CMD_DEVICE_STATUS = 0x09;
inline constexpr uint8_t RSP_DEVICE_STATUS = 0x0A;
inline constexpr uint8_t CMD_ENTER_BOOTLOAD = 0x0B;
inline constexpr uint8_t CMD_ERASE = 0x0C;
inline constexpr uint8_t CMD_END_PROGRAM = 0x0D;
inline constexpr uint8_t CMD_READ_ID = 0x0E;
inline constexpr uint8_t CMD_EE_READ = 0x0E;
inline constexpr uint8_t RSP_ID = 0x0F;
inline constexpr uint8_t CMD_EE_WRITE = 0x10;
inline constexpr uint8_t CMD_READ_CONFIG = 0x13;
inline constexpr uint8_t RSP_CONFIG = 0x14;
inline constexpr uint8_t CMD_EXIT_BOOTLOAD = 0x41;
inline constexpr uint8_t CMD_SET_BUS_MODE = 0x43;
inline constexpr uint8_t CMD_MODULE_STATUS = 0x44;

// BUS modes of the connection module.
inline constexpr uint8_t BUS_MODE_BOOTLOAD = 1;
inline constexpr uint8_t BUS_MODE_NORMAL = 5;
inline constexpr uint8_t BUS_TROUBLE_BIT = 0x20;

// Device status bytes.
inline constexpr uint8_t STATUS_CONNECTED = 0x00;
inline constexpr uint8_t STATUS_PROGRAM_EXISTS = 0x05;
inline constexpr uint8_t STATUS_PROGRAM_ERASED = 0x85;

// Frame sizes.
inline constexpr size_t kAckFrameLength = 6;
inline constexpr size_t kModuleStatusReplyLength = 8;
inline constexpr size_t kDeviceStatusReplyLength = 7;
inline constexpr size_t kDeviceIdReplyLength = 21;
inline constexpr size_t kDeviceIdRecordLength = 15;
inline constexpr size_t kTxFrameSize = 256;

// 0xFF XOR every byte of bytes[0 .. count).
uint8_t FrameChecksum(const uint8_t* bytes, size_t count);
inline uint8_t FrameChecksum(const Bytes& b) { return FrameChecksum(b.data(), b.size()); }

// A complete bus frame: preamble, destination, source, LEN, command, data, checksum.
Bytes BuildFrame(uint8_t preamble, uint8_t destination, uint8_t source, uint8_t command,
                 const uint8_t* data = nullptr, size_t dataLength = 0);
inline Bytes BuildFrame(uint8_t destination, uint8_t command, const Bytes& data = {})
{
    return BuildFrame(FRAME_PREAMBLE, destination, PC_ADDRESS, command, data.data(), data.size());
}

// The most data a program block or a parameter write carries in one frame:
// the frame's other bytes are the five of its head, three of address and
// count, and the checksum.
inline constexpr size_t kMaxAddressedData = kTxFrameSize - 9;

// A program block: the 24-bit device address, then `length` bytes of data.
Bytes ProgramBlockFrame(uint8_t preamble, uint8_t destination, uint8_t source, uint32_t address,
                        const uint8_t* data, size_t length);
// The CP's parameter memory: read `count` bytes at a 16-bit address, or
// write `count` bytes there.
Bytes EeReadFrame(uint8_t preamble, uint8_t source, uint16_t address, uint8_t count);
Bytes EeWriteFrame(uint8_t preamble, uint8_t source, uint16_t address, const uint8_t* data, uint8_t count);

// ---- communication module device list (CRC-16/XMODEM)

inline constexpr uint8_t DEVICE_LIST_COMMAND = 0x0D;
inline constexpr size_t kDeviceListRequestLength = 8;
inline constexpr size_t kDeviceListRecordLength = 16;
// A reply shorter than this carries no record.
inline constexpr size_t kDeviceListMinUsefulLength = 16;

const std::array<uint16_t, 256>& Crc16Table();
uint16_t Crc16(const uint8_t* bytes, size_t count);
inline uint16_t Crc16(const Bytes& b) { return Crc16(b.data(), b.size()); }

// 04 03 00 0D 00 FF D2 B4.
Bytes DeviceListRequest();

// Hex text of bytes, each as two upper-case digits followed by a blank.
std::string HexText(const uint8_t* bytes, size_t count);

} // namespace nv::bus
