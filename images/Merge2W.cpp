#include "Merge2W.h"

#include "DatCodec.h"
#include "Files.h"
#include "HexConvert.h"
#include "HexText.h"
#include "Ini.h"
#include "Processors.h"
#include "Program.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace nv {

namespace {

constexpr const char* kKeySV = "SV";
constexpr const char* kKeySA = "SA";
constexpr const char* kKeyFile = "File";
constexpr uint32_t kHexRow = 16;

// The voice, LF and DF images are flat flash images: no processor's 24-bit
// address rule applies and the whole image is filled with 0xFF.
constexpr const char* kMergeProcessor = "NAND128W3A";

// Characters 3 and 4 of a version; empty when the version is shorter, so
// that a short version never matches another.
std::string MainType(const std::string& version)
{
    return version.size() < 4 ? std::string() : version.substr(2, 2);
}

void ClearMergeValues(Program& p)
{
    p.description.MergeVoiceFile.clear();
    p.description.MergeLfFile.clear();
    p.description.MergeDfFile.clear();
    p.description.MergeLfAddress = 0;
    p.description.MergeDfAddress = 0;
}

// The update description of the file, when it decodes and its checksum holds.
bool ReadDescription(const std::string& path, std::string& description)
{
    const auto text = ReadWholeFile(path, kMaxUpdateDataFileBytes);
    if (!text)
        return false;
    if (IsPlainDescription(*text)) {
        description = *text;
        return true;
    }
    int kind = DataFileDat;
    return DecodeDatText(*text, description, kind) == DatStatus::ChecksumOk;
}

// A "File" value that is a plain name and exists in the data file's folder.
bool FirmwareFile(const Program& p, const MemIniFile& ini, const std::string& section, std::string& name)
{
    const auto value = ini.Get(section, kKeyFile);
    if (!value || !IsPlainFileName(*value) || !FileExists(JoinPath(p.paths.DataFileDir, *value)))
        return false;
    name = *value;
    return true;
}

// An "SA" value of hex digits inside the image.
bool StartAddress(const MemIniFile& ini, const std::string& section, uint32_t& address)
{
    const auto value = ini.Get(section, kKeySA);
    if (!value)
        return false;
    const auto a = ParseHexDigits(*value);
    if (!a || *a > FirmwareImageLastAddress)
        return false;
    address = *a;
    return true;
}

std::string MainTypeOf(const MemIniFile& ini, const std::string& section)
{
    const auto sv = ini.Get(section, kKeySV);
    return sv ? MainType(*sv) : std::string();
}

} // namespace

std::array<std::string, 4> MergeSectionNames(const std::string& flashMemType)
{
    std::array<std::string, 4> names{kMergeSectionCp, kMergeSectionVoice, kMergeSectionLf, kMergeSectionDf};
    if (!flashMemType.empty())
        for (size_t i = 1; i < names.size(); ++i)
            names[i].back() = flashMemType.front();
    return names;
}

bool CheckMergeSections(Program& p)
{
    ClearMergeValues(p);
    if (p.paths.DataFilePath.empty() || !FileExists(p.paths.DataFilePath))
        return false;
    std::string description;
    if (!ReadDescription(p.paths.DataFilePath, description))
        return false;
    const MemIniFile ini(description);
    const auto names = MergeSectionNames(p.settings.FlashMemType);
    const std::string& cp = names[0];
    const std::string& voice = names[1];
    const std::string& lf = names[2];
    const std::string& df = names[3];

    if (!ini.SectionExists(cp))
        return false;
    const std::string cpType = MainTypeOf(ini, cp);
    if (cpType.empty())
        return false;

    std::string voiceFile, lfFile, dfFile;
    uint32_t lfAddress = 0, dfAddress = 0;
    if (!ini.SectionExists(voice) || !FirmwareFile(p, ini, voice, voiceFile))
        return false;
    if (!ini.SectionExists(lf) || !FirmwareFile(p, ini, lf, lfFile) || !StartAddress(ini, lf, lfAddress))
        return false;
    if (MainTypeOf(ini, lf) != cpType)
        return false;
    if (!ini.SectionExists(df) || !FirmwareFile(p, ini, df, dfFile) || !StartAddress(ini, df, dfAddress))
        return false;

    p.description.MergeVoiceFile = voiceFile;
    p.description.MergeLfFile = lfFile;
    p.description.MergeDfFile = dfFile;
    p.description.MergeLfAddress = lfAddress;
    p.description.MergeDfAddress = dfAddress;
    return true;
}

std::string IntelHexText(const uint8_t* image, size_t imageSize, uint32_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    auto record = [&](uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
        uint8_t sum = uint8_t(count) + uint8_t(address >> 8) + uint8_t(address) + type;
        auto put = [&](uint8_t b) {
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        };
        out += ':';
        put(uint8_t(count));
        put(uint8_t(address >> 8));
        put(uint8_t(address));
        put(type);
        for (size_t i = 0; i < count; ++i) {
            put(data[i]);
            sum = uint8_t(sum + data[i]);
        }
        put(uint8_t(-sum));
        out += "\r\n";
    };
    uint32_t segment = 0;
    for (uint64_t r = 0; r < length; r += kHexRow) {
        uint8_t row[kHexRow];
        bool blank = true;
        for (uint32_t i = 0; i < kHexRow; ++i) {
            const uint64_t a = r + i;
            row[i] = a < imageSize ? image[a] : 0xFF;
            if (a < length && row[i] != 0xFF)
                blank = false;
        }
        if (blank)
            continue;
        const uint32_t upper = uint32_t(r >> 16);
        if (upper != segment) {
            const uint8_t value[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            record(0x04, 0, value, 2);
            segment = upper;
        }
        record(0x00, uint16_t(r & 0xFFFF), row, kHexRow);
    }
    out += ":00000001FF\r\n";
    return out;
}

bool WriteIntelHex(Program& p, const std::string& name, uint32_t length)
{
    const uint32_t n = std::min<uint32_t>(length, FirmwareImageSize);
    std::string error;
    if (WriteFileAtomic(name, IntelHexText(p.image.buffer.data(), FirmwareImageSize, n), &error))
        return true;
    p.AddLog(std::string(kMergeStopped) + kMergeCannotWrite + name + ": " + error);
    p.prompts.Ask(kHexWriteOpenError, name, MsgButtons::Ok, MsgIcon::Error);
    return false;
}

namespace {

void Stop(Program& p, const std::string& why)
{
    const std::string text = kMergeStopped + why;
    p.AddLog(text);
    p.Message(text, MsgButtons::Ok, MsgIcon::Error);
}

std::string Hex(uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return s;
}

// Converts `file` of the data file's folder into `work`.
bool Convert(Program& p, ImageWork& work, const std::string& file)
{
    const std::string path = JoinPath(p.paths.DataFileDir, file);
    if (ConvertIntelHexToBin(p, work, path, FirmwareImageLastAddress))
        return true;
    Stop(p, kMergeCannotConvert + path); // the converter has logged why
    return false;
}

// Copies bytes 0 to the last address of the second image to `address`
// onward in the merged image; refused before anything is copied when it
// would reach past the image.
bool Place(Program& p, const ImageWork& merged, const ImageWork& second, const std::string& file,
           uint32_t address, uint32_t& end)
{
    const uint64_t last = uint64_t(address) + second.lastAddress;
    if (last > FirmwareImageLastAddress) {
        Stop(p, file + kMergePlacedAt + Hex(address) + kMergePastImage);
        return false;
    }
    std::memcpy(merged.data + address, second.data, size_t(second.lastAddress) + 1);
    end = std::max(end, uint32_t(last));
    return true;
}

} // namespace

void P2WMergeClick(Program& p)
{
    const auto& d = p.description;
    if (d.MergeVoiceFile.empty() || d.MergeLfFile.empty() || d.MergeDfFile.empty()) {
        Stop(p, kMergeNotChecked);
        return;
    }
    // The merge works on images of its own (flat data, filled with 0xFF):
    // the voice image, built in the program's image memory, and a second one
    // for the LF and DF images before they are placed into it. The program's
    // image work is not touched.
    const int cpu = FindProcessorIndex(kMergeProcessor);
    ImageWork merged{p.image.buffer.data(), 1, cpu};
    try {
        if (!Convert(p, merged, d.MergeVoiceFile))
            return;
        uint32_t end = merged.lastAddress;

        ImageMemory secondMemory;
        ImageWork second{secondMemory.data(), 1, cpu};
        if (!Convert(p, second, d.MergeLfFile) || !Place(p, merged, second, d.MergeLfFile, d.MergeLfAddress, end))
            return;
        if (!Convert(p, second, d.MergeDfFile) || !Place(p, merged, second, d.MergeDfFile, d.MergeDfAddress, end))
            return;

        FileDialogRequest req;
        req.title = kMergeSaveTitle;
        req.initialDir = p.paths.ExeDir;
        req.fileName = kMergeSaveFileName;
        req.filter = kMergeSaveFilter;
        req.defaultExt = kMergeSaveExt;
        req.overwritePrompt = true;
        const auto chosen = p.prompts.SaveFile(req);
        if (!chosen || chosen->empty())
            return;
        const std::string& name = *chosen;
        const std::string bin = name + kMergeBinExt;
        std::string error;
        const auto* bytes = reinterpret_cast<const char*>(merged.data);
        if (!WriteFileAtomic(bin, std::string_view(bytes, size_t(end) + 1), &error)) {
            // No HEX file either: never a pair that does not match.
            Stop(p, kMergeCannotWrite + bin + ": " + error);
            return;
        }
        if (WriteIntelHex(p, name, end + 1))
            p.AddLog(kMergeSaved + bin + ", " + name);
    } catch (const std::exception& e) {
        Stop(p, e.what());
    }
}

} // namespace nv
