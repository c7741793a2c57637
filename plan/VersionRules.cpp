/*
 * Applies fixed version rules to the CP and to the modules of the update plan. Each rule takes
 * characters 3 to 8 of a version string through VersionDigits and compares them, read as a decimal
 * number, against bounds from the tables here. CheckCpVersions chooses the CP defaults bounds by
 * CP family and, for the old family, may remove the TU interface row. CheckVersionsCompatibility
 * applies CheckModuleVersion to each enabled module whose hardware suffix matches a rule. Empty or
 * unparsable digits always count as a failed rule and are logged.
 */
#include "VersionRules.h"

#include "HiddenUpdate.h"
#include "Neighbours.h"
#include "PlanText.h"
#include "Program.h"

#include <array>

namespace nv {

namespace {

// Device name used in the CP log lines.
constexpr const char* kCpName = "Control Panel";

// CP defaults upload bounds: allowed from, not allowed to, not allowed from.
struct DefaultsBounds {
    const char* allowedFrom;
    const char* notAllowedTo;
    const char* notAllowedFrom;
};
// Only allowedFrom decides; "040134" is read as 40134. The other two bounds are only logged.
constexpr DefaultsBounds kNewFamilyDefaults{"040134", "040133", "040000"};
constexpr DefaultsBounds kOldFamilyDefaults{"010105", "010104", "010000"};

// TU interface support of the old CP family.
constexpr int64_t kTuiSupportedFrom = 10300;
// Compared as text against the six digits, so entries must be exactly six characters.
constexpr std::array<const char*, 3> kTuiUnsupportedVersions{"010301", "010302", "010303"};
// For example, digits "020050" (20050) fall in the gap and are refused, while "020101" is outside
// it and supported.
constexpr int64_t kTuiGapFrom = 20000;  // unsupported from here ...
constexpr int64_t kTuiGapUntil = 20101; // ... to below here

// Boot-loader generations of the modules.
struct ModuleRule {
    // Device slot the rule applies to.
    int device;
    const char* suffix; // nullptr: every hardware version
    const char* oldFrom;
    const char* oldTo;
    const char* newFrom;
    const char* newTo;
};
// Each keypad has one row per hardware suffix, and only the row matching its sectionSuffix
// applies; a null suffix applies to any. Only newFrom decides the result.
constexpr std::array<ModuleRule, 11> kModuleRules{{
    {kPSTN, "001", "010000", "010006", "010007", "010007"},
    {kGSM, nullptr, "010000", "010007", "010008", "010011"},
    {kHA, nullptr, "010000", "010001", "010002", "010003"},
    {kKB1, "002", "010000", "010002", "010003", "010003"},
    {kKB1, "003", "010000", "010004", "010005", "010005"},
    {kKB2, "002", "010000", "010002", "010003", "010003"},
    {kKB2, "003", "010000", "010004", "010005", "010005"},
    {kKB3, "002", "010000", "010002", "010003", "010003"},
    {kKB3, "003", "010000", "010004", "010005", "010005"},
    {kKB4, "002", "010000", "010002", "010003", "010003"},
    {kKB4, "003", "010000", "010004", "010005", "010005"},
}};

// Level-1 wording that points the user to the log.
constexpr const char* kMsgIncompatibleLevel1 =
    "Uncompatible versions found for selected devices! See LOG data for details.";
constexpr const char* kMsgIncompatible = "Uncompatible versions found for selected devices! Update canceled.";
constexpr const char* kLogIncompatible = "Uncompatible versions found! Update canceled.";

// Version, modification and build: characters 3 to 8.
std::string VersionDigits(const std::string& version) { return plan::Chars(version, 3, 6); }

} // namespace

// Logs the version and all three bounds, then compares only against allowedFrom. For example,
// digits "040134" against "040134" pass, and "040133" fails. Empty digits or a parse failure give
// false.
bool CheckCpDefaultsAllowed(Program& p, const std::string& name, const std::string& version,
                            const std::string& allowedFrom, const std::string& notAllowedTo,
                            const std::string& notAllowedFrom)
{
    const std::string digits = VersionDigits(version);
    p.AddLog("  ");
    p.AddLog(name + " Curr.Firmware:" + version);
    p.AddLog("CP Defaults Upload not allowed  from " + notAllowedFrom + " to " + notAllowedTo);
    p.AddLog("CP Defaults Upload allowed from " + allowedFrom);
    if (digits.empty()) {
        p.AddLog("Empty versions string for:" + name + " Curr.Firmware:" + version);
        return false;
    }
    const auto n = plan::ParseDecimal(digits);
    const auto bound = plan::ParseDecimal(allowedFrom);
    if (!n || !bound) {
        p.AddLog("Exception: Wrong versions for:" + name);
        return false;
    }
    return *n >= *bound;
}

// The version is unsupported below 10300, for the three listed versions, and in the range 20000 to
// 20100. For example, "010299" fails, "010304" passes, and "010302" fails as a listed version.
bool CheckTuiSupported(Program& p, const std::string& name, const std::string& version)
{
    const std::string digits = VersionDigits(version);
    p.AddLog("  ");
    p.AddLog(name + " Curr. Firmware:" + version);
    if (digits.empty()) {
        p.AddLog("Empty versions string for:" + name + " Curr.Firmware:" + version);
        return false;
    }
    const auto n = plan::ParseDecimal(digits);
    if (!n) {
        p.AddLog("Wrong vers. for:" + name + " Curr.Firmware:" + version);
        return false;
    }
    if (*n < kTuiSupportedFrom)
        return false;
    for (const char* v : kTuiUnsupportedVersions)
        if (digits == v)
            return false;
    return !(*n >= kTuiGapFrom && *n < kTuiGapUntil);
}

// The result reflects only the defaults rule; the TU interface outcome changes the panel and view,
// not the return value.
bool CheckCpVersions(Program& p)
{
    p.AddLog("Checking CP versions compatibility.");
    bool result = true;
    const std::string& version = p.panel.devices[kCP].updateRecord.SV;
    const DefaultsBounds& b = p.panel.NewCpFamily ? kNewFamilyDefaults : kOldFamilyDefaults;
    if (!CheckCpDefaultsAllowed(p, kCpName, version, b.allowedFrom, b.notAllowedTo, b.notAllowedFrom)) {
        result = false;
        p.AddLog("BL old version! CP Defaults upload not allowed.");
    }
    if (!p.panel.NewCpFamily && !CheckTuiSupported(p, kCpName, version)) {
        // Clearing `present`, emptying the name and disabling the row take the TU interface out of
        // the update.
        p.panel.devices[kTUI].present = false;
        p.view.SetEditText(kTUI, RowEdit::Name, "");
        plan::SetDeviceRow(p, kTUI, false);
    }
    return result;
}

// Logs all bounds and then decides on newFrom alone. With GSM's newFrom "010008", current 10007
// and target 10011 lie on different sides and fail; 10009 and 10011 pass.
bool CheckModuleVersion(Program& p, const std::string& name, const std::string& current,
                        const std::string& target, const std::string& oldFrom, const std::string& oldTo,
                        const std::string& newFrom, const std::string& newTo)
{
    const std::string cur = VersionDigits(current);
    const std::string tgt = VersionDigits(target);
    p.AddLog("  ");
    p.AddLog(name + " Curr.Firmware:" + current);
    p.AddLog(name + " Target  Firmware:" + target);
    p.AddLog(name + " Old BL vers. from " + oldFrom + " to " + oldTo);
    p.AddLog(name + " New BL vers. from " + newFrom + " to " + newTo);
    bool result = false;
    if (cur.empty() || tgt.empty()) {
        p.AddLog("Wrong versions for module:" + name);
    } else {
        const auto c = plan::ParseDecimal(cur);
        const auto t = plan::ParseDecimal(tgt);
        const auto bound = plan::ParseDecimal(newFrom);
        if (!c || !t || !bound)
            p.AddLog("Exception: Wrong versions definition for module:" + name);
        else
            result = (*c < *bound) == (*t < *bound);
    }
    if (!result)
        p.AddLog("Uncompatible " + name + " version !!!");
    return result;
}

bool CheckVersionsCompatibility(Program& p)
{
    p.AddLog("  ");
    p.AddLog("Checking versions compatibility.");
    bool result = true;
    p.view.SetStatusText(1, " ");
    // The status text appears only when session activity is shown.
    if (ShowSessionActivity(p))
        p.view.SetStatusText(1, "Checking versions compatibility...");

    auto apply = [&](const ModuleRule& r) {
        // The row must be enabled; whether it is ticked is not checked.
        if (!p.view.Row(r.device).boxEnabled)
            return;
        // A keypad whose suffix matches neither "002" nor "003" gets no rule and passes.
        if (r.suffix && p.panel.devices[size_t(r.device)].sectionSuffix != r.suffix)
            return;
        if (!CheckModuleVersion(p, DeviceName(r.device), p.panel.devices[size_t(r.device)].updateRecord.SV,
                                p.panel.devices[size_t(r.device)].targetSV, r.oldFrom, r.oldTo, r.newFrom, r.newTo))
            result = false;
    };
    // There is no early exit, so every applicable module is logged.
    for (const auto& r : kModuleRules)
        apply(r);

    p.view.SetStatusText(0, "");
    if (!result) {
        p.Message(p.settings.AccessLevel == 1 ? kMsgIncompatibleLevel1 : kMsgIncompatible);
        p.AddLog(kLogIncompatible);
    }
    p.AddLog("  ");
    p.view.SetStatusText(1, " ");
    return result;
}

} // namespace nv
