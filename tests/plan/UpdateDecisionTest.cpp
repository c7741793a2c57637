/*
 * Tests CheckDeviceForUpdate. It runs an injected section check for one device, shows the current
 * and target versions in its row, sets the tick through the click handler and writes the device's
 * SV and TargetSV to the plan INI. Then, for the CP on panel type 2, it compares main types and
 * asks the conversion library to check the change. GetConvInfoName and IsCpVersionSubtypeHigh,
 * which choose the conversion folder name, are tested at the end. The fixture's section check
 * records each call, sets the device's target to `target` and returns `sectionResult`.
 */
#include "Files.h"
#include "Ini.h"
#include "PlanFixture.h"
#include "UpdateDecision.h"

#include <sys/stat.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace nv {
namespace {

using test::PlanTest;
using test::TestProgram;

class UpdateDecision : public PlanTest {
protected:
    UpdateDecision()
    {
        p.services.descriptionChecks.sectionCheck = [this](Program& prog, int i, const std::string& path) {
            sectionCalls.emplace_back(i, path);
            prog.panel.devices[size_t(i)].targetSV = target;
            return sectionResult;
        };
        p.paths.DataFilePath = t.dir.File("Update.INI");
        // As the shared click handler does: the row follows the new tick.
        p.view.onCheckBoxClick = [this](int i) {
            clicks.push_back(i);
            plan::SetDeviceRow(p, i, p.view.Row(i).boxEnabled);
        };
    }
    // Sets the current CP version, the target the section stub will store and the family flag.
    // Panel type 2 lets the CP-only checks run.
    void Cp(const std::string& current, const std::string& tgt, bool newFamily = false)
    {
        p.panel.devices[kCP].updateRecord.SV = current;
        target = tgt;
        p.panel.NewCpFamily = newFamily;
        p.panel.PanelType = 2;
    }
    void MakeFolder(const std::string& name) { ::mkdir(t.dir.File(name).c_str(), 0755); }

    test::ScriptedTamrel& tamrel = t.tamrel;
    bool sectionResult = true;
    std::string target;
    std::vector<std::pair<int, std::string>> sectionCalls;
    std::vector<int> clicks;
};

TEST_F(UpdateDecision, EveryDeviceRowFollowsItsSectionCheck)
{
    for (int i = 0; i < kDeviceSlots; ++i) {
        SCOPED_TRACE(i);
        // i % 3 makes slots 0, 3, 6 and so on fail, so both outcomes occur.
        sectionResult = i % 3 != 0;
        target = "T" + std::to_string(i);
        p.panel.devices[size_t(i)].updateRecord.SV = "C" + std::to_string(i);
        // Starting from the opposite tick forces a change, which shows that the row is set from
        // the outcome.
        p.view.SetTicked(i, !sectionResult); // the opposite of the outcome
        clicks.clear();
        EXPECT_EQ(CheckDeviceForUpdate(p, i), sectionResult);
        ASSERT_FALSE(sectionCalls.empty());
        EXPECT_EQ(sectionCalls.back(), std::make_pair(i, p.paths.DataFilePath));
        const auto& row = p.view.Row(i);
        EXPECT_EQ(row.boxEnabled, sectionResult);
        EXPECT_EQ(row.ticked, sectionResult);
        EXPECT_EQ(row.editsEnabled, sectionResult);
        EXPECT_EQ(row.targetSV, "T" + std::to_string(i));
        EXPECT_EQ(row.currentSV, "C" + std::to_string(i));
        EXPECT_EQ(clicks, std::vector<int>{i}); // the tick went through the click handler
    }
    // Every device's plan section was written, whatever its outcome.
    const auto doc = IniDocument::Parse(ReadWholeFile(p.paths.DevParamIniPath, SIZE_MAX).value_or(""));
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_EQ(doc.Get(DeviceKey(i), "SV"), "C" + std::to_string(i));
        EXPECT_EQ(doc.Get(DeviceKey(i), "TargetSV"), "T" + std::to_string(i));
    }
    EXPECT_TRUE(tamrel.calls.empty()); // panel type 0
}

// Panel types 0 and 1 skip the CP checks: no library call, no mismatch line, and ConvInfoSection
// stays "ConvInfo".
TEST_F(UpdateDecision, CpOnlyChecksRunOnlyOnPanelTypeTwo)
{
    MakeFolder("ConvInfoGPRS");
    for (int type : {0, 1}) {
        Cp("CP040100ENG000000", "CP050100ENG000000");
        p.panel.PanelType = type;
        EXPECT_TRUE(CheckDeviceForUpdate(p, kCP)) << type;
        EXPECT_EQ(p.description.ConvInfoSection, "ConvInfo");
    }
    EXPECT_TRUE(tamrel.calls.empty());
    EXPECT_FALSE(LoggedContaining("miss match"));
}

// A failed section check skips the CP checks. The row still shows the target in display form,
// "CP050100ENG000000" becoming "CP05.01.00 ENG 000000", and the plan file is still written.
TEST_F(UpdateDecision, FailedSectionCheckSkipsTheCpChecks)
{
    MakeFolder("ConvInfoGPRS");
    Cp("CP040100ENG000000", "CP050100ENG000000");
    sectionResult = false;
    EXPECT_FALSE(CheckDeviceForUpdate(p, kCP));
    EXPECT_TRUE(tamrel.calls.empty());
    EXPECT_FALSE(LoggedContaining("miss match"));
    EXPECT_FALSE(p.view.Row(kCP).boxEnabled);
    EXPECT_EQ(p.view.Row(kCP).targetSV, "CP05.01.00 ENG 000000"); // the display form
    EXPECT_TRUE(FileExists(p.paths.DevParamIniPath));
}

TEST_F(UpdateDecision, MainTypeMismatchWithholdsTheCp)
{
    MakeFolder("ConvInfoGPRS");
    MakeFolder("ConvInfoVQ7N");
    Cp("CP040100ENG000000", "CP050100ENG000000");
    p.view.SetTicked(kCP, true);
    EXPECT_FALSE(CheckDeviceForUpdate(p, kCP));
    EXPECT_TRUE(Logged("Current and Target CP Main type miss match"));
    EXPECT_EQ(p.description.ConvInfoSection, "ConvInfo");
    EXPECT_TRUE(tamrel.calls.empty());
    EXPECT_FALSE(p.view.Row(kCP).boxEnabled);
    EXPECT_FALSE(p.view.Row(kCP).ticked);
    EXPECT_TRUE(p.session.UpdateParamsOk);
}

// In the new family, "CP0402" is not high, so the folder is ConvInfoPLRA. That folder is absent,
// so the section check's outcome stands, with no call and no log.
TEST_F(UpdateDecision, MissingConversionFolderKeepsTheSectionCheckOutcome)
{
    Cp("CP040100ENG000000", "CP040200ENG000000", true);
    ClearLog();
    EXPECT_TRUE(CheckDeviceForUpdate(p, kCP));
    EXPECT_EQ(p.description.ConvInfoSection, "ConvInfoPLRA");
    EXPECT_TRUE(tamrel.calls.empty());
    EXPECT_TRUE(LogSinceClear().empty());
    EXPECT_TRUE(p.view.Row(kCP).ticked);
}

// Each version goes to the library as "S" plus up to five characters from the fourth on:
// "CP040133ENG000000" gives "S40133". The ten-byte buffers are zero padded.
TEST_F(UpdateDecision, ConvertibleCpStaysOfferedAndTheLibraryGetsTheVersions)
{
    TamrelVersions versions;
    MakeFolder("ConvInfoGPRS");
    Cp("CP040133ENG000000", "CP041200ENG000000");
    ClearLog();
    EXPECT_TRUE(CheckDeviceForUpdate(p, kCP, &versions));
    EXPECT_TRUE(LogSinceClear().empty());
    ASSERT_EQ(tamrel.calls.size(), 1u);
    const auto& c = tamrel.calls[0];
    EXPECT_EQ(c.function, "Check");
    EXPECT_EQ(c.source, "S40133");
    EXPECT_EQ(c.destination, "S41200");
    EXPECT_EQ(c.convInfo, "ConvInfoGPRS"); // the bare name, not a path
    const std::array<char, 10> expectSource{'S', '4', '0', '1', '3', '3', 0, 0, 0, 0};
    EXPECT_EQ(versions.source, expectSource);
    const std::array<char, 10> expectTarget{'S', '4', '1', '2', '0', '0', 0, 0, 0, 0};
    EXPECT_EQ(versions.target, expectTarget);
    EXPECT_TRUE(p.view.Row(kCP).ticked);
}

// "CP0401" has only three characters from the fourth on, so the library gets "S401".
TEST_F(UpdateDecision, ShortCpVersionGivesAShortBuffer)
{
    MakeFolder("ConvInfoGPRS");
    Cp("CP0401", "CP0402");
    EXPECT_TRUE(CheckDeviceForUpdate(p, kCP));
    ASSERT_EQ(tamrel.calls.size(), 1u);
    EXPECT_EQ(tamrel.calls[0].source, "S401");
    EXPECT_EQ(tamrel.calls[0].destination, "S402");
}

// The new family's "CP0410" is high, so ConvInfoKRVQ is used. Any non-zero result is logged with
// its value and withholds the CP.
TEST_F(UpdateDecision, NonZeroLibraryResultWithholdsTheCp)
{
    MakeFolder("ConvInfoKRVQ");
    Cp("CP041000ENG000000", "CP041100ENG000000", true);
    tamrel.ExpectCheck({.result = 7});
    EXPECT_FALSE(CheckDeviceForUpdate(p, kCP));
    EXPECT_TRUE(Logged("Tamrel_Check Result:7"));
    ASSERT_EQ(tamrel.calls.size(), 1u);
    EXPECT_EQ(tamrel.calls[0].convInfo, "ConvInfoKRVQ");
    EXPECT_FALSE(p.view.Row(kCP).boxEnabled);
    EXPECT_FALSE(p.view.Row(kCP).ticked);
    EXPECT_TRUE(FileExists(p.paths.DevParamIniPath));
}

// A throwing library is caught and logged. The caller's target buffer keeps the value that was
// sent.
TEST_F(UpdateDecision, LibraryThatThrowsWithholdsTheCpAndTheProgramGoesOn)
{
    TamrelVersions versions;
    MakeFolder("ConvInfoGPRS");
    Cp("CP040100ENG000000", "CP040200ENG000000");
    tamrel.ExpectCheck({.throws = true});
    EXPECT_FALSE(CheckDeviceForUpdate(p, kCP, &versions));
    EXPECT_TRUE(Logged("Tamrel_Check Result: Exception!"));
    EXPECT_FALSE(p.view.Row(kCP).ticked);
    // What the library scribbled stayed in its own buffers.
    const std::array<char, 10> expectTarget{'S', '4', '0', '2', '0', '0', 0, 0, 0, 0};
    EXPECT_EQ(versions.target, expectTarget);
    EXPECT_TRUE(FileExists(p.paths.DevParamIniPath));
}

// A 40-character destination does not fit the buffer. It is logged as unusable, and the buffer
// keeps the value that was sent.
TEST_F(UpdateDecision, OverlongAnswerOfTheLibraryWithholdsTheCp)
{
    TamrelVersions versions;
    MakeFolder("ConvInfoGPRS");
    Cp("CP040100ENG000000", "CP040200ENG000000");
    tamrel.ExpectCheck({.result = 0, .destination = std::string(40, 'X')});
    EXPECT_FALSE(CheckDeviceForUpdate(p, kCP, &versions));
    EXPECT_TRUE(LoggedContaining("Tamrel_Check Result: unusable answer: "));
    EXPECT_FALSE(p.view.Row(kCP).ticked);
    const std::array<char, 10> expectTarget{'S', '4', '0', '2', '0', '0', 0, 0, 0, 0};
    EXPECT_EQ(versions.target, expectTarget);
}

TEST_F(UpdateDecision, NoLibraryMeansNoConversion)
{
    MakeFolder("ConvInfoGPRS");
    Cp("CP040100ENG000000", "CP040200ENG000000");
    // With no library, the exception path is taken.
    p.tamrel = nullptr;
    EXPECT_FALSE(CheckDeviceForUpdate(p, kCP));
    EXPECT_TRUE(Logged("Tamrel_Check Result: Exception!"));
}

TEST_F(UpdateDecision, ConversionFolderNameTable)
{
    struct Case {
        bool newFamily;   // NewCpFamily
        bool flag;        // the flag passed
        const char* version;
        bool high;
        const char* folder;
    };
    // Traced: the subtype is the two characters after "CP04". "0F", "G1" and a missing pair are
    // not high, while "10" and "ff" are. The passed flag, not NewCpFamily, chooses the branch:
    // with the flag set the folder is KRVQ when high and PLRA otherwise; with it clear, CP05 gives
    // VQ7N and anything else, even "", gives GPRS.
    const Case cases[] = {
        {true, true, "CP040FENG000000", false, "ConvInfoPLRA"},
        {true, true, "CP0410ENG000000", true, "ConvInfoKRVQ"},
        {true, true, "CP04G1ENG000000", false, "ConvInfoPLRA"},
        {true, true, "CP04ffENG000000", true, "ConvInfoKRVQ"},
        {true, true, "CP04", false, "ConvInfoPLRA"},
        {false, false, "CP0510ENG000000", false, "ConvInfoVQ7N"},
        {false, false, "CP0410ENG000000", false, "ConvInfoGPRS"},
        {false, false, "", false, "ConvInfoGPRS"},
        {false, true, "CP0410ENG000000", false, "ConvInfoPLRA"},
        {true, false, "CP0510ENG000000", true, "ConvInfoVQ7N"},
    };
    for (const auto& c : cases) {
        TestProgram t2;
        t2.program.panel.NewCpFamily = c.newFamily;
        EXPECT_EQ(IsCpVersionSubtypeHigh(t2.program, c.version), c.high) << c.version;
        EXPECT_EQ(GetConvInfoName(t2.program, c.version, c.flag), c.folder) << c.version << " " << c.flag;
    }
}

} // namespace
} // namespace nv
