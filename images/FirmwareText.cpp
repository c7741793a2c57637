/*
 * Formats byte buffers as Intel HEX or Motorola S-record text, each record ended by CR LF, with
 * uppercase hex digits. IntelHexText walks the segments in order, starts a new type 04 record
 * whenever the upper 16 address bits change and writes data records of up to 16 bytes that never
 * cross a 64 KiB boundary. MotorolaText chooses the address width from the highest address, then
 * writes the header, data records of up to 32 bytes, the count record and the matching end record.
 */
#include "FirmwareText.h"

#include <algorithm>
#include <cstdio>

namespace nv::demo {

namespace {

void AppendHex(std::string& out, uint32_t value, int digits)
{
    char buf[16];
    // "%0*X" pads with zeros to `digits` uppercase hex digits.
    std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(value));
    out += buf;
}

// One Intel HEX record: ":" LL AAAA TT data CC.
void IntelRecord(std::string& out, uint8_t type, uint16_t address, const uint8_t* data, size_t n)
{
    // The checksum is the two's complement of the byte sum: the end record has sum 0x01, giving
    // ":00000001FF".
    uint8_t sum = uint8_t(n) + uint8_t(address >> 8) + uint8_t(address) + type;
    out += ':';
    AppendHex(out, uint32_t(n), 2);
    AppendHex(out, address, 4);
    AppendHex(out, type, 2);
    for (size_t i = 0; i < n; ++i) {
        AppendHex(out, data[i], 2);
        sum = uint8_t(sum + data[i]);
    }
    // -sum is computed as int and truncated to its low byte.
    AppendHex(out, uint8_t(-sum), 2);
    out += "\r\n";
}

// One S-record: "S" T CC address data checksum (ones' complement).
void SRecord(std::string& out, char type, uint32_t address, int addrBytes, const uint8_t* data, size_t n)
{
    // The count covers the address bytes, the data and the checksum byte: S9 with no data has
    // count 3, sum 3 and checksum ~3 = 0xFC, giving "S9030000FC".
    const uint32_t count = uint32_t(addrBytes + n + 1);
    uint32_t sum = count;
    out += 'S';
    out += type;
    AppendHex(out, count, 2);
    for (int b = addrBytes - 1; b >= 0; --b) {
        const uint8_t byte = uint8_t(address >> (8 * b));
        AppendHex(out, byte, 2);
        sum += byte;
    }
    for (size_t i = 0; i < n; ++i) {
        AppendHex(out, data[i], 2);
        sum += data[i];
    }
    // Ones' complement of the low byte of the running sum.
    AppendHex(out, uint8_t(~sum), 2);
    out += "\r\n";
}

} // namespace

std::string IntelHexText(const std::vector<HexSegment>& segments)
{
    std::string out;
    // Starting at 0 means no 04 record precedes data that lies below 64 KiB.
    uint32_t upper = 0;
    for (const auto& [base, data] : segments) {
        for (size_t pos = 0; pos < data.size();) {
            const uint32_t address = base + uint32_t(pos);
            // Checked per record, so both a segment that runs over a 64 KiB boundary and a later
            // segment in another 64 KiB page get a fresh 04 record.
            if ((address >> 16) != upper) {
                upper = address >> 16;
                const uint8_t ext[2] = {uint8_t(upper >> 8), uint8_t(upper)};
                IntelRecord(out, 0x04, 0, ext, 2);
            }
            // A record never crosses a 64 KiB boundary.
            size_t n = std::min<size_t>(16, data.size() - pos);
            // At address 0x1FFF8 with 16 bytes left, n = min(16, 0x10000 - 0xFFF8) = 8; the next
            // record starts at 0x20000 and is preceded by an 04 record holding 0x0002.
            n = std::min<size_t>(n, 0x10000 - (address & 0xFFFF));
            IntelRecord(out, 0x00, uint16_t(address), data.data() + pos, n);
            pos += n;
        }
    }
    IntelRecord(out, 0x01, 0, nullptr, 0);
    return out;
}

std::string IntelHexText(uint32_t base, const std::vector<uint8_t>& data) { return IntelHexText({{base, data}}); }

std::string MotorolaText(uint32_t base, const std::vector<uint8_t>& data, const std::string& header)
{
    // The highest address written; empty data uses base itself.
    const uint32_t top = data.empty() ? base : base + uint32_t(data.size()) - 1;
    // Base 0x8000 with 0x9000 bytes gives top 0x10FFF, so 3 address bytes with S2 data records and
    // an S8 end.
    const int addrBytes = top > 0xFFFFFF ? 4 : top > 0xFFFF ? 3 : 2;
    const char dataType = addrBytes == 4 ? '3' : addrBytes == 3 ? '2' : '1';
    const char endType = addrBytes == 4 ? '7' : addrBytes == 3 ? '8' : '9';
    std::string out;
    // The header record uses a 2-byte zero address with the header text as its data.
    SRecord(out, '0', 0, 2, reinterpret_cast<const uint8_t*>(header.data()), header.size());
    uint32_t records = 0;
    for (size_t pos = 0; pos < data.size(); pos += 32, ++records)
        SRecord(out, dataType, base + uint32_t(pos), addrBytes, data.data() + pos,
                std::min<size_t>(32, data.size() - pos));
    // S5 carries the data record count in its 16-bit address field, keeping only its low 16 bits.
    SRecord(out, '5', records & 0xFFFF, 2, nullptr, 0);
    SRecord(out, endType, 0, addrBytes, nullptr, 0);
    return out;
}

} // namespace nv::demo
