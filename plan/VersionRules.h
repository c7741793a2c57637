// Version compatibility rules: boot-loader generations of the modules, the
// CP's permission to receive a defaults parameter set, and the old CP
// family's support of the TU interface. Each rule logs the versions it looks
// at and the bounds it applies, one line per fact. Main thread only.
#pragma once

#include <string>

namespace nv {

class Program;

// CP rules on the CP's current version (its updateRecord.SV): true
// when a CP defaults upload (or a converted parameter write) is allowed.
// For the old CP family (NewCpFamily clear) a CP that cannot serve the TU
// interface also drops the TU interface: its `present` cleared, its
// name edit emptied and its row disabled; that does not change the result.
bool CheckCpVersions(Program& program);

// Defaults upload rule: allowed when characters 3 to 8 of `version`, read
// as a decimal number, are at least `allowedFrom`. The two other bounds are
// only logged.
bool CheckCpDefaultsAllowed(Program& program, const std::string& name, const std::string& version,
                            const std::string& allowedFrom, const std::string& notAllowedTo,
                            const std::string& notAllowedFrom);

// TU interface support of an old-family CP version.
bool CheckTuiSupported(Program& program, const std::string& name, const std::string& version);

// Boot-loader rule of PSTN, GSM, HA and the keypads (those whose rows are
// enabled); shows a message box and logs when a module would change its
// boot-loader generation. True when every checked module keeps it.
bool CheckVersionsCompatibility(Program& program);

// One module: true when the current and the target version lie on the same
// side of `newFrom` (characters 3 to 8, decimal). The other bounds are only
// logged.
bool CheckModuleVersion(Program& program, const std::string& name, const std::string& current,
                        const std::string& target, const std::string& oldFrom, const std::string& oldTo,
                        const std::string& newFrom, const std::string& newTo);

} // namespace nv
