// The 2W panel merge: the voice, language (LF) and defaults (DF) images that
// an update data file names are merged into one image and saved as raw
// bytes (N + ".bin") and as Intel HEX text (N). Main thread only.
//
// Merge sections of the update description: "CP001", "Voice003", "LF003",
// "DF003"; a boot INI FlashMemType puts its first character in place of the
// last character of the voice, LF and DF names. The CP section gives the
// panel's main type (characters 3 and 4 of "SV"), which the LF section's
// version must share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nv {

class Program;

inline constexpr const char* kMergeSectionCp = "CP001";
inline constexpr const char* kMergeSectionVoice = "Voice003";
inline constexpr const char* kMergeSectionLf = "LF003";
inline constexpr const char* kMergeSectionDf = "DF003";

// The save dialog of the merged file.
inline constexpr const char* kMergeSaveTitle = "Save 2W Panel Marged file as";
inline constexpr const char* kMergeSaveFileName = "*.HEX";
inline constexpr const char* kMergeSaveFilter = "HEX files (*.HEX)";
inline constexpr const char* kMergeSaveExt = "HEX";
inline constexpr const char* kMergeBinExt = ".bin";

// Message box of the Intel HEX writer (its caption is the file's name).
inline constexpr const char* kHexWriteOpenError = "I/O Error open output File...";

// Log lines and messages of a merge that stops.
inline constexpr const char* kMergeStopped = "2W Panel merge stopped: ";
// kMergeStopped + kMergeCannotConvert + path
inline constexpr const char* kMergeCannotConvert = "cannot convert ";
// kMergeStopped + file + kMergePlacedAt + start address + kMergePastImage
inline constexpr const char* kMergePlacedAt = " placed at 0x";
inline constexpr const char* kMergePastImage = " would reach past the 8 MB image. Nothing was written.";
// kMergeStopped + kMergeCannotWrite + path + ": " + reason
inline constexpr const char* kMergeCannotWrite = "cannot write ";
// kMergeStopped + kMergeNotChecked
inline constexpr const char* kMergeNotChecked = "the update data file has no checked merge sections.";
// kMergeSaved + N + ".bin, " + N
inline constexpr const char* kMergeSaved = "2W Panel merged files saved: ";

// The four merge section names (CP, voice, LF, DF) for a FlashMemType value.
std::array<std::string, 4> MergeSectionNames(const std::string& flashMemType);

// Checks the update data file DataFilePath for a merge: it decodes (plain,
// or DAT with a matching checksum), holds the four merge sections, the CP
// and LF sections have an "SV" of at least four characters with the same
// main type, the voice, LF and DF sections name a plain "File" that exists
// in DataFileDir, and the LF and DF sections have an "SA" of hex digits
// inside the 8 MB image. Keys that are missing answer no. Sets the merge
// values of the program (MergeVoiceFile, ..., MergeDfAddress) on yes and
// clears them on no. Never throws; shows no message.
bool CheckMergeSections(Program& program);

// "2WP Merge": converts the three files of the last CheckMergeSections,
// places the LF and DF images at their start addresses over the voice
// image, asks for the name N and writes N + ".bin" (bytes 0 to the highest
// merged address) and then N as Intel HEX. Each file is replaced in one
// step; the HEX file is written only after the .bin file was. Every failure
// is logged and shown. The processor, image kind, hidden flag, image
// pointer and last image address of the program are restored on every path.
void P2WMergeClick(Program& program);

// Intel HEX text of the first `length` bytes of `image` (`imageSize` bytes
// long): a data record for each 16-byte row from address 0 whose bytes below
// `length` are not all 0xFF (the last row's bytes past `length` come from
// the image too, 0xFF past its end), an
// extended linear address record (type 04) before the first row of each
// new 64 KiB segment (none for the first), the end record ":00000001FF";
// upper-case hex, CR LF after every record.
std::string IntelHexText(const uint8_t* image, size_t imageSize, uint32_t length);

// WriteIntelHex(name, length): the first `length` bytes of the program's
// image memory (image.buffer) as Intel HEX text into the file `name`,
// replaced in one step. On failure "I/O Error open output File..." is shown
// with the file name as caption, the reason is logged, and the result is
// false.
bool WriteIntelHex(Program& program, const std::string& name, uint32_t length);

} // namespace nv
