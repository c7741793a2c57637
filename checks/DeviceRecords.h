// The per-device update records: the reset at the start of every connect and
// the display of the current and target versions in the device rows.
#pragma once

#include "Program.h"

namespace nv {

// Empties CPU, File, SV, SA and EA of all 19 update records and every
// device's mode text. Section suffixes and target versions are left alone.
void ClearDeviceUpdateRecords(Program& p);

// Writes the display form of every device's target version and of its
// record's current version into the row's two version edits.
void ShowDeviceVersions(Program& p);

} // namespace nv
