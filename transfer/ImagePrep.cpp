#include "ImagePrep.h"

#include "Files.h"
#include "HexConvert.h"
#include "HexText.h"
#include "Processors.h"
#include "Program.h"
#include "Transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nv {

namespace {

constexpr int kFlatBlockSize = 8;
constexpr int kFlatPacketSize = 64;

std::string ErrorLine(const char* head, const std::string& sectionSuffix, int cpuIndex, const std::string& fileName)
{
    return std::string(head) + sectionSuffix + kLogProcessor + CpuTypeName[size_t(cpuIndex)] + kLogErrorHexFile +
           fileName;
}

// Moves the flat image up by `sa`; false (nothing moved) when it would not fit.
bool MoveFlatImage(ImageWork& work, uint32_t sa)
{
    const uint64_t last = work.lastAddress;
    if (last + sa > FirmwareImageLastAddress)
        return false;
    if (sa == 0)
        return true;
    uint8_t* img = work.data;
    std::memmove(img + sa, img, size_t(last + 1));
    std::fill(img, img + std::min<uint64_t>(sa, last + 1), uint8_t(0xFF));
    work.lastAddress = uint32_t(last + sa);
    return true;
}

// The bus address text as one byte; logged and empty when it is not one.
std::optional<uint8_t> BusAddress(Program& p, const std::string& addressText)
{
    const auto address = ParseHexAddress(addressText);
    if (!address || *address > 0xFF) {
        p.AddLog(kLogBadBusAddress + addressText);
        return std::nullopt;
    }
    return uint8_t(*address);
}

} // namespace

std::optional<uint32_t> ParseHexAddress(std::string_view text)
{
    // The same reading as the description checks, so that a section they
    // passed is never refused here, after the device was erased.
    return ParseHexDigits(text);
}

namespace {

std::string HexAddress(uint64_t a)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%06llX", static_cast<unsigned long long>(a));
    return buf;
}

// The FUJITSU transfer never writes the last block of the image (bytes
// limit - 7 to limit); one log line when the file put data there.
void LogUnsentTail(Program& p, ImageWork& work, uint32_t start, uint32_t limit)
{
    const uint32_t first = limit >= 7 ? limit - 7 : 0;
    bool held = false;
    for (uint32_t a = first; a <= limit && a < FirmwareImageSize; ++a)
        held |= work.data[a] != 0xFF;
    if (held)
        p.AddLog(kLogTailNotSent + HexAddress(start + first) + " to " + HexAddress(start + limit) +
                 " are not sent.");
    // Blank in the image, so that no block packed from the row before
    // carries them along.
    for (uint32_t a = first; a <= limit && a < FirmwareImageSize; ++a)
        work.data[a] = 0xFF;
}

} // namespace

std::optional<PreparedImage> PrepareImage(Program& p, ImageWork& work, int imageKind,
                                          const std::string& addressText, const std::string& sectionSuffix,
                                          const std::string& cpu, const std::string& fileName,
                                          const std::string& saText, const std::string& eaText,
                                          const std::string& currentSV, const std::string& targetSV,
                                          const std::string& deviceName)
{
    work.kind = imageKind;
    work.cpuIndex = 0;
    const int found = ResolveProcessorIndex(cpu);
    const bool known = found >= 0;
    if (known)
        work.cpuIndex = found;

    const auto sa = ParseHexAddress(saText);
    const auto ea = ParseHexAddress(eaText);
    if (!sa || !ea)
        return std::nullopt;
    p.Transfer.CheckedStartAddress = int32_t(*sa);
    p.Transfer.CheckedEndAddress = int32_t(*ea);

    p.AddLog(deviceName);
    p.AddLog(kLogCurrFirmware + currentSV);
    p.AddLog(kLogTargetFirmware + targetSV);
    p.AddLog(kLogHwvId + sectionSuffix + kLogCpu + cpu + kLogHexFile + fileName);
    p.AddLog(kLogStartAddr + saText + kLogEndAddr + eaText);
    p.Pump();

    // The name comes from the update description: only a plain name, looked
    // up in the data file's folder (no change of the current folder). An
    // empty name has no folder part: it is simply a missing file.
    if (!fileName.empty() && !IsPlainFileName(fileName)) {
        p.AddLog(kLogNotPlainFileName + fileName);
        return std::nullopt;
    }
    const std::string path = JoinPath(p.paths.DataFileDir, fileName);
    if (!FileExists(path)) {
        p.AddLog(kLogMissingFile + fileName + kLogMissingFileEnd);
        return std::nullopt;
    }

    if (!known) {
        p.AddLog(kLogUnknownProcessor + cpu);
        return std::nullopt;
    }

    PreparedImage image;
    image.imageKind = imageKind;
    image.cpuIndex = work.cpuIndex;
    image.transferStart = *sa;
    image.transferEnd = *ea;
    image.transferErrorLine = ErrorLine(kLogUpdateError, sectionSuffix, work.cpuIndex, fileName);
    if (imageKind == 1) {
        image.packetSize = kFlatPacketSize;
        image.blockSize = kFlatBlockSize;
        if (!ConvertIntelHexToBin(p, work, path, FirmwareImageLastAddress) || !MoveFlatImage(work, *sa))
            return std::nullopt;
        // An image that reaches past the end address is refused whole: the
        // device's range is too small for this file.
        if (work.lastAddress > *ea) {
            p.AddLog(kLogImageBeyondEnd + eaText + kLogHexFile + fileName);
            return std::nullopt;
        }
        image.transferLength = work.lastAddress + 1;
    } else {
        const size_t c = size_t(work.cpuIndex);
        const uint32_t limit = CpuImageLimit[c];
        image.blockSize = CpuBlockSize[c];
        image.packetSize = CpuPacketSize[c];
        image.transferLength = limit;
        image.direct = CpuUsesMotorolaImage(work.cpuIndex);
        // S-records are stored relative to the start address, Intel HEX at
        // the file's own addresses.
        const uint64_t origin = image.direct ? *sa : 0;
        const HexConversion converted = image.direct ? ConvertMotorolaHexToBin(p, work, path, limit, *sa)
                                                     : ConvertIntelHexToBin(p, work, path, limit);
        if (!converted) {
            p.AddLog(ErrorLine(kLogConvertError, sectionSuffix, work.cpuIndex, fileName));
            return std::nullopt;
        }
        // The transfer ends at the limit. What a file holds above it (a
        // PIC18's configuration bytes at 300000, its ID locations at 200000)
        // stays in the image and is not sent: the boot loader does not write
        // it. Said once, with the first such address.
        if (converted.firstBeyondLimit)
            p.AddLog(kLogBeyondLimit + HexAddress(origin + limit) + kLogBeyondLimitFirst +
                     HexAddress(origin + *converted.firstBeyondLimit) + kLogBeyondLimitEnd + kLogHexFile + fileName);
        if (image.direct) {
            // Up to the image limit: the last block of the image (its last 8
            // bytes, where the CP's boot loader keeps its own vectors) is
            // never written. Say so when the file holds data there.
            image.transferEnd = limit;
            LogUnsentTail(p, work, *sa, limit);
        }
    }
    const auto destination = BusAddress(p, addressText);
    if (!destination)
        return std::nullopt;
    image.destination = *destination;
    return image;
}

bool SendPreparedImage(Program& p, ImageWork& work, const PreparedImage& image)
{
    work.kind = image.imageKind;
    work.cpuIndex = image.cpuIndex;
    p.Transfer.BlockSize = image.blockSize;
    p.Transfer.PacketSize = image.packetSize;
    p.bus.FrameDestination = image.destination;
    p.bus.PcAddress = bus::PC_ADDRESS;
    auto& t = p.Transfer;
    t.TransferStart = image.transferStart;
    t.TransferEnd = image.transferEnd;
    t.TransferLength = image.transferLength;
    const bool sent = image.direct ? RunDirectUpload(p, work) : UploadImage(p, work);
    if (!sent)
        p.AddLog(image.transferErrorLine);
    return sent;
}

bool PrepareAndSendImage(Program& p, ImageWork& work, int imageKind, const std::string& addressText,
                         const std::string& sectionSuffix, const std::string& cpu, const std::string& fileName,
                         const std::string& saText, const std::string& eaText, const std::string& currentSV,
                         const std::string& targetSV, const std::string& deviceName)
{
    const auto image = PrepareImage(p, work, imageKind, addressText, sectionSuffix, cpu, fileName, saText, eaText,
                                    currentSV, targetSV, deviceName);
    return image && SendPreparedImage(p, work, *image);
}

} // namespace nv
