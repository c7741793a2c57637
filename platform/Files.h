// File helpers shared by every part of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

// The largest outside file read, by kind; a larger one is refused whole.
// An update data file (plain or DAT) of tens of thousands of sections.
inline constexpr size_t kMaxUpdateDataFileBytes = size_t(16) << 20;
// A firmware file: an 8 MiB image as Intel HEX or S-records is about 23 MiB.
inline constexpr size_t kMaxFirmwareFileBytes = size_t(32) << 20;
// A compile sheet (CSV or XLS): a few dozen rows.
inline constexpr size_t kMaxSheetFileBytes = size_t(4) << 20;
// A log file shown in the log viewer.
inline constexpr size_t kMaxLogFileBytes = size_t(32) << 20;
// A CP defaults file (.srp): a header and at most 4 KiB of parameters.
inline constexpr size_t kMaxDefaultsFileBytes = size_t(1) << 20;
// Settings, session, plan and description INI files.
inline constexpr size_t kMaxIniFileBytes = size_t(4) << 20;

// Opens an outside file for reading: only a regular file of at most
// `maxBytes` is opened, and the check cannot block (a FIFO or a device is
// refused, not waited on). Returns the descriptor, or -1 with the reason in
// `error` ("<path>: not a regular file", "<path>: N bytes, more than the M
// bytes such a file may have"). `size` gets the file's size.
int OpenInputFile(const std::string& path, size_t maxBytes, std::string* error = nullptr, size_t* size = nullptr);

// The same check by path alone, for files a library opens itself: empty
// when the file may be opened, else the reason.
std::string CheckInputFile(const std::string& path, size_t maxBytes);

// Replaces `path` with `data` so that a power cut leaves either the old or
// the new file, never a torn one: write a temporary beside it, flush it to
// the disk, rename it over the old file, flush the folder.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);

// Whole file as bytes; nullopt when it cannot be read or is refused by
// OpenInputFile (the reason in `error`).
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes, std::string* error = nullptr);


bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool DeleteFileIfExists(const std::string& path);

// `dir` + "/" + `name` (no doubled separator).
std::string JoinPath(const std::string& dir, const std::string& name);

// A file name with no folder part: not empty, no '/' or '\\', not "." or
// "..", no NUL. Names that come from outside files must pass this before
// they are opened beside another file.
bool IsPlainFileName(std::string_view name);

// The folder part of a path ("" when there is none).
std::string DirName(const std::string& path);

} // namespace nv
