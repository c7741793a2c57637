// The update plan file DevParam.INI: one section per device key with the
// values an interrupted bootload session needs to resume without asking the
// devices again (section suffix, processor, current and target version,
// address range, firmware file; a keypad's bus address; the CP's defaults
// file). Main thread only.
#pragma once

#include <string>

namespace nv {

class Program;

inline constexpr const char* kMsgPlanFileMissing = "File not exists:";
inline constexpr const char* kMsgPlanFileUnreadable = "File cannot be read:";
inline constexpr const char* kMsgPlanBadDeviceId = "Wrong DeviceID value in section:[";

// Writes the section of device `index` (0 to 18) into the file at `path`,
// replacing the section's values and keeping every other section. The file
// is rewritten in one power-cut safe step. An index outside 0 to 18 writes
// nothing. False (with a log line) when the file could not be written.
bool SaveDeviceParams(Program& p, int index, const std::string& path);

// Reads every device section of the file back into the program state and
// the device rows. False, after a message box, when the file is missing or
// unreadable or when a keypad's DeviceID is not a hexadecimal number; then
// nothing at all has been changed.
bool LoadDeviceParams(Program& p, const std::string& path);

} // namespace nv
