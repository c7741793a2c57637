// What the update plan uses of its neighbours: the device rows of the
// session, the version display form, and the update description checks.
#pragma once

#include "Ini.h"
#include "Program.h"

#include <functional>
#include <string>

namespace nv::plan {

// The row operation of device `index` (SetRowCP ... SetRowLFDF).
void SetDeviceRow(Program& p, int index, bool enable);

// The display form of a version text for the row edits.
std::string VersionForDisplay(const std::string& text);

// The section check of device `index` on the update data file.
bool RunSectionCheck(Program& p, int index, const std::string& dataFilePath);

// Loads the update description of the file into `ini` (decoding it when it
// is stored encoded); false when the file is not sound.
bool VerifyDataFile(Program& p, const std::string& dataFilePath, MemIniFile& ini);

// The check before programming of one device's update record.
bool CheckRecordBeforeProgramming(Program& p, int index, const std::string& suffix, const std::string& cpu,
                                  const std::string& file, const std::string& sa, const std::string& ea);

} // namespace nv::plan
