/*
 * Tests the CP and module version rules. CheckCpVersions allows the CP defaults upload only from a
 * per-family lower bound and refuses unreadable versions. For the old family it also applies the
 * TU interface rule, which can drop that device. CheckTuiSupported and CheckModuleVersion are
 * driven with tables of versions. CheckVersionsCompatibility applies module rules to the enabled
 * rows, chosen by section suffix, and reports any failure in one message.
 */
#include "PlanFixture.h"
#include "VersionRules.h"

#include <vector>

namespace nv {
namespace {

using test::PlanTest;
using Lines = std::vector<std::string>;

class VersionRules : public PlanTest {};

// CP defaults permission: both families, bounds and unreadable versions.
TEST_F(VersionRules, CpDefaultsPermissionBoundsForBothFamilies)
{
    struct Case {
        bool newFamily;
        const char* version;
        bool allowed;
    };
    // The new family allows from 040134 and the old family from 010105. Versions below either
    // bound, such as 039999 and 000999, are refused too.
    const Case cases[] = {
        {true, "CP040133ENG000000", false},  {true, "CP040134ENG000000", true},
        {true, "CP039999ENG000000", false},  {true, "CP050000ENG000000", true},
        {false, "CP010104ENG000000", false}, {false, "CP010105ENG000000", true},
        {false, "CP000999ENG000000", false}, {false, "CP010400ENG000000", true},
    };
    for (const auto& c : cases) {
        test::TestProgram t;
        auto& p = t.program;
        p.panel.NewCpFamily = c.newFamily;
        p.panel.devices[kCP].updateRecord.SV = c.version;
        EXPECT_EQ(CheckCpVersions(p), c.allowed) << c.version << " new=" << c.newFamily;
        bool refusedLine = false;
        for (const auto& l : p.view.LogLines())
            refusedLine |= l.find("BL old version! CP Defaults upload not allowed.") != std::string::npos;
        EXPECT_EQ(refusedLine, !c.allowed) << c.version;
    }
}

TEST_F(VersionRules, CpDefaultsLogsVersionAndBounds)
{
    p.panel.NewCpFamily = true;
    p.panel.devices[kCP].updateRecord.SV = "CP040133ENG000000";
    EXPECT_FALSE(CheckCpVersions(p));
    EXPECT_EQ(Log(), (Lines{"Checking CP versions compatibility.", "  ",
                            "Control Panel Curr.Firmware:CP040133ENG000000",
                            "CP Defaults Upload not allowed  from 040000 to 040133",
                            "CP Defaults Upload allowed from 040134",
                            "BL old version! CP Defaults upload not allowed."}));
}

// With the family flag clear, the old bound 010105 applies. The TU rule logs its own line, which
// has a space after "Curr.", unlike the defaults line.
TEST_F(VersionRules, OldFamilyBoundsApplyWhileTheFamilyFlagIsClear)
{
    // Before any CP section check the flag is clear: old bounds, TU rule.
    p.panel.devices[kCP].updateRecord.SV = "CP040134ENG000000";
    EXPECT_TRUE(CheckCpVersions(p));
    EXPECT_TRUE(Logged("CP Defaults Upload allowed from 010105"));
    EXPECT_TRUE(Logged("Control Panel Curr. Firmware:CP040134ENG000000"));
}

TEST_F(VersionRules, UnreadableCpVersionRefusesDefaults)
{
    struct Case {
        const char* version;
        Lines tail;
    };
    // A version that is too short or empty logs an empty-versions line, while a letter among the
    // digits logs an exception. Either one is followed by the refusal line.
    const Case cases[] = {
        {"CP", {"Empty versions string for:Control Panel Curr.Firmware:CP"}},
        {"", {"Empty versions string for:Control Panel Curr.Firmware:"}},
        {"CP01A300ENG000000", {"Exception: Wrong versions for:Control Panel"}},
    };
    for (const auto& c : cases) {
        test::TestProgram t;
        auto& p = t.program;
        p.panel.NewCpFamily = true;
        p.panel.devices[kCP].updateRecord.SV = c.version;
        EXPECT_FALSE(CheckCpVersions(p)) << c.version;
        const auto& lines = p.view.LogLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[lines.size() - 2].find(c.tail[0]), std::string::npos) << lines[lines.size() - 2];
        EXPECT_NE(lines.back().find("BL old version!"), std::string::npos);
    }
}

TEST_F(VersionRules, TuInterfaceSupportTable)
{
    struct Case {
        const char* version;
        bool supported;
    };
    // Traced: 010300 is supported, 010301 to 010303 are not, 010304 through 019999 are, 020000 to
    // 020100 are not, and 020101 is. Short or non-digit versions are unsupported.
    const Case cases[] = {
        {"CP010299ENG000000", false}, {"CP010300ENG000000", true},  {"CP010301ENG000000", false},
        {"CP010302ENG000000", false}, {"CP010303ENG000000", false}, {"CP010304ENG000000", true},
        {"CP019999ENG000000", true},  {"CP020000ENG000000", false}, {"CP020050ENG000000", false},
        {"CP020100ENG000000", false}, {"CP020101ENG000000", true},  {"CP0103", false},
        {"CP0A0300ENG000000", false}, {"CP", false},
    };
    for (const auto& c : cases) {
        test::TestProgram t;
        EXPECT_EQ(CheckTuiSupported(t.program, "Control Panel", c.version), c.supported) << c.version;
    }
}

TEST_F(VersionRules, TuInterfaceUnreadableVersionLogsWhy)
{
    EXPECT_FALSE(CheckTuiSupported(p, "Control Panel", "CP01B300ENG000000"));
    EXPECT_EQ(Log(), (Lines{"  ", "Control Panel Curr. Firmware:CP01B300ENG000000",
                            "Wrong vers. for:Control Panel Curr.Firmware:CP01B300ENG000000"}));
}

TEST_F(VersionRules, OldFamilyCpWithoutTuSupportDropsTheTuInterfaceButKeepsDefaults)
{
    // "CP010302" fails the TU table. Because the family flag is clear, the TU interface is
    // dropped.
    p.panel.devices[kCP].updateRecord.SV = "CP010302ENG000000";
    p.panel.devices[kTUI].present = true;
    p.view.SetTicked(kTUI, true);
    p.view.SetBoxEnabled(kTUI, true);
    p.view.SetEditsEnabled(kTUI, true);
    p.view.SetEditText(kTUI, RowEdit::Name, "Terminal unit");
    std::vector<std::pair<int, bool>> rowCalls;
    // The stub only sets the box state, so the test sees the exact calls made and nothing else.
    p.services.setDeviceRow = [&](int i, bool e) {
        rowCalls.emplace_back(i, e);
        p.view.SetBoxEnabled(i, e);
    };

    EXPECT_TRUE(CheckCpVersions(p));
    EXPECT_FALSE(p.panel.devices[kTUI].present);
    EXPECT_EQ(p.view.Row(kTUI).name, "");
    EXPECT_FALSE(p.view.Row(kTUI).boxEnabled);
    EXPECT_TRUE(p.view.Row(kTUI).ticked); // the tick is the user's
    // A single call disables the TU row. The name is cleared, and the tick is left for the user.
    EXPECT_EQ(rowCalls, (std::vector<std::pair<int, bool>>{{kTUI, false}}));
}

TEST_F(VersionRules, NewFamilyNeverAppliesTheTuRule)
{
    p.panel.NewCpFamily = true;
    // "CP040134" would fail the TU table, but the new family skips that rule and logs no TU line.
    p.panel.devices[kCP].updateRecord.SV = "CP040134ENG000000"; // unsupported for the old family
    p.panel.devices[kTUI].present = true;
    p.view.SetBoxEnabled(kTUI, true);
    EXPECT_TRUE(CheckCpVersions(p));
    EXPECT_TRUE(p.panel.devices[kTUI].present);
    EXPECT_TRUE(p.view.Row(kTUI).boxEnabled);
    EXPECT_FALSE(LoggedContaining("Curr. Firmware:"));
}

// Boot-loader generations: one module at a time.
TEST_F(VersionRules, ModuleBootLoaderGenerationTable)
{
    struct Case {
        const char* current;
        const char* target;
        const char* newFrom;
        bool compatible;
    };
    // Arguments are name, current, target, old-from, old-to, new-from and new-to. In every case,
    // whether a version sits below or at and above new-from decides the result: a change across
    // new-from, in either direction, is incompatible.
    const Case cases[] = {
        {"GS010007ENG000000", "GS010008ENG000000", "010008", false},
        {"GS010008ENG000000", "GS010011ENG000000", "010008", true},
        {"GS010000ENG000000", "GS010007ENG000000", "010008", true},
        {"GS010011ENG000000", "GS010000ENG000000", "010008", false},
        {"KB010004ENG000000", "KB010005ENG000000", "010005", false},
        {"KB010002ENG000000", "KB010003ENG000000", "010003", false},
        {"KB010003ENG000000", "KB010003ENG000000", "010003", true},
        {"PS010006ENG000000", "PS010006ENG000000", "010007", true},
    };
    for (const auto& c : cases) {
        test::TestProgram t;
        EXPECT_EQ(CheckModuleVersion(t.program, "M", c.current, c.target, "010000", "1", c.newFrom, "2"),
                  c.compatible)
            << c.current << " -> " << c.target;
    }
}

TEST_F(VersionRules, ModuleCheckLogLines)
{
    EXPECT_FALSE(CheckModuleVersion(p, "GSM", "GS010007ENG000000", "GS010008ENG000000", "010000", "010007",
                                    "010008", "010011"));
    // The current and target versions are logged, then both boot-loader ranges, then the verdict.
    EXPECT_EQ(Log(), (Lines{"  ", "GSM Curr.Firmware:GS010007ENG000000", "GSM Target  Firmware:GS010008ENG000000",
                            "GSM Old BL vers. from 010000 to 010007", "GSM New BL vers. from 010008 to 010011",
                            "Uncompatible GSM version !!!"}));
}

TEST_F(VersionRules, UnreadableModuleVersions)
{
    // An empty target is reported as wrong versions for the module.
    EXPECT_FALSE(CheckModuleVersion(p, "HA", "HA010002ENG000000", "", "010000", "010001", "010002", "010003"));
    auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Wrong versions for module:HA");
    EXPECT_EQ(log.back(), "Uncompatible HA version !!!");

    ClearLog();
    // A non-digit in the current version takes the exception path instead.
    EXPECT_FALSE(CheckModuleVersion(p, "HA", "HA01000CENG000000", "HA010002ENG000000", "010000", "010001",
                                    "010002", "010003"));
    log = LogSinceClear();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Exception: Wrong versions definition for module:HA");
}

class Compatibility : public PlanTest {
protected:
    // Sets the section suffix that selects a rule, the current and target versions, and the box
    // state that decides whether the row is checked.
    void Module(int i, const char* suffix, const char* current, const char* target, bool enabled = true)
    {
        p.panel.devices[size_t(i)].sectionSuffix = suffix;
        p.panel.devices[size_t(i)].updateRecord.SV = current;
        p.panel.devices[size_t(i)].targetSV = target;
        p.view.SetBoxEnabled(i, enabled);
    }
    std::vector<std::string> status1;
    // Records pane 1's text on every status change, so the test can see the sequence.
    void RecordStatus()
    {
        p.view.onChange = [this](const Change& c) {
            if (c.kind == Change::Status && c.index == 1)
                status1.push_back(p.view.StatusText(1));
        };
    }
};

TEST_F(Compatibility, AllModulesCompatiblePassesWithoutMessage)
{
    // The logged ranges show the rules: PSTN "001" is 010007 to 010007, GSM "001" is 010008 to
    // 010011, HA 010002 to 010003, keypad "002" 010003 to 010003, and keypad "003" 010005 to
    // 010005.
    Module(kPSTN, "001", "PS010007ENG000000", "PS010007ENG000000");
    Module(kGSM, "001", "GS010008ENG000000", "GS010011ENG000000");
    Module(kHA, "001", "HA010000ENG000000", "HA010001ENG000000");
    Module(kKB1, "002", "KB010003ENG000000", "KB010003ENG000000");
    Module(kKB4, "003", "KB010000ENG000000", "KB010004ENG000000");
    RecordStatus();
    EXPECT_TRUE(CheckVersionsCompatibility(p));
    EXPECT_TRUE(t.prompts.messages.empty());
    const auto log = Log();
    EXPECT_EQ(log.front(), "  ");
    EXPECT_EQ(log[1], "Checking versions compatibility.");
    EXPECT_EQ(log.back(), "  ");
    for (const char* name : {"PSTN", "GSM", "HA", "Keypad-1", "Keypad-4"})
        EXPECT_TRUE(Logged(std::string(name) + " New BL vers. from " +
                           (std::string(name) == "PSTN"       ? "010007 to 010007"
                            : std::string(name) == "GSM"      ? "010008 to 010011"
                            : std::string(name) == "HA"       ? "010002 to 010003"
                            : std::string(name) == "Keypad-1" ? "010003 to 010003"
                                                              : "010005 to 010005")))
            << name;
    // Pane 1 is set to blank, then to the activity text, then back to blank. Pane 0 is never
    // touched.
    EXPECT_EQ(status1, (std::vector<std::string>{" ", "Checking versions compatibility...", " "}));
    EXPECT_EQ(p.view.StatusText(0), "");
}

TEST_F(Compatibility, RowsAndHardwareVersionsThatAreNotChecked)
{
    // PSTN "002" and keypad "001" have no rule. KB3 would cross its keypad "003" bound, but its
    // row is disabled, so it is skipped. The log holds only the header and the spacers.
    Module(kPSTN, "002", "PS010000ENG000000", "PS010007ENG000000"); // no rule for PSTN "002"
    Module(kKB2, "001", "KB010000ENG000000", "KB010005ENG000000"); // no keypad rule for "001"
    Module(kKB3, "003", "KB010004ENG000000", "KB010005ENG000000", false); // row disabled
    Module(kGSM, "001", "GS010000ENG000000", "GS010000ENG000000", false);
    EXPECT_TRUE(CheckVersionsCompatibility(p));
    EXPECT_EQ(Log(), (Lines{"  ", "Checking versions compatibility.", "  "}));
}

TEST_F(Compatibility, IncompatibleKeypadFailsButEveryModuleIsStillChecked)
{
    // KB2 "003" crosses 010005, and KB4 "002" is checked after it anyway.
    Module(kKB2, "003", "KB010004ENG000000", "KB010005ENG000000");
    Module(kKB4, "002", "KB010003ENG000000", "KB010003ENG000000");
    p.view.SetTicked(kKB2, true);
    p.settings.AccessLevel = 2;
    t.prompts.ExpectMessage("Uncompatible versions found for selected devices! Update canceled.");
    EXPECT_FALSE(CheckVersionsCompatibility(p));
    EXPECT_TRUE(Logged("Uncompatible Keypad-2 version !!!"));
    EXPECT_TRUE(Logged("Keypad-4 Curr.Firmware:KB010003ENG000000"));
    EXPECT_TRUE(Logged("Uncompatible versions found! Update canceled."));
    ASSERT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_EQ(t.prompts.messages[0].text, "Uncompatible versions found for selected devices! Update canceled.");
    EXPECT_EQ(t.prompts.messages[0].caption, AppTitle);
    // Only reports: the rows stay as they were.
    EXPECT_TRUE(p.view.Row(kKB2).ticked);
    EXPECT_TRUE(p.view.Row(kKB2).boxEnabled);
}

TEST_F(Compatibility, MessageByAccessLevel)
{
    // As with the parameter check, only level 1 points to the log.
    const std::pair<int, const char*> cases[] = {
        {0, "Uncompatible versions found for selected devices! Update canceled."},
        {1, "Uncompatible versions found for selected devices! See LOG data for details."},
        {2, "Uncompatible versions found for selected devices! Update canceled."},
    };
    for (const auto& [level, text] : cases) {
        test::TestProgram t;
        auto& p = t.program;
        p.settings.AccessLevel = level;
        p.view.SetBoxEnabled(kHA, true);
        p.panel.devices[kHA].updateRecord.SV = "HA010001ENG000000";
        // An empty target makes the HA check fail at every level.
        p.panel.devices[kHA].targetSV = "";
        t.prompts.ExpectMessage(text);
        EXPECT_FALSE(CheckVersionsCompatibility(p));
        ASSERT_EQ(t.prompts.messages.size(), 1u);
        EXPECT_EQ(t.prompts.messages[0].text, text);
    }
}

// A hidden session sets only the blank texts, never the activity text. No row is enabled, so the
// check passes.
TEST_F(Compatibility, HiddenSessionShowsNoActivityText)
{
    p.session.HiddenSession = true;
    RecordStatus();
    EXPECT_TRUE(CheckVersionsCompatibility(p));
    EXPECT_EQ(status1, (std::vector<std::string>{" ", " "}));
}

} // namespace
} // namespace nv
