// Firmware file converters: Intel HEX and Motorola S-record files into a
// firmware image (the ImageWork they are given, FirmwareImageSize bytes).
//
// Both pre-fill the image with FillImageBuffer(limit) for the work's
// processor and kind, store every data byte at its image address, check
// every record's checksum, log their steps and failures, show their activity
// in status panel 1 and their progress in the progress bar (both left alone
// unless ShowDeviceProgress, HiddenUpdate.h; both cleared at the end of every
// conversion). Nothing is ever stored outside the image: a record that would
// put a byte there fails the conversion. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

class Program;
struct ImageWork;

// Log and status texts of the Intel HEX converter.
inline constexpr const char* kHexOpenError = "I/O Error open input file:"; // + file name
inline constexpr const char* kHexConverting = "Converting Hex File to BIN";
inline constexpr const char* kHexNotIntelHex = "This is not a IntelHex file...";
inline constexpr const char* kHexChecksumError = "CheckSum Error...Cancel Hex to Bin converting...";
inline constexpr const char* kHexStructureError = "File structure error !!! ";
inline constexpr const char* kHexComplete = "Converting complete.";
inline constexpr const char* kHexEmptyFile = "Hex file is empty...";
inline constexpr const char* kHexNoEndRecord = "Hex file ends without its end of file record...";

// Log and status texts of the Motorola S-record converter.
inline constexpr const char* kSrecOpenErrorLog = "I/O Error open input file.";
inline constexpr const char* kSrecOpenErrorStatus = "I/O Error open input file...";
inline constexpr const char* kSrecConvertingLog = "Converting Motorola Hex File to BIN";
inline constexpr const char* kSrecNotMotorola = "This is not a Motorola Hex file...";
inline constexpr const char* kSrecUnknownType = "Unknown structure...";
inline constexpr const char* kSrecCancel = "Cancel Converting Motorola Hex File";
inline constexpr const char* kSrecComplete = "Converting complete";
inline constexpr const char* kSrecEmptyFile = "Motorola Hex file is empty...";
// "S" + type digit + kSrecChecksumSuffix
inline constexpr const char* kSrecChecksumSuffix = " CheckSum Error";

// The outcome of one conversion. Data above the conversion's `limit` (but
// inside the image) is stored like any other; the caller decides whether a
// file may hold such data.
struct [[nodiscard]] HexConversion {
    bool ok = false; // the whole file was converted
    // The lowest image address above `limit` at which a byte was stored.
    std::optional<uint32_t> firstBeyondLimit;
    explicit operator bool() const { return ok; }
};

// Converts an Intel HEX file (record types 00 to 05; hex digits of either
// case; records ended by CR LF, LF or CR, one stray character or one empty
// line between records passed over). `limit` is the highest address the
// pre-fill covers. Type 04 keeps only the low 24 bits of the linear address
// for STR711, LPC2387, STM32 and LPC1768. Sets the work's lastAddress to
// the highest address it stored a byte at (0 when none). True only when the
// file was converted up to its end of file record; an empty file, a file
// without the end record, a record cut short or holding non-hex digits, a
// bad checksum, an unknown type or a byte outside the image fail with a log
// line. A relative name is taken from the current folder.
HexConversion ConvertIntelHexToBin(Program& program, ImageWork& work, const std::string& fileName, uint32_t limit);
// The same on the file's bytes (the file has been read).
HexConversion ConvertIntelHexData(Program& program, ImageWork& work, std::string_view data, uint32_t limit);

// Converts a Motorola S-record file (S0 to S3, S5, S7 to S9; records
// separated by two characters, CR LF). A byte at device address A goes to
// image address A - startAddress. S7 to S9 do not end the conversion; the
// end of the file does. Does not change the work's lastAddress. True when
// the whole file was read without error; an empty file, a record cut short
// or holding non-hex digits, a bad checksum, an unknown type or a byte
// outside the image fail with a log line. `firstBeyondLimit` is an image
// address too (the device address less `startAddress`).
HexConversion ConvertMotorolaHexToBin(Program& program, ImageWork& work, const std::string& fileName, uint32_t limit,
                                      uint32_t startAddress);
HexConversion ConvertMotorolaHexData(Program& program, ImageWork& work, std::string_view data, uint32_t limit,
                                     uint32_t startAddress);

} // namespace nv
