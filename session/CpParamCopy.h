// The CP's parameter memory as first read in a bootload session, kept
// beside the session files: every later conversion of the session (second
// attempt, retry pass, resumed session) starts from this copy, never from a
// CP whose memory may already hold converted or half-written parameters.
// Main thread only.
#pragma once

#include "Program.h"
#include "SessionFiles.h"

#include <string>

namespace nv {

inline constexpr const char* kLogCpParamsFromCopy = "CP parameters taken from the copy of this session: ";
inline constexpr const char* kLogCpParamsNotSaved = "CP parameters could not be saved: ";
inline constexpr const char* kLogCpParamsCopyUnusable = "CP parameters copy unusable (wrong size): ";

std::string CpParamsCopyPath(const Program& p);

// With `doRead`: fills CpParamImage from the saved copy when there is one;
// otherwise reads the CP's memory and saves it (one atomic write) before
// returning. False when the memory could not be read or saved, or the copy
// is unusable. Without `doRead`: CpParamImage stays as it is, true.
bool ReadCpParametersOnce(Program& p, bool doRead);

} // namespace nv
