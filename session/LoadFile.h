// Load File: choosing the update data file, remembering it in the boot INI,
// and loading an update data file (plain INI or DAT form) into a memo.
// Main thread only.
#pragma once

#include "DatCodec.h"
#include "Program.h"

#include <string>

namespace nv {

inline constexpr const char* kBootSecUpdate = "Update";
inline constexpr const char* kBootKeyDataFile = "Data File";
inline constexpr const char* kKeyVersion = "Version";
inline constexpr const char* kLogUpdateFileVersion = "Update file version: ";
inline constexpr const char* kUnknownVersion = "Unknown";
inline constexpr const char* kLoadDialogTitle = "Load";
inline constexpr const char* kLoadDialogFileName = "*.dat";
inline constexpr const char* kLoadDialogFilter = "All files (*.*)";
inline constexpr const char* kLogCantWriteBootIni = "Can't write boot INI ";
inline constexpr const char* kLogCantReadDataFile = "Can't read update data file: ";
inline constexpr const char* kLogNoChecksumLine = "No valid checksum line in update data file: ";

// The "Load File" action: the open dialog, then, for an existing file, the
// new DataFilePath and DataFileDir in the boot INI, Connect enabled when the
// boot INI reads back, 2WP Merge by the merge check, Update disabled until
// the next Connect. A cancelled dialog or a missing file changes nothing.
void AcLoadFileExecute(Program& p);

// Boot INI [Update] "Data File" := DataFilePath.
bool SaveDataFilePath(Program& p);
// DataFileDir := the folder of DataFilePath with its trailing separator;
// unchanged when the path is empty or names no file.
void SetDataFileDir(Program& p);
// DataFilePath := boot INI [Update] "Data File" (the current value when the
// key is missing), then SetDataFileDir; true. No boot INI: DataFilePath
// becomes empty, false.
bool LoadDataFilePath(Program& p);

// Loads `path` into `memo` (the description, one INI line per line) and
// sets `kind`. True when the file was loaded and, for the DAT form, its
// checksum matched. A missing file: false, `memo` and `kind` untouched. A
// DAT file that does not decode: false, kind -1, `memo` the raw text. A DAT
// file whose checksum line is wrong, missing or no hex number: false, kind 1,
// `memo` the decoded description. Logs "Update file version: " + version
// for an accepted file that names one; shows no message.
bool LoadUpdateDataFile(Program& p, const std::string& path, std::string& memo, int& kind);

// LoadUpdateDataFile into the main window's MemoIni and DataFileKind.
bool LoadUpdateDataFileToMemoIni(Program& p, const std::string& path);

} // namespace nv
