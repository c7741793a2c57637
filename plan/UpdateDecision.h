// The per-device update decision of a fresh connect, and the CP conversion
// pre-check against the parameter-conversion library. Main thread only.
#pragma once

#include "CpFamily.h"
#include "Tamrel.h"

#include <cstdint>
#include <string>

namespace nv {

class Program;

inline constexpr const char* kLogCpMainTypeMismatch = "Current and Target CP Main type miss match";
inline constexpr const char* kLogTamrelResult = "Tamrel_Check Result:";
inline constexpr const char* kLogTamrelException = "Tamrel_Check Result: Exception!";
inline constexpr const char* kLogTamrelUnusable = "Tamrel_Check Result: unusable answer: ";

// Runs the section check of device `index` (0 to 18) and, for the CP of a
// panel reached through its communication module, the main-type check and
// the conversion pre-check; then enables and ticks the row when the device
// passed (disables and unticks it otherwise), shows both versions and
// writes the device's plan section. Returns whether the device is offered.
// `cpConversion`, when given, receives the versions the CP's conversion
// pre-check handed the library and what it answered in them (left alone
// when the pre-check did not run).
bool CheckDeviceForUpdate(Program& p, int index, TamrelVersions* cpConversion = nullptr);

// Asks the conversion library whether it converts `versions.source` to
// `versions.target` with the information of `folder`; on success
// `versions.target` holds the version the library will convert to and
// `maxKnown` the highest source version it knows. A throw, an unusable answer
// or a non-zero result is logged ("Tamrel_Check Result:...") and answers
// false, leaving `versions` as it was.
bool TamrelCheckPasses(Program& p, TamrelVersions& versions, const std::string& folder, int32_t& maxKnown);

} // namespace nv
