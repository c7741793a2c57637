// Image preparation: turns one device's firmware file into the firmware image
// and programs it through the block programmer or the direct S-record
// transfer beside it. The two halves are apart, so that a file that cannot be
// programmed is found before the device is erased. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

class Program;
struct ImageWork;

// Log lines of the preparation.
inline constexpr const char* kLogCurrFirmware = "Curr.Firmware:";
inline constexpr const char* kLogTargetFirmware = "Target  Firmware:";
inline constexpr const char* kLogHwvId = "HWV-ID:";
inline constexpr const char* kLogCpu = "  CPU:";
inline constexpr const char* kLogHexFile = " HexFile:";
inline constexpr const char* kLogStartAddr = "Start Addr.:";
inline constexpr const char* kLogEndAddr = " End Addr.:";
inline constexpr const char* kLogMissingFile = "Missing file: "; // + name + kLogMissingFileEnd
inline constexpr const char* kLogMissingFileEnd = " !";
inline constexpr const char* kLogUnknownProcessor = "Unknown processor:";
inline constexpr const char* kLogConvertError = "Hex to Bin Converting error. Device:";
inline constexpr const char* kLogUpdateError = "Update error Device:";
inline constexpr const char* kLogProcessor = "    Processor:";
inline constexpr const char* kLogErrorHexFile = "  HexFile:";
// A firmware file name with a folder part (names come from the update
// description and are only looked up in the data file's folder).
inline constexpr const char* kLogNotPlainFileName = "Firmware file name with a folder part refused: ";
// A flat data image that would reach past the device's end address.
inline constexpr const char* kLogImageBeyondEnd = "Image data beyond End Addr.:"; // + EA + " HexFile:" + name
// FUJITSU: data of the file in the image's last block, which is not sent.
inline constexpr const char* kLogTailNotSent = "Firmware data at "; // + first + " to " + last + " are not sent."
// A bus address text that is not one hex byte.
inline constexpr const char* kLogBadBusAddress = "Wrong device address:";
// A code image whose file holds data above the processor's image limit (but
// inside the image), which the transfer does not send: + limit +
// kLogBeyondLimitFirst + the lowest such address + kLogBeyondLimitEnd +
// kLogHexFile + name (device addresses, six hex digits or more).
inline constexpr const char* kLogBeyondLimit = "Firmware data past the image limit ";
inline constexpr const char* kLogBeyondLimitFirst = ", first at ";
inline constexpr const char* kLogBeyondLimitEnd = ", are not sent.";

// Hexadecimal digits (no prefix, no sign) as a number of at most 32 bits.
std::optional<uint32_t> ParseHexAddress(std::string_view text);

// A firmware image ready to be sent. The image itself is in the ImageWork
// it was prepared in; its transfer set-up is held here and applied by
// SendPreparedImage, so that what runs between the two (the erase, the CP's
// parameter read) may use the bus and the transfer block. Nothing in between
// may convert another file.
struct PreparedImage {
    int imageKind = 0;
    int cpuIndex = 0;
    uint8_t destination = 0; // the device's bus address
    bool direct = false;     // the direct S-record transfer (FUJITSU), else the block programmer
    int blockSize = 0;
    int packetSize = 0;
    uint32_t transferStart = 0;
    uint32_t transferEnd = 0;
    uint32_t transferLength = 0;
    std::string transferErrorLine; // logged when the transfer fails
};

// Logs the device's update parameters, checks the file name, the processor,
// the addresses and the bus address, converts the file and checks the image
// (a flat image moved to its start address and inside its end address; of a
// code image, data above the processor's image limit is named in the log and
// not sent) in `work`,
// which receives the image kind and the processor. Sends nothing.
// `imageKind` 1 for the voice memory, language and defaults images (flat data
// images), 0 otherwise; `addressText` the device's bus address as two hex
// digits. Empty, with the reason logged (a start or end address that is not
// hex digits logs nothing), when the file cannot be programmed.
std::optional<PreparedImage> PrepareImage(Program& p, ImageWork& work, int imageKind,
                                          const std::string& addressText, const std::string& sectionSuffix,
                                          const std::string& cpu, const std::string& fileName,
                                          const std::string& saText, const std::string& eaText,
                                          const std::string& currentSV, const std::string& targetSV,
                                          const std::string& deviceName);
// Applies the set-up (to `work` and the transfer block) and runs the transfer
// of `work`; true when every block was acknowledged, otherwise the image's
// transfer error line is logged.
bool SendPreparedImage(Program& p, ImageWork& work, const PreparedImage& image);

// PrepareImage, then SendPreparedImage. True when the image was converted
// and every block acknowledged.
bool PrepareAndSendImage(Program& p, ImageWork& work, int imageKind, const std::string& addressText,
                         const std::string& sectionSuffix, const std::string& cpu, const std::string& fileName,
                         const std::string& saText, const std::string& eaText, const std::string& currentSV,
                         const std::string& targetSV, const std::string& deviceName);

} // namespace nv
