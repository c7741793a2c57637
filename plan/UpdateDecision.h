// The per-device update decision of a fresh connect, and the CP conversion
// pre-check against the parameter-conversion library. Main thread only.
#pragma once

#include "CpFamily.h"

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
bool CheckDeviceForUpdate(Program& p, int index);

// Asks the conversion library whether it converts ConvSourceVersion to
// ConvTargetVersion with the information of `folder`; `maxKnown` receives
// the highest source version it knows. A throw, an unusable answer or a
// non-zero result is logged ("Tamrel_Check Result:...") and answers false.
bool TamrelCheckPasses(Program& p, const std::string& folder, int32_t& maxKnown);

} // namespace nv
