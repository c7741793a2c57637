/*
 * Holds the processor tables, all indexed by the CpuType value, and the helpers around them. The
 * name lookups turn a processor name into that index, which then picks the address range, the
 * Intel HEX address rule, the Motorola rule and the image pre-fill.
 */
#include "Processors.h"

#include "Program.h"

#include <algorithm>
#include <cstring>

namespace nv {

// The order must match the CpuType enum: each table here is read by the same index.
const std::array<const char*, CpuTypeCount> CpuTypeName = {
    "PIC16", "PIC18", "FUJITSU", "PIC18LF2420", "PIC18F65J10", "STR711",
    "NAND128W3A", "S25FL0XX", "LPC2387", "STM32", "LPC1768",
};

const std::array<uint32_t, CpuTypeCount> CpuImageLimit = {
    0x7FFF, 0x7FFF, 0x3FFFF, 0x7FFF, 0x7FFF, 0xC4000, 0x7FFFFF, 0x7FFFFF, 0x7FFFF, 0xC4000, 0x7FFFF,
};

const std::array<int, CpuTypeCount> CpuBlockSize = {8, 8, 8, 32, 64, 8, 8, 8, 64, 8, 64};
const std::array<int, CpuTypeCount> CpuPacketSize = {64, 64, 64, 64, 64, 64, 64, 64, 256, 64, 256};

// Not indexed by CpuType: entry 0 is the generic pair, and CpuAddressRangeIndex maps a processor
// to its entry.
const std::array<CpuAddressPair, CpuAddressRangeCount> CpuAddressRange = {{
    {"000000", "7FFFFF"}, // generic
    {"0000", "1E03"},     // PIC16
    {"0400", "7FFF"},     // PIC18 (also PIC18LF2420, PIC18F65J10)
    {"FC0000", "FFFFFF"}, // FUJITSU
    {"4000", "C4000"},    // STR711
    {"000000", "7FFFFF"}, // NAND128W3A
    {"000000", "7FFFFF"}, // S25FL0XX
    {"3000", "7DFFF"},    // LPC2387
    {"0000", "C4000"},    // STM32
    {"3000", "7FFFF"},    // LPC1768
}};

int CpuAddressRangeIndex(int cpuIndex)
{
    switch (cpuIndex) {
    case cpuPIC16: return 1;
    case cpuPIC18:
    case cpuPIC18LF2420:
    case cpuPIC18F65J10: return 2;
    case cpuFUJITSU: return 3;
    case cpuSTR711: return 4;
    case cpuNAND128W3A: return 5;
    case cpuS25FL0XX: return 6;
    case cpuLPC2387: return 7;
    case cpuSTM32: return 8;
    case cpuLPC1768: return 9;
    default: return 0;
    }
}

int FindProcessorIndex(std::string_view name)
{
    for (int i = 0; i < CpuTypeCount; ++i)
        if (name == CpuTypeName[size_t(i)])
            return i;
    return -1;
}

int ResolveProcessorIndex(std::string_view name)
{
    const int i = FindProcessorIndex(name);
    if (i >= 0)
        return i;
    // For example, "S25FL128" resolves to S25FL0XX. A name shorter than five characters gives
    // substr the whole name and never matches.
    return name.substr(0, 5) == "S25FL" ? int(cpuS25FL0XX) : -1;
}

bool CpuUsesLow24BitLinearAddress(int cpuIndex)
{
    return cpuIndex == cpuSTR711 || cpuIndex == cpuLPC2387 || cpuIndex == cpuSTM32 || cpuIndex == cpuLPC1768;
}

bool CpuUsesMotorolaImage(int cpuIndex)
{
    return cpuIndex == cpuFUJITSU;
}

void FillImageBuffer(ImageWork& work, uint32_t limit)
{
    uint8_t* image = work.data;
    // Clamped so neither branch writes past the image.
    const uint32_t last = std::min(limit, FirmwareImageLastAddress);
    const int cpu = work.cpuIndex;
    if (cpu == cpuPIC16 || cpu == cpuNAND128W3A || cpu == cpuS25FL0XX) {
        // Kind 1 is the flat data image, so both bytes are 0xFF.
        const uint8_t high = work.kind == 1 ? 0xFF : 0x3F;
        uint32_t a = 0;
        // The do-while writes at least one word. With limit 4, words go at 0 and 2, and byte 4 is
        // left as it was.
        do {
            image[a] = 0xFF;
            image[a + 1] = high;
            a += 2;
        } while (a < last);
        return;
    }
    // Covers addresses 0 to last inclusive.
    std::memset(image, 0xFF, size_t(last) + 1);
}

} // namespace nv
