#include "DeviceUpdateParams.h"

#include "Files.h"
#include "Processors.h"

#include <optional>

namespace nv {

namespace {

constexpr const char* kCheckFor = "Check update parameters for device:";
constexpr const char* kIdPart = " ID:";
constexpr const char* kProcessorPart = "    Processor:";
constexpr const char* kHexFilePart = "  HexFile:";
constexpr const char* kStartAddress = "Start Address:";
constexpr const char* kLastAddress = "  Last Address:";
constexpr const char* kWrongCpu = "Wrong CPU type:";
constexpr const char* kBadAddress = "Bad address definition: SA=";
constexpr const char* kChk = "Chk ";
constexpr const char* kAddressDefinition = " address definition: SA=";
constexpr const char* kWrongAddress = "Wrong address definition: SA=";
constexpr const char* kEaPart = "   EA=";
constexpr const char* kMissingHex = "Missing Hex file: ";
constexpr const char* kWrongHexName = "Wrong Hex file name: ";
constexpr const char* kLineEnd = " !";

// "0x" + text as a signed 32-bit number.
std::optional<int32_t> ReadHex32(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char ch : text) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return int32_t(uint32_t(v));
}

std::string FirmwareFolder(const Program& p)
{
    return p.DataFileDir.empty() ? DirName(p.DataFilePath) : p.DataFileDir;
}

} // namespace

bool CheckDeviceUpdateParams(Program& p, int device, const std::string& sectionSuffix, const std::string& cpu,
                             const std::string& file, const std::string& sa, const std::string& ea)
{
    if (p.DeviceIdentical.at(size_t(device)))
        return true;

    p.AddLog(" ");
    p.AddLog(std::string(kCheckFor) + DeviceName(device));
    p.AddLog(std::string(kIdPart) + sectionSuffix + kProcessorPart + cpu + kHexFilePart + file);
    p.AddLog(std::string(kStartAddress) + sa + kLastAddress + ea);
    bool ok = true;

    // Processor: a name of the table, or an S25FL flash of any size.
    const int cpuIndex = ResolveProcessorIndex(cpu);
    if (cpuIndex < 0) {
        p.AddLog(std::string(kWrongCpu) + cpu + kLineEnd);
        ok = false;
    }

    // Addresses. A start address that does not read leaves both values.
    const auto start = ReadHex32(sa);
    const auto end = start ? ReadHex32(ea) : std::nullopt;
    if (start)
        p.CheckedStartAddress = *start;
    if (end)
        p.CheckedEndAddress = *end;
    if (!start || !end) {
        p.AddLog(std::string(kBadAddress) + sa + kEaPart + ea + kLineEnd);
        ok = false;
    }

    // Transfer sizes and the processor's address range.
    if (cpuIndex >= 0) {
        p.BlockSize = CpuBlockSize[size_t(cpuIndex)];
        p.PacketSize = CpuPacketSize[size_t(cpuIndex)];
        const CpuAddressPair& range = CpuAddressRange[size_t(CpuAddressRangeIndex(cpuIndex))];
        const int32_t low = ReadHex32(range.low).value_or(0);
        const int32_t high = ReadHex32(range.high).value_or(0);
        p.AddLog(std::string(kChk) + CpuTypeName[size_t(cpuIndex)] + kAddressDefinition + sa + kEaPart + ea);
        const int32_t s = p.CheckedStartAddress, e = p.CheckedEndAddress;
        if (s < low || s >= high || e < low || e < s || e > high) {
            p.AddLog(std::string(kWrongAddress) + sa + kEaPart + ea + kLineEnd);
            ok = false;
        }
    }

    // Firmware file, beside the update data file. A name with a folder part
    // would reach outside that folder: it is refused, not looked up.
    if (!file.empty() && !IsPlainFileName(file)) {
        p.AddLog(std::string(kWrongHexName) + file + kLineEnd);
        ok = false;
    } else if (!FileExists(JoinPath(FirmwareFolder(p), file))) {
        p.AddLog(std::string(kMissingHex) + file + kLineEnd);
    }
    return ok;
}

} // namespace nv
