// The section checks of every device over address boundaries, missing keys,
// processor names and access levels, with the exact log lines.
#include "ChecksFixture.h"
#include "SectionChecks.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace nv::test {
namespace {

constexpr const char* kCurrent = "AB010203ENG001122"; // the devices' current version
constexpr const char* kTarget = "AB010204ENG001122";  // differs in the build only

// The kind of step 9 each member runs. In the cases below, only None lets a four-character
// processor pass, while Length, Tui and Cm also log a wrong processor when the CPU key is missing.
enum class Step9 { Reread, None, Length, Tui, Cm };

// One row of expectations for a device slot: its section prefix, its log lines, the message heads
// it spells, a passing processor, the address limits, the step-9 kind, and the check to run.
struct Member {
    int device;
    const char* prefix;
    const char* check;
    const char* fail;
    const char* missingCpu;
    const char* missingSv;
    const char* missingSa;
    const char* missingEa;
    const char* wrongCpu;
    const char* cpu; // a processor the section passes with
    const char* low;
    const char* high;
    Step9 step9;
    // When true, the target version and end address are stored only if the section has an EA key.
    bool eaGates;
    std::function<bool(Program&, const std::string&)> run;
};

// Expands to the five standard message heads, filling missingCpu through wrongCpu. CP, PSTN and
// KB1 spell some of these differently and list their own.
#define T "Missing CPU Type in section:[", "Missing SV in section:[", "Missing SA in section:[", \
          "Missing EA in section:[", "Wrong CPU Type in section:["

// A function-local static, built on the first call and shared by the test table and its naming
// function.
const std::vector<Member>& Members()
{
    // The rows are indexed by the test parameter as slot numbers, so their order must follow the
    // device slots.
    static const std::vector<Member> m = {
        {kCP, "CP", "Check Control Panel", "Wrong CP update parameters.", "Missing CPU type in section:[",
         "Missing SV value in section:[", "Missing SA value in section:[", "Missing EA value in section:[",
         "Wrong CPU Type in section:[", "FUJITSU", "FC0000", "FFFFFF", Step9::Reread, false, CheckCPUpdateParams},
        {kPSTN, "PSTN", "Check PSTN", "Wrong PSTN update parameters.", "Missing CPU type in section:[",
         "Missing SV in section:[", "Missing SA in section:[", "Missing EA in section:[",
         "Wrong CPU type in section:[", "PIC18", "0400", "7FFF", Step9::Reread, false, CheckPSTNUpdateParams},
        {kGSM, "GSM", "Check GSM", "Wrong GSM update parameters.", T, "PIC18", "0400", "7FFF", Step9::Reread, true,
         CheckGSMUpdateParams},
        {kHA, "HA", "Check HA", "Wrong HA update parameters.", T, "PIC16", "0000", "1E03", Step9::None, true,
         CheckHAUpdateParams},
        {kKB1, "KB", "Check KB1", "Wrong KB1 update parameters.", "Missing CPU Type in section:[",
         "Missing target SV in section:[", "Missing SA in section:[", "Missing EA in section:[",
         "Wrong CPU Type in section:[", "PIC16", "0000", "1E03", Step9::Reread, false, CheckKB1UpdateParams},
        {kKB2, "KB", "Check KB2", "Wrong KB2 update parameters.", T, "PIC16", "0000", "1E03", Step9::Reread, false,
         CheckKB2UpdateParams},
        {kKB3, "KB", "Check KB3", "Wrong KB3 update parameters.", T, "PIC16", "0000", "1E03", Step9::Reread, false,
         CheckKB3UpdateParams},
        {kKB4, "KB", "Check KB4", "Wrong KB4 update parameters.", T, "PIC16", "0000", "1E03", Step9::Reread, false,
         CheckKB4UpdateParams},
        {kVoice, "Voice", "Check Voice Memory", "Wrong Voice Memory update parameters.", T, "S25FL0XX", "000000",
         "7FFFFF", Step9::Length, false, CheckVoiceUpdateParams},
        {kVoiceModule, "VM", "Check Voice Module", "Wrong Voice Module update parameters.", T, "PIC16", "0000",
         "1E03", Step9::Length, false, CheckVoiceModuleUpdateParams},
        {kRF, "RFT", "Check RF Transceiver", "Wrong RF Transceiver update parameters.", T, "PIC16", "0000", "1E03",
         Step9::Reread, false, CheckRFUpdateParams},
        {kZE1, "HZE", "Check Zone Expander-1", "Wrong Zone Expander-1 update parameters.", T, "PIC16", "0000",
         "1E03", Step9::Reread, false, CheckZE1UpdateParams},
        {kZE2, "HZE", "Check Zone Expander-2", "Wrong Zone Expander-2 update parameters.", T, "PIC16", "0000",
         "1E03", Step9::Reread, false, CheckZE2UpdateParams},
        {kZE3, "HZE", "Check Zone Expander-3", "Wrong Zone Expander-3 update parameters.", T, "PIC16", "0000",
         "1E03", Step9::Reread, false, CheckZE3UpdateParams},
        {kZE4, "HZE", "Check Zone Expander-4", "Wrong Zone Expander-4 update parameters.", T, "PIC16", "0000",
         "1E03", Step9::Reread, false, CheckZE4UpdateParams},
        {kTUI, "TUI", "Check TU Interface", "Wrong TU Interface update parameters.", T, "PIC18LF2420", "0400",
         "7FFF", Step9::Tui, false, CheckTUIUpdateParams},
        {kCM, "CM", "Check Communication module", "Wrong Communication module update parameters.", T, "STR711",
         "4000", "C4000", Step9::Cm, false, CheckComModUpdateParams},
        {kLF, "LF", "Check Language File", "Wrong LF Memory update parameters.", T, "NAND128W3A", "000000", "7FFFFF",
         Step9::Length, false, [](Program& p, const std::string& f) { return CheckLFDFUpdateParams(p, f, true); }},
        {kDF, "DF", "Check Defaults File", "Wrong DF Memory update parameters.", T, "S25FL0XX", "000000", "7FFFFF",
         Step9::Length, false, [](Program& p, const std::string& f) { return CheckLFDFUpdateParams(p, f, false); }},
    };
    return m;
}
#undef T

// Formats v as upper-case hex, zero-padded to width, without truncating longer values. For
// example, Hex(0x3FF, 4) is "03FF" and Hex(0xC4001, 4) is "C4001".
std::string Hex(long v, size_t width)
{
    char b[16];
    std::snprintf(b, sizeof b, "%0*lX", int(width), v);
    return b;
}
// Parses hexadecimal, so "0400" is 1024; text that is not hex gives 0.
long Val(const char* hex) { return std::strtol(hex, nullptr, 16); }

// The keys of a section in writing order; nullopt leaves a key out.
struct Keys {
    std::optional<std::string> cpu, sv, sa, ea, defaults;
};

// One case of the common table: what to change in a passing section and
// the lines the check must log for it (after the check line).
struct Case {
    // Used in the test names and in failure messages.
    const char* name;
    std::function<void(const Member&, Keys&)> change;
    // Copied into the settings before the check runs.
    int accessLevel;
    // Whether the check passes, by member.
    std::function<bool(const Member&)> ok;
    // The lines of steps 5 to 10, by member.
    std::function<std::vector<std::string>(const Member&, const std::function<std::string(const char*)>&)> lines;
};

// The parameter is a pair: the member's index and the case's index.
class SectionCheckTable : public ChecksTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

std::vector<Case> Cases()
{
    using L = std::vector<std::string>;
    using Msg = std::function<std::string(const char*)>;
    // Each case edits one key of a passing section. A start address must be at or above the low
    // limit and below the high limit, while an end address may equal the high limit.
    return {
        {"passing section", [](const Member&, Keys&) {}, 0, [](const Member&) { return true; }, [](const Member&, const Msg&) { return L{}; }},
        {"start at the low limit", [](const Member& m, Keys& k) { k.sa = m.low; }, 0, [](const Member&) { return true; },
         [](const Member&, const Msg&) { return L{}; }},
        {"start one below the low limit",
         [](const Member& m, Keys& k) { k.sa = Val(m.low) == 0 ? "FFFFFFFF" : Hex(Val(m.low) - 1, 4); }, 0, [](const Member&) { return false; },
         [](const Member&, const Msg& msg) { return L{msg("Wrong SA value in section:[")}; }},
        {"start equal to the high limit", [](const Member& m, Keys& k) { k.sa = m.high; }, 0, [](const Member&) { return false; },
         [](const Member&, const Msg& msg) { return L{msg("Wrong SA value in section:[")}; }},
        {"end equal to the high limit", [](const Member& m, Keys& k) { k.ea = m.high; }, 0, [](const Member&) { return true; },
         [](const Member&, const Msg&) { return L{}; }},
        {"end one above the high limit", [](const Member& m, Keys& k) { k.ea = Hex(Val(m.high) + 1, 4); }, 0, [](const Member&) { return false; },
         [](const Member&, const Msg& msg) { return L{msg("Wrong EA value in section:[")}; }},
        {"start not hexadecimal", [](const Member&, Keys& k) { k.sa = "04G0"; }, 0, [](const Member&) { return false; },
         [](const Member&, const Msg& msg) { return L{msg("Wrong SA value in section:[")}; }},
        {"start empty", [](const Member&, Keys& k) { k.sa = ""; }, 0, [](const Member&) { return false; },
         [](const Member&, const Msg& msg) { return L{msg("Wrong SA value in section:[")}; }},
        {"no start address", [](const Member&, Keys& k) { k.sa.reset(); }, 0, [](const Member&) { return false; },
         [](const Member& m, const Msg& msg) { return L{msg(m.missingSa)}; }},
        {"no end address", [](const Member&, Keys& k) { k.ea.reset(); }, 0, [](const Member&) { return false; },
         [](const Member& m, const Msg& msg) { return L{msg(m.missingEa)}; }},
        {"no processor", [](const Member&, Keys& k) { k.cpu.reset(); }, 0, [](const Member&) { return false; },
         [](const Member& m, const Msg& msg) {
             L l{msg(m.missingCpu)};
             // The record's processor is empty after the reset at Connect.
             if (m.step9 == Step9::Length || m.step9 == Step9::Tui || m.step9 == Step9::Cm)
                 l.push_back(msg(m.wrongCpu));
             return l;
         }},
        {"processor name of four characters", [](const Member&, Keys& k) { k.cpu = "PIC1"; }, 0,
         [](const Member& m) { return m.step9 == Step9::None; },
         [](const Member& m, const Msg& msg) {
             return m.step9 == Step9::None ? L{} : L{msg(m.wrongCpu)};
         }},
        {"no target version at access level 0", [](const Member&, Keys& k) { k.sv.reset(); }, 0, [](const Member&) { return false; },
         [](const Member& m, const Msg& msg) {
             return L{msg(m.missingSv), "Wrong abreviation! Current:[AB] - Target:[]"};
         }},
        {"no target version at access level 1", [](const Member&, Keys& k) { k.sv.reset(); }, 1, [](const Member&) { return true; },
         [](const Member& m, const Msg& msg) {
             return L{msg(m.missingSv), "Wrong abreviation! Current:[AB] - Target:[]"};
         }},
        {"no target version at access level 2", [](const Member&, Keys& k) { k.sv.reset(); }, 2, [](const Member&) { return true; },
         [](const Member& m, const Msg& msg) {
             return L{msg(m.missingSv), "Wrong abreviation! Current:[AB] - Target:[]"};
         }},
        {"target with other languages", [](const Member&, Keys& k) { k.sv = "AB010204FRA001122"; }, 0, [](const Member&) { return true; },
         [](const Member&, const Msg&) { return L{"Wrong languages! Current:[ENG] - Target:[FRA]"}; }},
    };
}

// Where the CP's defaults line and the member's problem lines go.
std::vector<std::string> Expected(const Member& m, const Case& c, const std::string& file)
{
    // The CP's section uses suffix "010" and every other member uses "003".
    const std::string suffix = m.device == kCP ? "010" : "003";
    // Builds a full message line, for example "Missing SA in section:[PSTN003] in INI
    // File:Update.INI!".
    auto msg = [&](const char* head) { return head + std::string(m.prefix) + suffix + "] in INI File:" + file + "!"; };
    std::vector<std::string> body = c.lines(m, msg);
    std::vector<std::string> out;
    if (m.device == kCP)
        out.push_back("   ");
    out.push_back(m.check);
    // The defaults line comes after the processor and target version lines.
    size_t beforeDefaults = 0;
    if (m.device == kCP) {
        while (beforeDefaults < body.size() &&
               (body[beforeDefaults].find("Missing CPU") == 0 || body[beforeDefaults].find("Missing SV") == 0))
            ++beforeDefaults;
    }
    out.insert(out.end(), body.begin(), body.begin() + long(beforeDefaults));
    if (m.device == kCP)
        out.push_back("CP Defaults Parameters file: cp.srp");
    out.insert(out.end(), body.begin() + long(beforeDefaults), body.end());
    // The failure line comes last, and only when the case fails.
    if (!c.ok(m))
        out.push_back(m.fail);
    return out;
}

// Writes the keys in the order CPU, SV, Defaults, SA, EA, each ending in CRLF; a key held as
// nullopt is left out entirely.
std::string SectionText(const Member& m, const std::string& suffix, const Keys& k)
{
    std::string s = "[" + std::string(m.prefix) + suffix + "]\r\n";
    if (k.cpu)
        s += "CPU=" + *k.cpu + "\r\n";
    if (k.sv)
        s += "SV=" + *k.sv + "\r\n";
    if (k.defaults)
        s += "Defaults=" + *k.defaults + "\r\n";
    if (k.sa)
        s += "SA=" + *k.sa + "\r\n";
    if (k.ea)
        s += "EA=" + *k.ea + "\r\n";
    return s;
}

TEST_P(SectionCheckTable, LogsEveryProblemOnItsOwnLine)
{
    const Member& m = Members()[size_t(std::get<0>(GetParam()))];
    const Case c = Cases()[size_t(std::get<1>(GetParam()))];
    const std::string suffix = m.device == kCP ? "010" : "003";
    // Starts from a passing section built from the member's processor, the target version and its
    // own limits.
    Keys k{m.cpu, kTarget, m.low, m.high, std::nullopt};
    // Without this key, the CP logs a missing-defaults line instead of the defaults line the
    // expectations assume.
    if (m.device == kCP)
        k.defaults = "cp.srp";
    c.change(m, k);
    const std::string path = WriteDescription(SectionText(m, suffix, k));

    p.settings.AccessLevel = c.accessLevel;
    // The suffix selects the section, and the current version is what the target is compared
    // against. The flag starts true so that the test can see a failure clear it.
    p.panel.devices[size_t(m.device)].sectionSuffix = suffix;
    p.panel.devices[size_t(m.device)].updateRecord.SV = kCurrent;
    p.session.UpdateParamsOk = true;
    Mark();
    EXPECT_EQ(m.run(p, path), c.ok(m)) << c.name;
    EXPECT_EQ(LogSinceMark(), Expected(m, c, "Update.INI")) << c.name;
    // The session flag follows the outcome: it is cleared on failure and stays true on success.
    EXPECT_EQ(p.session.UpdateParamsOk, c.ok(m)) << c.name;

    const DeviceUpdateRecord& r = p.panel.devices[size_t(m.device)].updateRecord;
    // SA is stored as it was read, even when invalid, and is empty when the key is missing.
    EXPECT_EQ(r.SA, k.sa.value_or("")) << c.name;
    // GSM and HA store the target version and EA only when the EA key is present; every other
    // member always stores them.
    const bool targetRead = k.ea || !m.eaGates;
    if (targetRead) {
        EXPECT_EQ(p.panel.devices[size_t(m.device)].targetSV, k.sv.value_or("")) << c.name;
        EXPECT_EQ(r.EA, k.ea.value_or("")) << c.name;
    } else {
        EXPECT_EQ(p.panel.devices[size_t(m.device)].targetSV, "") << c.name;
    }
}

// Runs every member against every case.
INSTANTIATE_TEST_SUITE_P(EveryMember, SectionCheckTable,
                         ::testing::Combine(::testing::Range(0, int(kDeviceSlots)),
                                            ::testing::Range(0, int(Cases().size()))),
                         [](const auto& info) {
                             // The prefix alone is not unique (four members use KB and four use
                             // HZE), so the slot index is added. Every character that is not a
                             // letter or digit becomes '_', because test names allow only those;
                             // for example, KB at slot 5 with "start empty" becomes
                             // "KB5_start_empty".
                             std::string n = Members()[size_t(std::get<0>(info.param))].prefix +
                                             std::to_string(std::get<0>(info.param)) + "_" +
                                             Cases()[size_t(std::get<1>(info.param))].name;
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// ---------------------------------------------------------------- early ends

class SectionCheck : public ChecksTest {};

TEST_F(SectionCheck, NoFileLogsItsPathAndTheFailureLineOnly)
{
    p.panel.devices[kPSTN].sectionSuffix = "003";
    Mark();
    const std::string path = t.dir.File("Missing.INI");
    // A missing file logs only its path and the failure line, with no check line.
    EXPECT_FALSE(CheckPSTNUpdateParams(p, path));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"INI File:" + path + " not exists.",
                                                         "Wrong PSTN update parameters."}));
    EXPECT_FALSE(p.session.UpdateParamsOk);
}

TEST_F(SectionCheck, MissingSectionDropsTheTargetOfAnEarlierReading)
{
    // The file has only a section for suffix 002, while the device needs 003.
    const std::string path = WriteDescription("[PSTN002]\r\nCPU=PIC18\r\n");
    p.panel.devices[kPSTN].sectionSuffix = "003";
    p.panel.devices[kPSTN].targetSV = "AB999999ENG001122";
    p.view.SetEditText(kPSTN, RowEdit::TargetSV, "AB99.99.99 ENG 001122");
    p.panel.devices[kPSTN].updateRecord.CPU = "PIC18";
    Mark();
    EXPECT_FALSE(CheckPSTNUpdateParams(p, path));
    EXPECT_EQ(LogSinceMark(),
              (std::vector<std::string>{"Check PSTN", "Missing section:[PSTN003] in INI File:Update.INI!",
                                        "Wrong PSTN update parameters."}));
    // The missing section clears the earlier target from both the device and the view, but keeps
    // the earlier processor.
    EXPECT_EQ(p.panel.devices[kPSTN].targetSV, "");
    EXPECT_EQ(p.view.Row(kPSTN).targetSV, "");
    EXPECT_EQ(p.panel.devices[kPSTN].updateRecord.CPU, "PIC18");
}

TEST_F(SectionCheck, GsmAndHaWithoutEndAddressStopAndDropTheEarlierTarget)
{
    for (int dev : {int(kGSM), int(kHA)}) {
        const std::string prefix = dev == kGSM ? "GSM" : "HA";
        // The section has an invalid processor, FOO, and no EA key.
        const std::string path = WriteDescription("[" + prefix + "003]\r\nCPU=FOO\r\nSV=" + kTarget + "\r\nSA=0400\r\n");
        p.panel.devices[size_t(dev)].sectionSuffix = "003";
        p.panel.devices[size_t(dev)].targetSV = "AB999999ENG001122";
        p.session.UpdateParamsOk = true;
        Mark();
        EXPECT_FALSE(CheckDeviceSectionParams(p, dev, path));
        // No processor check and no comparison after the missing end address.
        EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"Check " + prefix,
                                                             "Missing EA in section:[" + prefix +
                                                                 "003] in INI File:Update.INI!",
                                                             "Wrong " + prefix + " update parameters."}));
        EXPECT_EQ(p.panel.devices[size_t(dev)].targetSV, "");
        EXPECT_FALSE(p.session.UpdateParamsOk);
    }
}

TEST_F(SectionCheck, DatFileWithWrongChecksumLogsOnlyTheFailureLine)
{
    // "[Update version]" base64-encoded with a checksum line that does not match.
    t.dir.Write("Update.dat", "W1VwZGF0ZSB2ZXJzaW9uXQ0KMDAwMQ0K");
    p.panel.devices[kRF].sectionSuffix = "003";
    Mark();
    EXPECT_FALSE(CheckRFUpdateParams(p, t.dir.File("Update.dat")));
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"Wrong RF Transceiver update parameters."}));
}

// ---------------------------------------------------------------- CP

TEST_F(SectionCheck, CpFamilyFollowsTheHardwareMajor)
{
    // Two CP sections: 032 is an STM32 whose range starts at 000000, and 031 is a FUJITSU with the
    // same range.
    const std::string path = WriteDescription(
        "[CP032]\r\nCPU=STM32\r\nSV=" + std::string(kTarget) + "\r\nDefaults=d.srp\r\nSA=000000\r\nEA=0FFFFF\r\n"
        "[CP031]\r\nCPU=FUJITSU\r\nSV=" + kTarget + "\r\nDefaults=d.srp\r\nSA=000000\r\nEA=0FFFFF\r\n");
    p.panel.devices[kCP].updateRecord.SV = kCurrent;
    p.panel.devices[kCM].present = true;
    p.panel.devices[kCP].sectionSuffix = "032";
    // Suffix 032 selects the new family, and the check clears the module's present flag.
    EXPECT_TRUE(CheckCPUpdateParams(p, path));
    EXPECT_TRUE(p.panel.NewCpFamily);
    EXPECT_FALSE(p.panel.devices[kCM].present);

    p.panel.devices[kCM].present = true;
    p.panel.devices[kCP].sectionSuffix = "031";
    Mark();
    // In the old family, SA 000000 is below FUJITSU's FC0000 limit, so the check fails and the
    // module stays present.
    EXPECT_FALSE(CheckCPUpdateParams(p, path));
    EXPECT_FALSE(p.panel.NewCpFamily);
    EXPECT_TRUE(p.panel.devices[kCM].present);
    // Index 3 follows the spacer, the check line and the defaults line.
    EXPECT_EQ(LogSinceMark()[3], "Wrong SA value in section:[CP031] in INI File:Update.INI!");
}

TEST_F(SectionCheck, UnidentifiedCpLogsItsIdThenTheMissingSection)
{
    const std::string path = WriteDescription("[CP010]\r\nCPU=FUJITSU\r\n");
    // A suffix of three spaces stands for an unidentified CP.
    p.panel.devices[kCP].sectionSuffix = "   ";
    Mark();
    EXPECT_FALSE(CheckCPUpdateParams(p, path));
    // The ID line is logged before the spacer and check line, and the section lookup then fails on
    // the blank suffix.
    EXPECT_EQ(LogSinceMark(), (std::vector<std::string>{"Wrong CP ID value in section:[CP   ] in INI File:Update.INI!",
                                                         "   ", "Check Control Panel",
                                                         "Missing section:[CP   ] in INI File:Update.INI!",
                                                         "Wrong CP update parameters."}));
}

TEST_F(SectionCheck, CpDefaultsFileEnablesLoadDefaults)
{
    struct Row {
        const char* defaultsKey; // nullptr: no key
        bool available;
        const char* line;
    };
    const Row rows[] = {
        {"cp.srp", true, "CP Defaults Parameters file: cp.srp"},
        {nullptr, false, "Missing Defaults file in section:[CP010] in INI File:Update.INI!"},
        // A name with a folder part would be opened outside the program's folder.
        {"../cp.srp", false, "Wrong Defaults file name in section:[CP010] in INI File:Update.INI!"},
    };
    for (const Row& r : rows) {
        std::string s = "[CP010]\r\nCPU=FUJITSU\r\nSV=" + std::string(kTarget) + "\r\nSA=FC0000\r\nEA=FFFFFF\r\n";
        if (r.defaultsKey)
            s += "Defaults=" + std::string(r.defaultsKey) + "\r\n";
        const std::string path = WriteDescription(s);
        // Seeds an earlier file name, which the check must keep unless it accepts a new one.
        p.paths.SetCpDefaultsFile("earlier.srp");
        p.panel.devices[kCP].sectionSuffix = "010";
        p.panel.devices[kCP].updateRecord.SV = kCurrent;
        // The checkbox starts in the opposite state, so the test can see the check set it.
        p.view.SetControlEnabled("CheckBoxDef", !r.available);
        Mark();
        EXPECT_TRUE(CheckCPUpdateParams(p, path)) << r.line;
        // Index 2 is the line right after the spacer and the check line.
        EXPECT_EQ(LogSinceMark()[2], r.line);
        EXPECT_EQ(p.description.CpDefaultsAvailable, r.available);
        EXPECT_EQ(p.view.Control("CheckBoxDef").enabled, r.available);
        // A missing or rejected name leaves the earlier defaults file in place.
        EXPECT_EQ(p.paths.CpDefaultsFile(), r.available ? r.defaultsKey : "earlier.srp");
    }
}

// ---------------------------------------------------------------- processor rules

struct LimitRow {
    int device;
    const char* prefix;
    const char* cpu;
    const char* sa;
    const char* ea;
    bool ok;
};

TEST_F(SectionCheck, ProcessorChoosesTheAddressLimits)
{
    // The rows run in order on one program, and the limits from the last recognised processor
    // carry over to the next row, so the order matters.
    const LimitRow rows[] = {
        {kHA, "HA", "PIC18", "0400", "7FFF", true},
        {kHA, "HA", "PIC18", "03FF", "7FFF", false},
        {kHA, "HA", "PIC16", "0000", "1E03", true},
        // Another spelling matches neither and keeps the limits of the last match.
        {kHA, "HA", "pic18", "0000", "1E03", true},
        {kVoiceModule, "VM", "PIC18", "1200", "7FFF", true},
        {kVoiceModule, "VM", "PIC18", "11FF", "7FFF", false},
        {kVoiceModule, "VM", "PIC16", "0000", "1E03", true},
        {kVoiceModule, "VM", "PIC16", "1E03", "1E03", false},
        {kVoiceModule, "VM", "PIC18", "1200", "7FFF", true},
        {kVoiceModule, "VM", "OTHER1", "1200", "7FFF", true}, // keeps PIC18's 1200 - 7FFF
        {kVoiceModule, "VM", "OTHER1", "1000", "7FFF", false},
        {kVoice, "Voice", "NAND128W3A", "000000", "7FFFFF", true},
        {kVoice, "Voice", "NAND128W3A", "7FFFFF", "7FFFFF", false},
    };
    for (const LimitRow& r : rows) {
        const std::string path = WriteDescription("[" + std::string(r.prefix) + "003]\r\nCPU=" + r.cpu + "\r\nSV=" +
                                                  kTarget + "\r\nSA=" + r.sa + "\r\nEA=" + r.ea + "\r\n");
        p.panel.devices[size_t(r.device)].sectionSuffix = "003";
        p.panel.devices[size_t(r.device)].updateRecord.SV = kCurrent;
        EXPECT_EQ(CheckDeviceSectionParams(p, r.device, path), r.ok) << r.prefix << " " << r.cpu << " " << r.sa;
    }
    // The last recognised processor's limits stay on the device.
    EXPECT_EQ(p.panel.devices[kVoice].addressLimits.cpu, "NAND128W3A");
}

TEST_F(SectionCheck, TuInterfaceTakesItsTwoProcessorsOnly)
{
    // Only the two exact names are accepted; matching is case-sensitive and by the whole name.
    const std::pair<const char*, bool> rows[] = {
        {"PIC18LF2420", true}, {"PIC18F65J10", true}, {"PIC18", false}, {"pic18lf2420", false}, {"PIC", false}};
    for (const auto& [cpu, ok] : rows) {
        const std::string path = WriteDescription("[TUI003]\r\nCPU=" + std::string(cpu) + "\r\nSV=" + kTarget +
                                                  "\r\nSA=0400\r\nEA=7FFF\r\n");
        p.panel.devices[kTUI].sectionSuffix = "003";
        p.panel.devices[kTUI].updateRecord.SV = kCurrent;
        Mark();
        EXPECT_EQ(CheckTUIUpdateParams(p, path), ok) << cpu;
        const auto log = LogSinceMark();
        EXPECT_EQ(std::count(log.begin(), log.end(), "Wrong CPU Type in section:[TUI003] in INI File:Update.INI!"),
                  ok ? 0 : 1)
            << cpu;
    }
}

TEST_F(SectionCheck, CommunicationModuleFollowsTheLimitsOfItsIdentity)
{
    struct Row {
        AddressLimits limits;
        const char* cpu;
        const char* sa;
        const char* ea;
        bool ok;
    };
    const Row rows[] = {
        {{"LPC2387", "3000", "7DFFF"}, "LPC2387", "3000", "7DFFF", true},
        {{"LPC2387", "3000", "7DFFF"}, "STR711", "3000", "7DFFF", false},
        {{"STR711", "4000", "C4000"}, "STR711", "3000", "7DFFF", false},
        {{"LPC1768", "3000", "7FFFF"}, "LPC1768", "3000", "7FFFF", true},
        {{"LPC1768", "3000", "7FFFF"}, "LPC1768", "3000", "80000", false},
    };
    for (const Row& r : rows) {
        const std::string path = WriteDescription("[CM035]\r\nCPU=" + std::string(r.cpu) + "\r\nSV=" + kTarget +
                                                  "\r\nSA=" + r.sa + "\r\nEA=" + r.ea + "\r\n");
        // Set directly, as if the identity reader had chosen them from the module's major.
        p.panel.devices[kCM].addressLimits = r.limits;
        p.panel.devices[kCM].sectionSuffix = "035";
        p.panel.devices[kCM].updateRecord.SV = kCurrent;
        // The section's processor must equal the processor in the limits, and the addresses must
        // fit those limits; for LPC1768, EA 80000 is one above 7FFFF and fails.
        EXPECT_EQ(CheckComModUpdateParams(p, path), r.ok) << r.limits.cpu << " " << r.cpu << " " << r.sa;
    }
}

TEST_F(SectionCheck, ReadOnceMoreProcessorMustBeKnown)
{
    // The processor of a section must be one the programmer knows.
    const std::string path =
        WriteDescription("[RFT003]\r\nCPU=PIC99\r\nSV=" + std::string(kTarget) + "\r\nSA=0000\r\nEA=1E03\r\n");
    p.panel.devices[kRF].sectionSuffix = "003";
    Mark();
    EXPECT_FALSE(CheckRFUpdateParams(p, path));
    // Index 1 is the line right after the check line.
    EXPECT_EQ(LogSinceMark()[1], "Wrong CPU Type in section:[RFT003] in INI File:Update.INI!");

    // Without the key, a processor left from an earlier reading is wrong too.
    const std::string noCpu = WriteDescription("[RFT003]\r\nSV=" + std::string(kTarget) + "\r\nSA=0000\r\nEA=1E03\r\n");
    // A processor left over from an earlier reading, which the next check must not reuse.
    p.panel.devices[kRF].updateRecord.CPU = "PIC16";
    Mark();
    EXPECT_FALSE(CheckRFUpdateParams(p, noCpu));
    // Current is empty because this test never sets the device's current version.
    EXPECT_EQ(LogSinceMark(),
              (std::vector<std::string>{"Check RF Transceiver",
                                        "Missing CPU Type in section:[RFT003] in INI File:Update.INI!",
                                        "Wrong CPU Type in section:[RFT003] in INI File:Update.INI!",
                                        "Wrong abreviation! Current:[] - Target:[AB]",
                                        "Wrong RF Transceiver update parameters."}));
}

TEST_F(SectionCheck, KeypadsWithTheSameMajorShareOneSection)
{
    const std::string path = WriteDescription("[KB003]\r\nCPU=PIC16\r\nSV=" + std::string(kTarget) +
                                              "\r\nSA=0000\r\nEA=1F00\r\n");
    // Both keypads have suffix 003, so they read the same KB003 section.
    p.panel.devices[kKB1].sectionSuffix = p.panel.devices[kKB3].sectionSuffix = "003";
    // EA 1F00 is above PIC16's 1E03 limit, so both keypads fail.
    EXPECT_FALSE(CheckKB1UpdateParams(p, path));
    EXPECT_FALSE(CheckKB3UpdateParams(p, path));
    const auto log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Wrong KB1 update parameters."), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Wrong KB3 update parameters."), log.end());
    // KB3 still stores the EA and the target version it read, even though the check failed.
    EXPECT_EQ(p.panel.devices[kKB3].updateRecord.EA, "1F00");
    EXPECT_EQ(p.panel.devices[kKB3].targetSV, kTarget);
}

// ---------------------------------------------------------------- the "0500" rule

TEST_F(SectionCheck, FlashImageFailuresSpareTheUpdateWhileTheCpTargetReads0500)
{
    struct Row {
        int device;
        const char* prefix;
        const char* cpTarget;
        bool okAfter;
    };
    // The characters after the CP target's first two read "0500" in "S2050001…". For those rows, a
    // failing Voice, LF or DF section leaves the update allowed. Other digits, an empty target or
    // a short target do not, and RF and VM never do.
    const Row rows[] = {
        {kVoice, "Voice", "S2050001ENG001122", true}, {kVoice, "Voice", "S2040001ENG001122", false},
        {kVoice, "Voice", "", false},                  {kVoice, "Voice", "S2050", false},
        {kLF, "LF", "S2050001ENG001122", true},        {kDF, "DF", "S2050001ENG001122", true},
        {kDF, "DF", "S2060001ENG001122", false},       {kRF, "RFT", "S2050001ENG001122", false},
        {kVoiceModule, "VM", "S2050001ENG001122", false},
    };
    for (const Row& r : rows) {
        // The section has no SV, SA or EA keys, so every row's check fails.
        const std::string path = WriteDescription("[" + std::string(r.prefix) + "003]\r\nCPU=PIC16\r\n");
        p.panel.devices[size_t(r.device)].sectionSuffix = "003";
        p.panel.devices[kCP].targetSV = r.cpTarget;
        p.session.UpdateParamsOk = true;
        EXPECT_FALSE(CheckDeviceSectionParams(p, r.device, path)) << r.prefix;
        // Shows whether the failure cleared the session flag or left it as it was.
        EXPECT_EQ(p.session.UpdateParamsOk, r.okAfter) << r.prefix << " with CP target " << r.cpTarget;
    }
}

TEST_F(SectionCheck, LanguageAndDefaultsFilesReadTheirOwnSections)
{
    // Each file has its own 002 section, with its own version and start address.
    const std::string path = WriteDescription(
        "[LF002]\r\nCPU=S25FL0XX\r\nSV=LF010203ENG001122\r\nSA=000000\r\nEA=1FFFFF\r\n"
        "[DF002]\r\nCPU=S25FL0XX\r\nSV=DF010203ENG001122\r\nSA=100000\r\nEA=3FFFFF\r\n");
    p.panel.devices[kLF].sectionSuffix = p.panel.devices[kDF].sectionSuffix = "002";
    EXPECT_TRUE(CheckLFDFUpdateParams(p, path, true));
    EXPECT_TRUE(CheckLFDFUpdateParams(p, path, false));
    EXPECT_EQ(p.panel.devices[kLF].targetSV, "LF010203ENG001122");
    EXPECT_EQ(p.panel.devices[kDF].targetSV, "DF010203ENG001122");
    EXPECT_EQ(p.panel.devices[kDF].updateRecord.SA, "100000");
    // The view shows the defaults file's target version in dotted form.
    EXPECT_EQ(p.view.Row(kDF).targetSV, "DF01.02.03 ENG 001122");
    // Slot 19 is past the last device slot, and the check returns false for it.
    EXPECT_FALSE(CheckDeviceSectionParams(p, 19, path));
}

} // namespace
} // namespace nv::test
