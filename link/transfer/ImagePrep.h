// Image preparation: turns one device's firmware file into the firmware image
// and programs it through the block programmer or the direct S-record
// transfer beside it. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

class Program;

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
// A bus address text that is not one hex byte.
inline constexpr const char* kLogBadBusAddress = "Wrong device address:";

// Hexadecimal digits (no prefix, no sign) as a number of at most 32 bits.
std::optional<uint32_t> ParseHexAddress(std::string_view text);

// Converts and programs one device's firmware. `imageKind` 1 for the voice
// memory, language and defaults images (flat data images), 0 otherwise;
// `addressText` the device's bus address as two hex digits. True when the
// image was converted and every block acknowledged.
bool PrepareAndSendImage(Program& p, int imageKind, const std::string& addressText,
                         const std::string& sectionSuffix, const std::string& cpu, const std::string& fileName,
                         const std::string& saText, const std::string& eaText, const std::string& currentSV,
                         const std::string& targetSV, const std::string& deviceName);

} // namespace nv
