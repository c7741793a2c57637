/*
 * Validates one device's section of the update data file against the device as it was identified,
 * with one shared routine serving every device. Each public Check function picks its device's row
 * of kMembers. RunSectionCheck then loads and verifies the file and reads CPU, SV, SA, EA (and,
 * for the CP, its defaults file) from the section named prefix + sectionSuffix, logging one line
 * per problem. Results land in the device's updateRecord, addressLimits, targetSV and the window's
 * target edit, and CompareSoftwareVersions runs once the target version is read. A failure logs
 * the row's fail line and clears session.UpdateParamsOk, which a success never sets back.
 */
#include "SectionChecks.h"
#include "HexText.h"

#include "Files.h"
#include "Ini.h"
#include "Processors.h"
#include "UpdateDescription.h"
#include "VersionText.h"

#include <optional>

namespace nv {

namespace {

// ---------------------------------------------------------------- log texts
// Every problem line is head + prefix + suffix + "] in INI File:" + file + "!".
constexpr const char* kMissingSection = "Missing section:[";
// The "T" texts differ only in the capital of "Type"; the table below picks one form for each
// device.
constexpr const char* kMissingCpuType = "Missing CPU type in section:[";
constexpr const char* kMissingCpuTypeT = "Missing CPU Type in section:[";
constexpr const char* kMissingSv = "Missing SV in section:[";
constexpr const char* kMissingSvValue = "Missing SV value in section:[";
constexpr const char* kMissingTargetSv = "Missing target SV in section:[";
constexpr const char* kMissingSa = "Missing SA in section:[";
constexpr const char* kMissingSaValue = "Missing SA value in section:[";
constexpr const char* kWrongSa = "Wrong SA value in section:[";
constexpr const char* kMissingEa = "Missing EA in section:[";
constexpr const char* kMissingEaValue = "Missing EA value in section:[";
constexpr const char* kWrongEa = "Wrong EA value in section:[";
constexpr const char* kWrongCpuType = "Wrong CPU type in section:[";
constexpr const char* kWrongCpuTypeT = "Wrong CPU Type in section:[";
constexpr const char* kWrongCpId = "Wrong CP ID value in section:[";
constexpr const char* kMissingDefaults = "Missing Defaults file in section:[";
constexpr const char* kWrongDefaults = "Wrong Defaults file name in section:[";
constexpr const char* kDefaultsFileLog = "CP Defaults Parameters file: ";
constexpr const char* kInFile = "] in INI File:";
constexpr const char* kNotExists = " not exists.";
constexpr const char* kIniFile = "INI File:";

// Name of the window control whose enabled state follows CpDefaultsAvailable after each CP check
// that gets as far as the defaults step.
constexpr const char* kCheckBoxDef = "CheckBoxDef";
// Characters 3 to 6 of the CP's target version that spare a failed flash
// image check from cancelling the update.
constexpr const char* kCpTargetSparingFlash = "0500";

// How step 5 may choose the device's address limits from the processor.
enum class CpuRule { None, HA, VoiceModule, Flash };
// What step 9 tests.
enum class CpuTest {
    Reread,     // the section's CPU again, and a processor of the table
    None,       // no step 9 (HA)
    Length,     // a processor name of at least 5 characters
    TuiNames,   // PIC18LF2420 or PIC18F65J10
    CmExpected, // the processor the module's identity asks for
};

// One device's row: where its section is, what it logs, and which rule and test of RunSectionCheck
// apply to it.
struct Member {
    int device;
    // Start of the section name; the device's sectionSuffix is appended, which lets the four
    // keypads share "KB" and the four zone expanders share "HZE".
    const char* prefix;
    // Logged once the file has been verified, before the section is looked for.
    const char* checkLine;
    // Logged last whenever the check fails.
    const char* failLine;
    // This text and the three missing texts after it, plus wrongCpu, are the heads of problem
    // lines, each followed by the section name and the file name.
    const char* missingCpu;
    const char* missingSv;
    const char* missingSa;
    const char* missingEa;
    const char* wrongCpu;
    CpuRule rule;
    CpuTest test;
    bool eaGatesRest;  // without EA, steps 9 and 10 do not run
    bool sparedBy0500; // a failure keeps UpdateParamsOk while the CP target reads "0500"
};

// Fills the five texts from missingCpu to wrongCpu with the capital-T forms that most devices
// share.
#define COMMON_T kMissingCpuTypeT, kMissingSv, kMissingSa, kMissingEa, kWrongCpuTypeT

// Rows are looked up by device number (kMembers[kCP] and so on, and by plain index in
// CheckDeviceSectionParams), so each row must sit at the index named by its own device field.
const Member kMembers[kDeviceSlots] = {
    {kCP, "CP", "Check Control Panel", "Wrong CP update parameters.", kMissingCpuType, kMissingSvValue,
     kMissingSaValue, kMissingEaValue, kWrongCpuTypeT, CpuRule::None, CpuTest::Reread, false, false},
    {kPSTN, "PSTN", "Check PSTN", "Wrong PSTN update parameters.", kMissingCpuType, kMissingSv, kMissingSa,
     kMissingEa, kWrongCpuType, CpuRule::None, CpuTest::Reread, false, false},
    {kGSM, "GSM", "Check GSM", "Wrong GSM update parameters.", COMMON_T, CpuRule::None, CpuTest::Reread, true, false},
    {kHA, "HA", "Check HA", "Wrong HA update parameters.", COMMON_T, CpuRule::HA, CpuTest::None, true, false},
    {kKB1, "KB", "Check KB1", "Wrong KB1 update parameters.", kMissingCpuTypeT, kMissingTargetSv, kMissingSa,
     kMissingEa, kWrongCpuTypeT, CpuRule::None, CpuTest::Reread, false, false},
    {kKB2, "KB", "Check KB2", "Wrong KB2 update parameters.", COMMON_T, CpuRule::None, CpuTest::Reread, false, false},
    {kKB3, "KB", "Check KB3", "Wrong KB3 update parameters.", COMMON_T, CpuRule::None, CpuTest::Reread, false, false},
    {kKB4, "KB", "Check KB4", "Wrong KB4 update parameters.", COMMON_T, CpuRule::None, CpuTest::Reread, false, false},
    {kVoice, "Voice", "Check Voice Memory", "Wrong Voice Memory update parameters.", COMMON_T, CpuRule::Flash,
     CpuTest::Length, false, true},
    {kVoiceModule, "VM", "Check Voice Module", "Wrong Voice Module update parameters.", COMMON_T,
     CpuRule::VoiceModule, CpuTest::Length, false, false},
    {kRF, "RFT", "Check RF Transceiver", "Wrong RF Transceiver update parameters.", COMMON_T, CpuRule::None,
     CpuTest::Reread, false, false},
    {kZE1, "HZE", "Check Zone Expander-1", "Wrong Zone Expander-1 update parameters.", COMMON_T, CpuRule::None,
     CpuTest::Reread, false, false},
    {kZE2, "HZE", "Check Zone Expander-2", "Wrong Zone Expander-2 update parameters.", COMMON_T, CpuRule::None,
     CpuTest::Reread, false, false},
    {kZE3, "HZE", "Check Zone Expander-3", "Wrong Zone Expander-3 update parameters.", COMMON_T, CpuRule::None,
     CpuTest::Reread, false, false},
    {kZE4, "HZE", "Check Zone Expander-4", "Wrong Zone Expander-4 update parameters.", COMMON_T, CpuRule::None,
     CpuTest::Reread, false, false},
    {kTUI, "TUI", "Check TU Interface", "Wrong TU Interface update parameters.", COMMON_T, CpuRule::None,
     CpuTest::TuiNames, false, false},
    {kCM, "CM", "Check Communication module", "Wrong Communication module update parameters.", COMMON_T,
     CpuRule::None, CpuTest::CmExpected, false, false},
    {kLF, "LF", "Check Language File", "Wrong LF Memory update parameters.", COMMON_T, CpuRule::Flash,
     CpuTest::Length, false, true},
    {kDF, "DF", "Check Defaults File", "Wrong DF Memory update parameters.", COMMON_T, CpuRule::Flash,
     CpuTest::Length, false, true},
};

#undef COMMON_T

// The processors the TU interface runs on.
constexpr const char* kTuiProcessors[] = {"PIC18LF2420", "PIC18F65J10"};
// A name of 4 or fewer characters, such as "PIC", fails every length-based test, while "PIC18"
// passes.
constexpr size_t kMinProcessorNameLength = 5;

// "0x" + text read as a signed 32-bit number: one to eight hexadecimal
// digits after any leading zeros, nothing else; values above 0x7FFFFFFF
// wrap to negative as a 32-bit read does.
std::optional<int32_t> ReadHex32(const std::string& text)
{
    // Both the device's limits and the section's SA and EA go through here; no value for any of
    // them makes the address check fail.
    const auto v = ParseHexDigits(text);
    if (!v)
        return std::nullopt;
    return int32_t(*v);
}

// A decimal number of digits only (after blanks are trimmed).
std::optional<int> ReadDecimal(const std::string& text)
{
    const std::string t = Trim(text);
    // At most 9 digits, so the largest value, 999999999, stays below INT_MAX and the loop cannot
    // overflow.
    if (t.empty() || t.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char ch : t) {
        // Signs, inner blanks and hex letters reject the whole text: "3 2" and "+32" both give no
        // value.
        if (ch < '0' || ch > '9')
            return std::nullopt;
        v = v * 10 + (ch - '0');
    }
    return v;
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Overwrites the device's limits only for the processor names its rule knows; any other name
// leaves the limits as they were. RunSectionCheck holds a reference to these limits, so the SA and
// EA checks that follow already see the new values.
void ApplyCpuRule(Program& p, const Member& m, const std::string& cpu)
{
    AddressLimits& limits = p.panel.devices.at(size_t(m.device)).addressLimits;
    switch (m.rule) {
    case CpuRule::HA:
        if (cpu == "PIC16")
            limits = {"PIC16", "0000", "1E03"};
        else if (cpu == "PIC18")
            limits = {"PIC18", "0400", "7FFF"};
        break;
    case CpuRule::VoiceModule:
        if (cpu == "PIC18")
            limits = {"PIC18", "1200", "7FFF"};
        else if (cpu == "PIC16")
            limits = {"PIC16", "0000", "1E03"};
        break;
    case CpuRule::Flash:
        if (cpu == "NAND128W3A")
            limits = {"NAND128W3A", "000000", "7FFFFF"};
        break;
    case CpuRule::None:
        break;
    }
}

bool CpTargetSparesFlash(const Program& p)
{
    const std::string& t = p.panel.devices[kCP].targetSV;
    // compare(2, 4, ...) looks at indices 2 to 5: a target "AB0500CD" spares, "AB0501CD" does not,
    // and a target shorter than 6 characters never spares.
    return t.size() >= 6 && t.compare(2, 4, kCpTargetSparingFlash) == 0;
}

// The common procedure of every section check.
bool RunSectionCheck(Program& p, const Member& m, const std::string& path)
{
    const size_t i = size_t(m.device);
    const std::string& suffix = p.panel.devices[i].sectionSuffix;
    const std::string fileName = FileNameOf(path);
    const std::string section = std::string(m.prefix) + suffix;
    // With prefix "GSM", suffix "2" and file "upd.ini", a missing SA logs "Missing SA in
    // section:[GSM2] in INI File:upd.ini!".
    auto problem = [&](const char* head) { p.AddLog(head + section + kInFile + fileName + "!"); };
    // A reference into the device, so what the steps below write stays there even when the check
    // fails.
    DeviceUpdateRecord& record = p.panel.devices[i].updateRecord;
    const AddressLimits& limits = p.panel.devices[i].addressLimits;

    bool ok = true;
    bool targetRead = false;
    // Set only for a CP whose section suffix reads as a decimal number of 32 or more; it then
    // replaces the device's low limit in the SA and EA checks.
    std::optional<int32_t> lowOverride;

    // This step runs before the file is opened, so its effects stay even when the file is missing
    // or unreadable.
    if (m.device == kCP) {
        // Reset first, so a flag from an earlier CP check does not outlive a suffix below 32 or an
        // unreadable one.
        p.panel.NewCpFamily = false;
        const auto cpId = ReadDecimal(suffix);
        // An unreadable suffix is only logged; it does not by itself make the check fail.
        if (!cpId)
            problem(kWrongCpId);
        else if (*cpId >= 32) {
            lowOverride = 0;
            p.panel.NewCpFamily = true;
            // With NewCpFamily set, the Communication module is marked not present.
            p.panel.devices[kCM].present = false;
        }
        p.AddLog("   ");
    }

    MemIniFile ini;
    // Returns true only when every step passed. Its early returns skip the processor test and the
    // target version, and the code after this lambda then clears that target.
    const auto sectionCheck = [&]() {
        // A missing file is logged here, because VerifyUpdateDataFile gives false for it without
        // logging anything.
        if (!FileExists(path)) {
            p.AddLog(std::string(kIniFile) + path + kNotExists);
            return false;
        }
        if (!VerifyUpdateDataFile(p, path, ini))
            return false;
        p.AddLog(m.checkLine);
        // Without the section nothing else can be read, so the check ends before any record field
        // is written.
        if (!ini.SectionExists(section)) {
            problem(kMissingSection);
            return false;
        }

        // Processor.
        if (const auto cpu = ini.Get(section, "CPU")) {
            record.CPU = *cpu;
            ApplyCpuRule(p, m, record.CPU);
        } else {
            problem(m.missingCpu);
            ok = false;
        }

        // Target version present.
        if (!ini.Get(section, "SV")) {
            problem(m.missingSv);
            // A missing SV is logged at every access level but fails the check only at level 0;
            // the target version read later is then empty.
            if (p.settings.AccessLevel == 0)
                ok = false;
        }

        // The CP's defaults file.
        if (m.device == kCP) {
            const auto defaults = ini.Get(section, "Defaults");
            if (!defaults) {
                problem(kMissingDefaults);
                p.description.CpDefaultsAvailable = false;
            } else if (!IsPlainFileName(*defaults)) {
                // The file is looked up in the program's folder: a name
                // that leads elsewhere is not taken.
                problem(kWrongDefaults);
                p.description.CpDefaultsAvailable = false;
            } else {
                p.paths.SetCpDefaultsFile(*defaults);
                p.AddLog(std::string(kDefaultsFileLog) + *defaults);
                p.description.CpDefaultsAvailable = true;
            }
            p.view.SetControlEnabled(kCheckBoxDef, p.description.CpDefaultsAvailable);
        }

        // Start and end address against the device's limits.
        const auto low = lowOverride ? lowOverride : ReadHex32(limits.low);
        const auto high = ReadHex32(limits.high);
        if (const auto sa = ini.Get(section, "SA")) {
            // The raw text is stored before it is checked, so a wrong value still reaches the
            // record.
            record.SA = *sa;
            const auto v = ReadHex32(*sa);
            if (!v || !low || !high || *v < *low || *v >= *high) {
                problem(kWrongSa);
                ok = false;
            }
        } else {
            problem(m.missingSa);
            ok = false;
        }
        if (const auto ea = ini.Get(section, "EA")) {
            record.EA = *ea;
            const auto v = ReadHex32(*ea);
            if (!v || !low || !high || *v < *low || *v > *high) {
                problem(kWrongEa);
                ok = false;
            }
        } else {
            problem(m.missingEa);
            ok = false;
            // Only GSM and HA have eaGatesRest, so only they stop here, with no processor test and
            // no target version.
            if (m.eaGatesRest)
                return false;
        }

        // Processor check.
        const std::string& cpu = record.CPU;
        switch (m.test) {
        case CpuTest::Reread:
            // A processor the section names must be one the programmer
            // knows; without the key, a processor left from an earlier
            // reading no longer belongs to the section.
            if (ini.ValueExists(section, "CPU") ? FindProcessorIndex(cpu) < 0
                                                : ini.ReadString(section, "CPU", "") != cpu) {
                problem(m.wrongCpu);
                ok = false;
            }
            break;
        case CpuTest::Length:
            if (cpu.size() < kMinProcessorNameLength) {
                problem(m.wrongCpu);
                ok = false;
            }
            break;
        case CpuTest::TuiNames:
            // Only the exact names in kTuiProcessors pass, case included.
            if (cpu.size() < kMinProcessorNameLength || (cpu != kTuiProcessors[0] && cpu != kTuiProcessors[1])) {
                problem(m.wrongCpu);
                ok = false;
            }
            break;
        case CpuTest::CmExpected:
            // Compared with the processor named by the CM device's address limits; this check
            // never sets those limits itself, since the CM row's rule is None.
            if (cpu.size() < kMinProcessorNameLength || cpu != p.panel.devices[kCM].addressLimits.cpu) {
                problem(m.wrongCpu);
                ok = false;
            }
            break;
        case CpuTest::None:
            break;
        }

        // Target version.
        p.panel.devices[i].targetSV = ini.ReadString(section, "SV", "");
        // Marks that this check has written a target, so the failure path below keeps it.
        targetRead = true;
        p.view.SetEditText(m.device, RowEdit::TargetSV, FormatVersionText(p.panel.devices[i].targetSV));
        // record.SV is compared as the current version. This runs whether or not ok is still true,
        // so a failing check can still mark the device identical.
        CompareSoftwareVersions(p, record.SV, p.panel.devices[i].targetSV, m.device);
        return ok;
    };

    if (sectionCheck())
        return true;

    // A check that did not reach its target version leaves none: a target
    // kept from an earlier reading would be shown and saved as this one's.
    if (!targetRead) {
        p.panel.devices[i].targetSV.clear();
        p.view.SetEditText(m.device, RowEdit::TargetSV, std::string());
    }
    p.AddLog(m.failLine);
    // Only the voice memory, LF and DF rows have sparedBy0500; for them, a CP target reading
    // "0500" at characters 3 to 6 leaves UpdateParamsOk as it was.
    if (!(m.sparedBy0500 && CpTargetSparesFlash(p)))
        p.session.UpdateParamsOk = false;
    return false;
}

} // namespace

// Each wrapper passes its own device's row and the path unchanged, and adds no step of its own.
bool CheckCPUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kCP], path); }
bool CheckPSTNUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kPSTN], path); }
bool CheckGSMUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kGSM], path); }
bool CheckHAUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kHA], path); }
bool CheckKB1UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kKB1], path); }
bool CheckKB2UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kKB2], path); }
bool CheckKB3UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kKB3], path); }
bool CheckKB4UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kKB4], path); }
bool CheckVoiceUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kVoice], path); }
bool CheckVoiceModuleUpdateParams(Program& p, const std::string& path)
{
    return RunSectionCheck(p, kMembers[kVoiceModule], path);
}
bool CheckRFUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kRF], path); }
bool CheckZE1UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kZE1], path); }
bool CheckZE2UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kZE2], path); }
bool CheckZE3UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kZE3], path); }
bool CheckZE4UpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kZE4], path); }
bool CheckTUIUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kTUI], path); }
bool CheckComModUpdateParams(Program& p, const std::string& path) { return RunSectionCheck(p, kMembers[kCM], path); }
bool CheckLFDFUpdateParams(Program& p, const std::string& path, bool lf)
{
    // lf picks the LF row, else the DF row.
    return RunSectionCheck(p, kMembers[lf ? kLF : kDF], path);
}

bool CheckDeviceSectionParams(Program& p, int device, const std::string& path)
{
    // Guards the table index; an index out of range logs nothing and changes no state.
    if (device < 0 || device >= kDeviceSlots)
        return false;
    return RunSectionCheck(p, kMembers[device], path);
}

} // namespace nv
