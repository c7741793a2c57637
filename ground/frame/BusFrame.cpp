/*
 * Builds bus frames byte by byte. BuildFrame lays out the head and the data and closes with
 * FrameChecksum over every earlier byte. The program-block and parameter-memory frames put their
 * address and count in front of the data before calling it. The device-list request is sealed
 * instead with the table-driven CRC-16.
 */
#include "BusFrame.h"

#include <cstdio>

namespace nv::bus {

uint8_t FrameChecksum(const uint8_t* bytes, size_t count)
{
    // Starting from 0xFF means an empty range yields 0xFF.
    uint8_t sum = 0xFF;
    for (size_t i = 0; i < count; ++i)
        sum ^= bytes[i];
    return sum;
}

Bytes BuildFrame(uint8_t preamble, uint8_t destination, uint8_t source, uint8_t command,
                 const uint8_t* data, size_t dataLength)
{
    Bytes f;
    f.reserve(dataLength + 6);
    f.push_back(preamble);
    f.push_back(destination);
    f.push_back(source);
    // LEN counts the data plus two. Example: destination 0x01, source 0xF6, command 0x09 and no
    // data give 00 01 F6 02 09 03, where the last byte is 0xFF XOR the five before it.
    f.push_back(uint8_t(dataLength + 2));
    f.push_back(command);
    if (dataLength)
        f.insert(f.end(), data, data + dataLength);
    f.push_back(FrameChecksum(f));
    return f;
}

Bytes ProgramBlockFrame(uint8_t preamble, uint8_t destination, uint8_t source, uint32_t address,
                        const uint8_t* data, size_t length)
{
    // The address goes most significant byte first, and only its low 24 bits are sent; the whole
    // frame is length + 9 bytes.
    Bytes payload = {uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    payload.insert(payload.end(), data, data + length);
    return BuildFrame(preamble, destination, source, CMD_PROGRAM_BLOCK, payload.data(), payload.size());
}

Bytes EeReadFrame(uint8_t preamble, uint8_t source, uint16_t address, uint8_t count)
{
    const uint8_t payload[] = {uint8_t(address >> 8), uint8_t(address), count};
    return BuildFrame(preamble, CP_BUS_ADDRESS, source, CMD_EE_READ, payload, sizeof payload);
}

Bytes EeWriteFrame(uint8_t preamble, uint8_t source, uint16_t address, const uint8_t* data, uint8_t count)
{
    Bytes payload = {uint8_t(address >> 8), uint8_t(address), count};
    payload.insert(payload.end(), data, data + count);
    return BuildFrame(preamble, CP_BUS_ADDRESS, source, CMD_EE_WRITE, payload.data(), payload.size());
}

const std::array<uint16_t, 256>& Crc16Table()
{
    // Built once, on first use, by MSB-first shifts with polynomial 0x1021.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t crc = uint16_t(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
            t[i] = crc;
        }
        return t;
    }();
    return table;
}

uint16_t Crc16(const uint8_t* bytes, size_t count)
{
    const auto& table = Crc16Table();
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = uint16_t(table[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

Bytes DeviceListRequest()
{
    Bytes r = {0x04, 0x03, 0x00, DEVICE_LIST_COMMAND, 0x00, 0xFF};
    const uint16_t crc = Crc16(r);
    // The CRC over the six bytes is appended low byte first.
    r.push_back(uint8_t(crc & 0xFF));
    r.push_back(uint8_t(crc >> 8));
    return r;
}

std::string HexText(const uint8_t* bytes, size_t count)
{
    std::string s;
    // Four bytes hold two digits, the blank and the terminator; the text ends with a blank and is
    // empty when there are no bytes.
    char buf[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        s += buf;
    }
    return s;
}

} // namespace nv::bus
