// CP defaults files (.srp, the panel's parameter export format) and their
// writing into the CP: during the update run in place of converted
// parameters (DownloadCPDefaults), or at the end of a session that did not
// write them (UploadCPDefaultsAfterUpdate).
//
// File format (numbers are signed 32-bit little-endian):
//   new layout: -N, type code, N lengths, header (6 + sum of the lengths
//               bytes, scrambled), data block;
//   old layout: L1 ... L5, header (every byte lowered by a fixed offset),
//               type code, data block.
// Only the data block is used: it is the parameter memory image.
//
// The header scrambler's key table and offsets are part of the export
// format; they come from the installation's settings (NorvaneKQInstall.INI,
// section [Parameter export], see the README), not from the program.
//
// The defaults file is a plain file name (from the update description or
// the compile window) and is always looked up in the program's folder. Main
// thread only.
#pragma once

#include "ExportFile.h"
#include "Program.h"

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

// ---- messages and log lines
inline constexpr const char* kLogCpDefaultsFileNotExists = "File: ";
inline constexpr const char* kLogNotExists = " not exists.";
inline constexpr const char* kLogCpDefaultsParamsFile = "CP Defaults Parameters file:";
inline constexpr const char* kLogCpParamsLoadFailed = "CP Parameters upload failed!";
inline constexpr const char* kLogCpParamsDataLength = "CP Parameters data length: ";
inline constexpr const char* kLogBytes = " bytes.";
inline constexpr const char* kLogGetCpDefaultsName = "Get CP Defaults parameters file name";
inline constexpr const char* kLogCpDefaultsNameFound = "CP Defaults Parameters file: ";
inline constexpr const char* kLogWrongDefaultsName = "Wrong Defaults file name in section:[";
inline constexpr const char* kLogCpDefaultsFile = "CP Defaults file";
inline constexpr const char* kLogExists = " exists!";
inline constexpr const char* kMsgCpDefaultsNotFound = "CP Defaults parameters file has not been found!";
inline constexpr const char* kLogCheckCpDefaultsUpload = "Check for CP Defauls upload";
inline constexpr const char* kLogCpNotActiveAfterUpdate = "CP module is not active after update";
inline constexpr const char* kLogCpActiveAfterUpdate = "CP module is active after update";
inline constexpr const char* kLogBootloadModeSettingsError = "Bootload mode settings error.";
inline constexpr const char* kLogCpDefaultUploadComplete = "CP Default upload complete.";
inline constexpr const char* kLogCpDefaultUploadError = "CP Default upload error.";
inline constexpr const char* kLogDevicesNotInBootload =
    "Bootload settings error. There are devices not in Bootload mode.";
inline constexpr const char* kLogExportSettingsMissing = "Parameter export settings missing: ";

inline constexpr const char* kControlCheckBoxDef = "CheckBoxDef";

// ---- the defaults in the session

// Reads [Parameter export] of NorvaneKQInstall.INI in the program's folder.
std::optional<ExportHeaderKey> LoadExportHeaderKey(const Program& p, std::string* error = nullptr);

// The reader on an open stream (from its start); shows "Wrong File Format"
// when the file is not accepted.
bool ReadExportFile(Program& p, std::istream& stream, ExportTexts& texts, const ExportHeaderKey& key);


// Reads ExeDir/CpDefaultsFile into CpParamImage. A data block shorter than
// 4096 bytes fills the start of the image; the rest becomes 0xFF (the erased
// state of the memory), never what an earlier use left there. On failure
// CpParamImage is unchanged.
bool LoadCPDefaultsFile(Program& p);

// LoadCPDefaultsFile, then DownloadCPParameters. Returns whether the
// defaults were written into the CP (false when the load or the write failed).
bool DownloadCPDefaults(Program& p);

// CpDefaultsFile := the "Defaults" key of the CP's section of the update
// data file at `path`, when it names a plain file. True when one was found.
bool GetCPDefaultsFileName(Program& p, const std::string& path);

// The Update command's check: true when "Load defaults" is not asked for
// (CheckBoxDef disabled or unticked), or is and the file exists.
bool CheckCPDefaultsFile(Program& p);

// True when the end of the session still owes the CP its defaults: they
// are allowed, available and asked for, and were not written yet.
bool CpDefaultsUploadOwed(const Program& p);

// What the end-of-session upload did.
enum class DefaultsUpload {
    NotOwed,  // nothing to write (CpDefaultsUploadOwed false)
    Uploaded, // the defaults are in the CP
    Failed,   // owed but not written: the CP did not answer after the
              // update, or the bootload sequence or the write failed
};

// The end-of-session upload: when owed, records Mode "Bootload", puts the
// devices into bootload mode once more, writes the defaults, always sends
// exit-bootload after the enter-bootload broadcast and returns the bus to
// normal mode. Mode "Normal" is recorded only after a successful write; a
// failure leaves "Bootload", so that the next connect resumes the session.
// When Mode "Bootload" cannot be recorded nothing is sent (Failed).
DefaultsUpload UploadCPDefaultsAfterUpdate(Program& p);

} // namespace nv
