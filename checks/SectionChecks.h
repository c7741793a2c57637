// Section checks of the update description: for every device, the check of
// its section (prefix + the device's sectionSuffix) against the device as it
// was identified. Each check loads the update data file itself, copies CPU,
// SA, EA and the target version into the device's updateRecord and
// targetSV, tests the addresses against its addressLimits, logs one
// line per problem and a closing failure line, and clears UpdateParamsOk on
// a failure (the voice memory, LF and DF checks not while the CP's target
// version reads "0500" in characters 3 to 6). Main thread only.
#pragma once

#include "Program.h"

#include <string>

namespace nv {

bool CheckCPUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckPSTNUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckGSMUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckHAUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckKB1UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckKB2UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckKB3UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckKB4UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckVoiceUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckVoiceModuleUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckRFUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckZE1UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckZE2UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckZE3UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckZE4UpdateParams(Program& p, const std::string& dataFilePath);
bool CheckTUIUpdateParams(Program& p, const std::string& dataFilePath);
bool CheckComModUpdateParams(Program& p, const std::string& dataFilePath);
// One routine for the language file (lf = true, device 17) and the defaults
// file (lf = false, device 18).
bool CheckLFDFUpdateParams(Program& p, const std::string& dataFilePath, bool lf);

// The section check of device `device` (0 CP ... 18 DF); LF and DF go
// through CheckLFDFUpdateParams. False for an index outside 0 to 18.
bool CheckDeviceSectionParams(Program& p, int device, const std::string& dataFilePath);

} // namespace nv
