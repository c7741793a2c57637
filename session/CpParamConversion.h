// Carrying the CP's parameter memory across a CP firmware update: before
// the CP is erased, the memory is read and converted from the layout of the
// CP's current version to that of its target version through the
// conversion library (Program::tamrel, never around it). The programming
// loop writes the converted image back (DownloadCPParameters) after the CP
// was programmed, and only when UpdateCPParameters returned true. Main
// thread only.
#pragma once

#include "Program.h"

#include <string>
#include <string_view>

namespace nv {

// The first version of panel main type 2: a conversion from main type 1 to
// main type 2 passes through it in two steps.
inline constexpr const char* kBridgeVersion = "S20104";
inline constexpr const char* kConvInfo = "ConvInfo";
inline constexpr const char* kConvInfoKes = "ConvInfoKes";

// Log lines.
inline constexpr const char* kLogCheckCpParamUpdate = "Check for CP-Param update from version: ";
inline constexpr const char* kLogConvertingDirectory = "Converting directory:";
inline constexpr const char* kLogTamrelCheckPass = "Tamrel_Check Pass:";
inline constexpr const char* kLogSourVer = "  Sour.Ver:";
inline constexpr const char* kLogDestVer = " Dest.Ver:";
inline constexpr const char* kLogMaxKnownVersion = "Max Known Version: S";
inline constexpr const char* kLogPossibleCpParamVersion = "Possible CP-Param version for update: ";
inline constexpr const char* kLogIdenticalCpParams = "Identical CP-Parameters versions!";
inline constexpr const char* kLogCpParamsSuspended = "CP parameters update suspended";
inline constexpr const char* kLogCpParamsReadFailed = "CP Default parameters upload failed!!!";
inline constexpr const char* kLogConvertingCp = "Converting CP parameters Sour.Ver:";
inline constexpr const char* kLogConvertingCpFailed = "Converting CP failed!.";
inline constexpr const char* kLogConvertingCpComplete = "Converting CP Parameters complete!";

// Reads and converts the parameter memory (one pass, or two through the
// bridge version when the panel's main type changes from 1 to 2). True when
// CpParamImage holds a converted image that must be written back after the
// CP was programmed; false when the parameters are to be left alone (every
// reason is logged). Sets CpParamsConverted to the result and
// cpParams.conversion to the versions of the last pass (what the write-back
// asks the library's notes on). A second pass that fails leaves the image
// converted only to the bridge version and returns false, so that image is
// never written.
bool UpdateCPParameters(Program& p);

// The text with every "." removed, then trimmed of blanks and control
// characters at both ends.
std::string StripDots(std::string_view text);

} // namespace nv
