/*
 * Tests how the update plan file is written one device section at a time by SaveDeviceParams and
 * read back whole by LoadDeviceParams. The tests either save devices through one Program and load
 * them into a fresh TestProgram, or write the INI text by hand and then load it. They check the
 * devices' fields, the count of expected devices, the rows of the view with their tick and enable
 * state, and the control panel's defaults file and its checkbox. The load is expected to apply
 * everything or, on a bad DeviceID, nothing, and to report failures by message and log.
 */
#include "Files.h"
#include "Ini.h"
#include "PlanFile.h"
#include "PlanFixture.h"
#include "VersionText.h"

#include <sys/stat.h>

#include <vector>

namespace nv {
namespace {

using test::PlanTest;
using test::TestProgram;
using Keys = std::vector<std::string>;

// Distinct values for every field of every device.
void FillDevice(Program& p, int i)
{
    const std::string n = std::to_string(i);
    const size_t u = size_t(i);
    p.panel.devices[u].sectionSuffix = "0" + std::string(n.size() < 2 ? "0" : "") + n;
    p.panel.devices[u].updateRecord = {"CPU" + n, "file" + n + ".hex", "SV" + n + "010203ENG000000", "SA" + n,
                                "EA" + n};
    p.panel.devices[u].targetSV = "TG" + n + "010204ENG000000";
    p.panel.devices[u].addressText = "3" + std::to_string(i % 10);
}

// A missing file reads as empty text, so it parses to a document without sections. SIZE_MAX sets
// no size limit.
IniDocument ReadPlan(const std::string& path)
{
    return IniDocument::Parse(ReadWholeFile(path, SIZE_MAX).value_or(""));
}

class PlanFile : public PlanTest {
protected:
    std::string Path() const { return p.paths.DevParamIniPath; }
};

// The count is preset to 42 to show that a load replaces it with the number of sections read.
// defaults.srp is created in the loading program's folder so that the CP Defaults key is found
// available.
TEST_F(PlanFile, RoundTripOfAllNineteenDevices)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        FillDevice(p, i);
    p.paths.SetCpDefaultsFile("defaults.srp");
    for (int i = 0; i < kDeviceSlots; ++i)
        ASSERT_TRUE(SaveDeviceParams(p, i, Path()));

    TestProgram other;
    auto& q = other.program;
    other.dir.Write("defaults.srp", "x");
    q.panel.ExpectedDeviceCount = 42;
    ASSERT_TRUE(LoadDeviceParams(q, Path()));
    EXPECT_EQ(q.panel.ExpectedDeviceCount, kDeviceSlots);
    for (int i = 0; i < kDeviceSlots; ++i) {
        const size_t u = size_t(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(q.panel.devices[u].sectionSuffix, p.panel.devices[u].sectionSuffix);
        EXPECT_EQ(q.panel.devices[u].updateRecord.CPU, p.panel.devices[u].updateRecord.CPU);
        EXPECT_EQ(q.panel.devices[u].updateRecord.SV, p.panel.devices[u].updateRecord.SV);
        EXPECT_EQ(q.panel.devices[u].updateRecord.SA, p.panel.devices[u].updateRecord.SA);
        EXPECT_EQ(q.panel.devices[u].updateRecord.EA, p.panel.devices[u].updateRecord.EA);
        EXPECT_EQ(q.panel.devices[u].updateRecord.File, p.panel.devices[u].updateRecord.File);
        EXPECT_EQ(q.panel.devices[u].targetSV, p.panel.devices[u].targetSV);
        EXPECT_TRUE(q.panel.devices[u].present);
        const auto& row = q.view.Row(i);
        EXPECT_EQ(row.name, DeviceName(i));
        EXPECT_EQ(row.currentSV, FormatVersionText(p.panel.devices[u].updateRecord.SV));
        EXPECT_EQ(row.targetSV, FormatVersionText(p.panel.devices[u].targetSV));
        EXPECT_NE(row.currentSV, p.panel.devices[u].updateRecord.SV); // the display form, not the raw text
        EXPECT_TRUE(row.ticked); // file and current version both set
        EXPECT_TRUE(row.boxEnabled);
        EXPECT_TRUE(row.editsEnabled);
        // The keypad's address is the address text read as hex: slot 5's "35" gives 0x35.
        if (i >= kKB1 && i <= kKB4) {
            EXPECT_EQ(q.panel.devices[u].addressText, p.panel.devices[u].addressText);
            EXPECT_EQ(q.panel.devices[u].address, uint8_t(0x30 + i % 10));
        } else {
            // Only the keypads carry their address in the plan.
            EXPECT_EQ(q.panel.devices[u].addressText, kDevices[u].addressText);
        }
    }
    EXPECT_EQ(q.paths.CpDefaultsFile(), "defaults.srp");
    EXPECT_TRUE(q.description.CpDefaultsAvailable);
    EXPECT_TRUE(q.view.Control("CheckBoxDef").enabled);
    EXPECT_TRUE(other.prompts.messages.empty());
}

// Devices are saved without values, and empty values still write every key. The control panel adds
// Defaults at the end, the keypads put DeviceID first, and the sections come out in the order of
// saving, which is slot order here.
TEST_F(PlanFile, KeysOfEachSectionInTheirOrder)
{
    const Keys common = {"ID", "CPU", "SV", "TargetSV", "SA", "EA", "File"};
    for (int i = 0; i < kDeviceSlots; ++i)
        SaveDeviceParams(p, i, Path());
    const auto doc = ReadPlan(Path());
    for (int i = 0; i < kDeviceSlots; ++i) {
        Keys expected = common;
        if (i == kCP)
            expected.push_back("Defaults");
        if (i >= kKB1 && i <= kKB4)
            expected.insert(expected.begin(), "DeviceID");
        EXPECT_EQ(doc.Keys(DeviceKey(i)), expected) << DeviceKey(i);
    }
    const Keys sections = {"CP", "PSTN", "GSM", "HA", "KB1", "KB2", "KB3", "KB4", "Voice", "VoiceModule",
                           "RF", "ZE1", "ZE2", "ZE3", "ZE4", "TUI", "CM", "LF", "DF"};
    EXPECT_EQ(doc.Sections(), sections);
}

// Saving out of slot order keeps each section's values apart. KB2 is slot 5, so its file is
// "file5.hex".
TEST_F(PlanFile, EachDeviceWritesItsOwnValues)
{
    for (int i = 0; i < kDeviceSlots; ++i)
        FillDevice(p, i);
    SaveDeviceParams(p, kDF, Path());
    SaveDeviceParams(p, kLF, Path());
    SaveDeviceParams(p, kKB2, Path());
    const auto doc = ReadPlan(Path());
    EXPECT_EQ(doc.Get("DF", "SV"), p.panel.devices[kDF].updateRecord.SV);
    EXPECT_EQ(doc.Get("LF", "SV"), p.panel.devices[kLF].updateRecord.SV);
    EXPECT_EQ(doc.Get("DF", "TargetSV"), p.panel.devices[kDF].targetSV);
    EXPECT_EQ(doc.Get("KB2", "DeviceID"), p.panel.devices[kKB2].addressText);
    EXPECT_EQ(doc.Get("KB2", "File"), "file5.hex");
}

// Slots -1 and kDeviceSlots lie outside the table, and no file may be created for either.
TEST_F(PlanFile, IndexOutsideTheTableWritesNothing)
{
    SaveDeviceParams(p, -1, Path());
    SaveDeviceParams(p, kDeviceSlots, Path());
    EXPECT_FALSE(FileExists(Path()));
}

// The second save must replace the [GSM] section, not add another. When the first match equals the
// last, the section appears once. The unrelated section survives both saves.
TEST_F(PlanFile, SavingTwiceKeepsOneSectionWithTheLastValuesAndOtherSections)
{
    t.dir.Write("DevParam.INI", "[Other]\r\nKey=kept\r\n");
    p.panel.devices[kGSM].updateRecord.SV = "GS010000ENG000000";
    SaveDeviceParams(p, kGSM, Path());
    p.panel.devices[kGSM].updateRecord.SV = "GS010011ENG000000";
    SaveDeviceParams(p, kGSM, Path());
    const std::string text = ReadWholeFile(Path(), SIZE_MAX).value_or("");
    EXPECT_EQ(text.find("[GSM]"), text.rfind("[GSM]"));
    const auto doc = ReadPlan(Path());
    EXPECT_EQ(doc.Get("GSM", "SV"), "GS010011ENG000000");
    EXPECT_EQ(doc.Get("Other", "Key"), "kept");
}

// A present but empty key replaces "old" on load. Empty values are therefore written as keys, not
// left out.
TEST_F(PlanFile, EmptyVersionsAreWrittenAndReadBackEmpty)
{
    SaveDeviceParams(p, kHA, Path());
    const auto doc = ReadPlan(Path());
    EXPECT_EQ(doc.Get("HA", "SV"), "");
    EXPECT_EQ(doc.Get("HA", "TargetSV"), "");

    TestProgram other;
    auto& q = other.program;
    q.panel.devices[kHA].updateRecord.SV = "old";
    q.panel.devices[kHA].targetSV = "old";
    ASSERT_TRUE(LoadDeviceParams(q, Path()));
    EXPECT_EQ(q.panel.devices[kHA].updateRecord.SV, "");
    EXPECT_EQ(q.panel.devices[kHA].targetSV, "");
}

TEST_F(PlanFile, SaveThatCannotWriteSaysSoInTheLog)
{
    EXPECT_FALSE(SaveDeviceParams(p, kCP, t.dir.File("no-such-folder/DevParam.INI")));
    EXPECT_TRUE(LoggedContaining("Update plan not saved to "));
}

// The message is "File not exists:" followed directly by the path, with no space between them. A
// failed load leaves the device count as it was.
TEST_F(PlanFile, MissingFileIsReportedAndChangesNothing)
{
    p.panel.ExpectedDeviceCount = 5;
    t.prompts.ExpectMessage("File not exists:");
    EXPECT_FALSE(LoadDeviceParams(p, Path()));
    ASSERT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_EQ(t.prompts.messages[0].text, "File not exists:" + Path());
    EXPECT_EQ(t.prompts.messages[0].caption, AppTitle);
    EXPECT_EQ(p.panel.ExpectedDeviceCount, 5);
}

// A file without device sections still loads. The count drops to 0, but present flags that were
// already set are not cleared, and no row gets an enabled box, not even PSTN's.
TEST_F(PlanFile, FileWithoutDeviceSectionsReadsAsEmptyPlan)
{
    t.dir.Write("DevParam.INI", "[Unrelated]\r\nSV=CP010203\r\n");
    p.panel.ExpectedDeviceCount = 5;
    p.panel.devices[kPSTN].present = true;
    EXPECT_TRUE(LoadDeviceParams(p, Path()));
    EXPECT_EQ(p.panel.ExpectedDeviceCount, 0);
    EXPECT_TRUE(p.panel.devices[kPSTN].present);
    for (int i = 0; i < kDeviceSlots; ++i)
        EXPECT_FALSE(p.view.Row(i).boxEnabled) << i;
}

// An empty [DF] section still counts as one of the three. PSTN stays present from before, yet its
// box stays disabled, because only sections found in the file enable a row.
TEST_F(PlanFile, OnlyTheDevicesWithASectionBecomePresent)
{
    t.dir.Write("DevParam.INI", "[CP]\r\nSV=a\r\n[GSM]\r\nID=001\r\n[DF]\r\n");
    p.panel.devices[kPSTN].present = true; // left as it was
    EXPECT_TRUE(LoadDeviceParams(p, Path()));
    EXPECT_EQ(p.panel.ExpectedDeviceCount, 3);
    for (int i = 0; i < kDeviceSlots; ++i)
        EXPECT_EQ(p.panel.devices[size_t(i)].present, i == kCP || i == kGSM || i == kDF || i == kPSTN) << i;
    EXPECT_TRUE(p.view.Row(kDF).boxEnabled);
    EXPECT_FALSE(p.view.Row(kPSTN).boxEnabled);
}

// DeviceID is read as hex. "1FF" yields 0xFF, the low byte, and lowercase "0a" yields 0x0A.
// Without the key, the address comes from the address text already held, "2A".
TEST_F(PlanFile, KeypadBusAddressFromDeviceId)
{
    struct Case {
        std::string section;
        uint8_t address;
    };
    const Case cases[] = {
        {"[KB3]\r\nDeviceID=23\r\n", 0x23},
        {"[KB3]\r\nDeviceID=1FF\r\n", 0xFF},
        {"[KB3]\r\nDeviceID=0a\r\n", 0x0A},
        {"[KB3]\r\nID=002\r\n", 0x2A}, // no DeviceID: from the text already held
    };
    for (const auto& c : cases) {
        TestProgram t2;
        auto& q = t2.program;
        q.panel.devices[kKB3].addressText = "2A";
        t2.dir.Write("DevParam.INI", c.section);
        ASSERT_TRUE(LoadDeviceParams(q, q.paths.DevParamIniPath)) << c.section;
        EXPECT_EQ(q.panel.devices[kKB3].address, c.address) << c.section;
    }
}

TEST_F(PlanFile, DeviceIdThatIsNoHexNumberFailsWithNothingRestored)
{
    // Each value makes the whole load fail. The CP and KB1 sections earlier in the file are not
    // applied either, the count stays 7, and no row is present, enabled or ticked. Nine hex digits
    // are refused, while the three of "1FF" above are taken.
    for (const char* value : {"", "G1", "2 3", "0x23", "-5", "123456789"}) {
        TestProgram t2;
        auto& q = t2.program;
        t2.dir.Write("DevParam.INI", std::string("[CP]\r\nSV=CP010203ENG000000\r\nFile=cp.hex\r\n"
                                                 "[KB1]\r\nDeviceID=11\r\nSV=x\r\n[KB2]\r\nDeviceID=") +
                                         value + "\r\nSV=y\r\n[DF]\r\nSV=z\r\n");
        q.panel.ExpectedDeviceCount = 7;
        t2.prompts.ExpectMessage("Wrong DeviceID value in section:[KB2]");
        EXPECT_FALSE(LoadDeviceParams(q, q.paths.DevParamIniPath)) << value;
        EXPECT_EQ(q.panel.ExpectedDeviceCount, 7);
        EXPECT_EQ(q.panel.devices[kCP].updateRecord.SV, "");
        EXPECT_EQ(q.panel.devices[kKB1].updateRecord.SV, "");
        // KB2 keeps the address 0x12, not any value parsed from the bad text.
        EXPECT_EQ(q.panel.devices[kKB2].address, 0x12);
        for (int i = 0; i < kDeviceSlots; ++i) {
            EXPECT_FALSE(q.panel.devices[size_t(i)].present);
            EXPECT_FALSE(q.view.Row(i).boxEnabled);
            EXPECT_FALSE(q.view.Row(i).ticked);
        }
        bool logged = false;
        for (const auto& l : q.view.LogLines())
            logged |= l.find("Wrong DeviceID value in section:[KB2]") != std::string::npos;
        EXPECT_TRUE(logged);
    }
}

// A key that is present overwrites the field even when its value is empty, as CPU shows. An absent
// key leaves the earlier value, as File, SA and TargetSV show. ID sets the section suffix.
TEST_F(PlanFile, PresentKeysOverwriteAbsentKeysKeep)
{
    t.dir.Write("DevParam.INI", "[PSTN]\r\nID=001\r\nCPU=\r\nSV=PS010007ENG000000\r\n");
    p.panel.devices[kPSTN].updateRecord = {"PIC18", "pstn.hex", "before", "0400", "7FFF"};
    p.panel.devices[kPSTN].targetSV = "target before";
    ASSERT_TRUE(LoadDeviceParams(p, Path()));
    const auto& rec = p.panel.devices[kPSTN].updateRecord;
    EXPECT_EQ(p.panel.devices[kPSTN].sectionSuffix, "001");
    EXPECT_EQ(rec.CPU, "");                 // present and empty
    EXPECT_EQ(rec.SV, "PS010007ENG000000"); // present
    EXPECT_EQ(rec.File, "pstn.hex");        // absent: kept
    EXPECT_EQ(rec.SA, "0400");
    EXPECT_EQ(p.panel.devices[kPSTN].targetSV, "target before");
}

// A row is ticked on load only when both SV and File are set, as for GSM. PSTN has SV but no file,
// so its box is enabled but it is neither ticked nor editable. HA has a file but no SV, so it is
// not ticked. RF was ticked already and stays so, with its edits enabled.
TEST_F(PlanFile, TickingRules)
{
    t.dir.Write("DevParam.INI", "[PSTN]\r\nSV=PS010007ENG000000\r\nFile=\r\n"
                                "[GSM]\r\nSV=GS010008ENG000000\r\nFile=gsm.hex\r\n"
                                "[HA]\r\nSV=\r\nFile=ha.hex\r\n"
                                "[RF]\r\nSV=\r\nFile=\r\n");
    p.view.SetTicked(kRF, true); // already ticked: stays ticked
    std::vector<int> clicks;
    p.view.onCheckBoxClick = [&](int i) { clicks.push_back(i); };
    ASSERT_TRUE(LoadDeviceParams(p, Path()));

    EXPECT_TRUE(p.view.Row(kPSTN).boxEnabled);
    EXPECT_FALSE(p.view.Row(kPSTN).ticked);
    EXPECT_FALSE(p.view.Row(kPSTN).editsEnabled);
    EXPECT_TRUE(p.view.Row(kGSM).ticked);
    EXPECT_TRUE(p.view.Row(kGSM).editsEnabled);
    EXPECT_FALSE(p.view.Row(kHA).ticked);
    EXPECT_TRUE(p.view.Row(kRF).ticked);
    EXPECT_TRUE(p.view.Row(kRF).editsEnabled);
    // Only GSM's new tick raises a click; RF, already ticked, raises none.
    EXPECT_EQ(clicks, std::vector<int>{kGSM}); // the tick goes through the click handler
}

TEST_F(PlanFile, RowSetterIsCalledWithEnableForEachSection)
{
    t.dir.Write("DevParam.INI", "[LF]\r\n[DF]\r\n[CM]\r\n");
    std::vector<std::pair<int, bool>> calls;
    p.services.setDeviceRow = [&](int i, bool e) { calls.emplace_back(i, e); };
    ASSERT_TRUE(LoadDeviceParams(p, Path()));
    // The setter is called once per section, always with true, in slot order (CM, LF, DF) rather
    // than in the file's order.
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{kCM, true}, {kLF, true}, {kDF, true}}));
}

TEST_F(PlanFile, CpDefaultsFileFromThePlan)
{
    struct Case {
        const char* section;
        bool createFile;
        std::string file;
        bool available;
    };
    // Without a Defaults key the name is emptied. A file beside the program makes it available. A
    // missing file keeps the name but is not available, and "../def.srp" is kept but not available
    // even though that file exists.
    const Case cases[] = {
        {"[CP]\r\nSV=a\r\n", true, "", false},                       // no key: emptied
        {"[CP]\r\nDefaults=def.srp\r\n", true, "def.srp", true},     // present in ExeDir
        {"[CP]\r\nDefaults=def.srp\r\n", false, "def.srp", false},   // missing
        {"[CP]\r\nDefaults=../def.srp\r\n", true, "../def.srp", false}, // not beside the program
    };
    for (const auto& c : cases) {
        TestProgram t2;
        auto& q = t2.program;
        // Each case starts with an earlier defaults file that is available and a checkbox that is
        // enabled, so the load must reset all three.
        q.paths.SetCpDefaultsFile("before.srp");
        q.description.CpDefaultsAvailable = true;
        q.view.SetControlEnabled("CheckBoxDef", true);
        if (c.createFile) {
            t2.dir.Write("def.srp", "x");
            t2.dir.Write("before.srp", "x");
            t2.dir.Write("../def.srp", "x");
        }
        t2.dir.Write("DevParam.INI", c.section);
        ASSERT_TRUE(LoadDeviceParams(q, q.paths.DevParamIniPath));
        EXPECT_EQ(q.paths.CpDefaultsFile(), c.file) << c.section;
        EXPECT_EQ(q.description.CpDefaultsAvailable, c.available) << c.section;
        EXPECT_EQ(q.view.Control("CheckBoxDef").enabled, c.available) << c.section;
        ::unlink((t2.dir.Path() + "/../def.srp").c_str());
    }
}

} // namespace
} // namespace nv
