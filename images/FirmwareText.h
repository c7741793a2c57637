// Writers of the two firmware file formats the program reads: Intel HEX
// (data records of 16 bytes, extended linear address records where the
// address passes 64 KiB, end record) and Motorola S-records (S0 header, S1,
// S2 or S3 data records by the highest address, S5 count, matching end
// record). Used to make the demo installation's firmware files; the tests
// read what they write back with srec_cat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::demo {

// Bytes at consecutive addresses from `base`.
struct HexSegment {
    uint32_t base = 0;
    std::vector<uint8_t> data;
};

std::string IntelHexText(uint32_t base, const std::vector<uint8_t>& data);
// The segments one after the other in one file (one end record).
std::string IntelHexText(const std::vector<HexSegment>& segments);
std::string MotorolaText(uint32_t base, const std::vector<uint8_t>& data, const std::string& header);

} // namespace nv::demo
