/*
 * Checks one device's update record before programming: the processor name is resolved through the
 * processor tables, the start and end addresses are read as hex and compared with that processor's
 * range, and the firmware file name must stay inside the folder of the update data file. The
 * addresses read and the processor's block and packet size are left in p.Transfer for the caller.
 */
#include "DeviceUpdateParams.h"
#include "HexText.h"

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
    // Anything ParseHexDigits rejects gives nullopt, which the checks below treat as a bad
    // address.
    const auto v = ParseHexDigits(text);
    if (!v)
        return std::nullopt;
    return int32_t(*v);
}

std::string FirmwareFolder(const Program& p)
{
    // DataFileDir when it is set, otherwise the folder of DataFilePath.
    return p.paths.DataFileDir.empty() ? DirName(p.paths.DataFilePath) : p.paths.DataFileDir;
}

} // namespace

bool CheckDeviceUpdateParams(Program& p, int device, const std::string& sectionSuffix, const std::string& cpu,
                             const std::string& file, const std::string& sa, const std::string& ea)
{
    if (p.panel.devices.at(size_t(device)).identical)
        return true;

    p.AddLog(" ");
    p.AddLog(std::string(kCheckFor) + DeviceName(device));
    p.AddLog(std::string(kIdPart) + sectionSuffix + kProcessorPart + cpu + kHexFilePart + file);
    p.AddLog(std::string(kStartAddress) + sa + kLastAddress + ea);
    // Each problem clears ok, but the checks go on, so one call logs every problem it finds.
    bool ok = true;

    // Processor: a name of the table, or an S25FL flash of any size.
    const int cpuIndex = ResolveProcessorIndex(cpu);
    if (cpuIndex < 0) {
        p.AddLog(std::string(kWrongCpu) + cpu + kLineEnd);
        ok = false;
    }

    // Addresses. A start address that does not read leaves both values.
    const auto start = ReadHex32(sa);
    // The end address is only read once the start address has been read.
    const auto end = start ? ReadHex32(ea) : std::nullopt;
    if (start)
        p.Transfer.CheckedStartAddress = *start;
    if (end)
        p.Transfer.CheckedEndAddress = *end;
    if (!start || !end) {
        p.AddLog(std::string(kBadAddress) + sa + kEaPart + ea + kLineEnd);
        ok = false;
    }

    // Transfer sizes and the processor's address range.
    if (cpuIndex >= 0) {
        p.Transfer.BlockSize = CpuBlockSize[size_t(cpuIndex)];
        p.Transfer.PacketSize = CpuPacketSize[size_t(cpuIndex)];
        const CpuAddressPair& range = CpuAddressRange[size_t(CpuAddressRangeIndex(cpuIndex))];
        // A range bound that does not parse counts as 0.
        const int32_t low = ReadHex32(range.low).value_or(0);
        const int32_t high = ReadHex32(range.high).value_or(0);
        p.AddLog(std::string(kChk) + CpuTypeName[size_t(cpuIndex)] + kAddressDefinition + sa + kEaPart + ea);
        const int32_t s = p.Transfer.CheckedStartAddress, e = p.Transfer.CheckedEndAddress;
        // The start must lie in [low, high) and the end in [start, high]: with the range 3000 to
        // 7FFFF, SA 3000 EA 7FFFF passes, while SA 7FFFF EA 7FFFF fails because the start equals
        // high.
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
