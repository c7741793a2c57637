// The processor types the program can program, and the pre-fill of a
// firmware image (ImageWork) for them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nv {

struct ImageWork;

inline constexpr int CpuTypeCount = 11;

// Processor indices, as in CpuTypeName.
enum CpuType : int {
    cpuPIC16 = 0,
    cpuPIC18 = 1,
    cpuFUJITSU = 2,
    cpuPIC18LF2420 = 3,
    cpuPIC18F65J10 = 4,
    cpuSTR711 = 5,
    cpuNAND128W3A = 6,
    cpuS25FL0XX = 7,
    cpuLPC2387 = 8,
    cpuSTM32 = 9,
    cpuLPC1768 = 10,
};

// "PIC16", "PIC18", "FUJITSU", "PIC18LF2420", "PIC18F65J10", "STR711",
// "NAND128W3A", "S25FL0XX", "LPC2387", "STM32", "LPC1768".
extern const std::array<const char*, CpuTypeCount> CpuTypeName;
// Highest image address of each processor (bounds the pre-fill and the transfer).
extern const std::array<uint32_t, CpuTypeCount> CpuImageLimit;
// Bytes per program block and per transfer packet of each processor.
extern const std::array<int, CpuTypeCount> CpuBlockSize;
extern const std::array<int, CpuTypeCount> CpuPacketSize;

// Allowed start and end addresses: hex digit texts without prefix.
struct CpuAddressPair {
    const char* low;
    const char* high;
};
// The generic pair first ("000000" to "7FFFFF"), then PIC16, PIC18, FUJITSU,
// STR711, NAND128W3A, S25FL0XX, LPC2387, STM32, LPC1768.
inline constexpr int CpuAddressRangeCount = 10;
extern const std::array<CpuAddressPair, CpuAddressRangeCount> CpuAddressRange;
// The CpuAddressRange entry of a processor (PIC18LF2420 and PIC18F65J10 use
// the PIC18 pair); 0, the generic pair, for an index outside the table.
int CpuAddressRangeIndex(int cpuIndex);

// Index of the first CpuTypeName equal to `name` (exact, case-sensitive), or -1.
int FindProcessorIndex(std::string_view name);
// FindProcessorIndex with the rule of the update descriptions: a name not in
// the table whose first five characters are "S25FL" is S25FL0XX.
int ResolveProcessorIndex(std::string_view name);

// Processors whose Intel HEX extended linear addresses keep only their low
// 24 bits (0x08000000 maps to image address 0).
bool CpuUsesLow24BitLinearAddress(int cpuIndex);
// The processor whose code images come as Motorola S-records (FUJITSU).
bool CpuUsesMotorolaImage(int cpuIndex);

// Pre-fills the image of `work` for its processor and kind up to `limit`:
// PIC16, NAND128W3A and S25FL0XX take two-byte words from address 0 while the
// next word's address is below `limit` (at least one word): 0xFF 0x3F for a
// code image, 0xFF 0xFF for a flat data image; every other processor takes 0xFF
// at addresses 0 to `limit`. Never writes past the image's last address; above
// `limit` the image keeps what it held.
void FillImageBuffer(ImageWork& work, uint32_t limit);

} // namespace nv
