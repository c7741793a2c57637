// Hands the checks to the parts that call them through service entries:
// the bus's device list (turning a list into device presence, blanking the
// ID texts before a fetch) and the update plan (section checks, the data
// file check and the check before programming).
#pragma once

#include "Program.h"

namespace nv {

// Idempotent; the program calls it once at start-up.
void InstallCheckServices(Program& p);

} // namespace nv
