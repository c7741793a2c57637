// The services tables through which a library reaches one on its own floor
// or above it: the program fills them in at start (tests with their own), so
// no library links a library above it. The panel bus's table (BusServices)
// is in BusLink.h beside the frame layer's state.
#pragma once

#include <functional>
#include <string>

namespace nv {

class Program;
class MemIniFile;

// The update description checks as the update plan reaches them
// (InstallCheckServices of checks/ fills them in).
struct DescriptionChecks {
    std::function<bool(Program&, int index, const std::string& dataFilePath)> sectionCheck;
    std::function<bool(Program&, const std::string& dataFilePath, MemIniFile& ini)> verifyDataFile;
    std::function<bool(Program&, int index, const std::string& suffix, const std::string& cpu,
                       const std::string& file, const std::string& sa, const std::string& ea)>
        checkRecord;
};

// The version rules of the update plan as the device identity readers reach
// them (InstallPlanServices of plan/ fills them in).
struct PlanServices {
    // The CP's version rules after its identity was read: whether its
    // parameter memory may be written (the TUI row follows the rules too).
    // Unset, writing the CP's parameter memory is not allowed.
    std::function<bool(Program&)> checkCpVersions;
};

} // namespace nv
