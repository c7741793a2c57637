// The update data file check that every section check starts with, and the
// comparison of a device's current software version with its target.
#pragma once

#include "Ini.h"
#include "Program.h"

#include <string>

namespace nv {

inline constexpr const char* UpdateFileVersionLog = "Update file version: ";
inline constexpr const char* WrongAbbreviationLog = "Wrong abreviation! Current:[";
inline constexpr const char* WrongLanguagesLog = "Wrong languages! Current:[";
inline constexpr const char* WrongDefaultsLog = "Wrong defaults! Current:[";
inline constexpr const char* TargetPartLog = "] - Target:[";
inline constexpr const char* IdenticalVersionLog = "Identical software version, modification and build.";

// Loads the update data file at `path` into `ini`. A plain description (one
// with the section "Update version") passes as it is. Otherwise the file is
// read as the DAT form: the main window's INI memo receives the decoded
// text without its checksum line, `ini` receives the same lines (also when
// the checksum does not match), and the result tells whether the checksum
// matched; then "Update file version: " + the version is logged when the
// description has one. Any failure to read or decode gives false, silently.
bool VerifyUpdateDataFile(Program& p, const std::string& path, MemIniFile& ini);

// Compares the current version `current` with the target `target` of device
// `device`: clears its `hidden` and `identical`, logs the first
// difference of abbreviation, languages or defaults, and when version,
// modification and build are equal logs so and marks the device identical
// (not at access level 1). An empty version never counts as identical.
void CompareSoftwareVersions(Program& p, const std::string& current, const std::string& target, int device);

} // namespace nv
