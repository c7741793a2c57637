// The last look at a selected device before it is erased: processor,
// address range and firmware file of its update record, and the block and
// packet size of its transfer.
#pragma once

#include "Program.h"

#include <string>

namespace nv {

// True when the device's parameters are fit for programming. A device whose
// version is already the target passes at once, silently. Otherwise every
// problem gets its own log line; CheckedStartAddress and CheckedEndAddress
// receive the addresses read, BlockSize and PacketSize the sizes of the
// processor. The firmware file is looked up in the update data file's
// folder; a missing file is logged but does not fail the check.
bool CheckDeviceUpdateParams(Program& p, int device, const std::string& sectionSuffix, const std::string& cpu,
                             const std::string& file, const std::string& sa, const std::string& ea);

} // namespace nv
