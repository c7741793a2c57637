// The checks of the selection before any device enters bootload mode: the
// firmware file of every ticked device, then every ticked device's update
// record. Main thread only.
#pragma once

#include <string>

namespace nv {

class Program;

inline constexpr const char* kLogCheckingHexFiles = "Checking HEX files presence.";
inline constexpr const char* kLogHexFilesMissing = "Hex files missing";
inline constexpr const char* kLogMissingHexFile = "Missing file:";
inline constexpr const char* kLogRefusedFileName = "Firmware file name with a folder part refused:";
inline constexpr const char* kMsgFilesNotFound = "The following file(s) has not been found in the ";
inline constexpr const char* kMsgUpdateAborted = "The update has been aborted!";
inline constexpr const char* kMsgWrongParamsLevel1 =
    "Wrong update parameters for selected devices!. See LOG data for details.";
inline constexpr const char* kMsgWrongParams = "Wrong update parameters for selected devices!.";
inline constexpr const char* kLogWrongParams = "Wrong update parameters for selected devices!";

// Reads each ticked device's firmware file name (key "File" of its section
// in the update description at `dataFilePath`) into its update record and
// checks that the file is in DataFileDir. Names with a folder part are
// refused. Devices without their file are unticked and their rows disabled;
// one message box lists the missing files. True when nothing is missing.
bool CheckHexFilesPresence(Program& p, const std::string& dataFilePath);

// Checks every ticked device's update record once more (the voice memory
// against the whole 8 MiB range). One message box reports a failure.
bool CheckUpdateParameters(Program& p);

} // namespace nv
