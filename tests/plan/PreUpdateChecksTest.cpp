/*
 * Tests the two checks run before programming. CheckHexFilesPresence reads the update description,
 * stores each ticked device's firmware file name in its record and looks for those files beside
 * the data file. CheckUpdateParameters sends each ticked device's record to an injected check, and
 * applies its own address bounds and file test to the voice memory. The HexFiles fixture puts the
 * description in a "data" subfolder and stubs its verification. It also routes checkbox clicks to
 * plan::SetDeviceRow. UpdateParameters adds a stub record check that logs each call and can fail
 * one chosen index.
 */
#include "Files.h"
#include "PlanFixture.h"
#include "PreUpdateChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <tuple>
#include <vector>

namespace nv {
namespace {

using test::PlanTest;
using test::TestProgram;

// Gives an empty string when getcwd fails, for example when the path does not fit the buffer. The
// test compares the folder before and after a check to show the check never changes it.
std::string CurrentDir()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

// An update description in a data folder of its own, apart from ExeDir.
class HexFiles : public PlanTest {
protected:
    // mkdir errors are ignored, so building a second fixture over an existing folder still works.
    HexFiles()
    {
        ::mkdir(t.dir.File("data").c_str(), 0755);
        // Both paths point into the subfolder, so a file written at the top of t.dir counts as
        // outside the data folder; several tests depend on this to show where the lookup happens.
        p.paths.DataFileDir = t.dir.File("data");
        p.paths.DataFilePath = t.dir.File("data/Update.INI");
        // Passes only when verifyResult is set and the file has an "Update version" section.
        // verifiedPath lets a test confirm which path was handed to the verification.
        p.services.descriptionChecks.verifyDataFile = [this](Program&, const std::string& path, MemIniFile& ini) {
            verifiedPath = path;
            return verifyResult && ini.SectionExists("Update version");
        };
        // Clicks call SetDeviceRow with the row's current box state, as the shared handler in the
        // program does.
        p.view.onCheckBoxClick = [this](int i) { plan::SetDeviceRow(p, i, p.view.Row(i).boxEnabled); };
    }
    // Always writes the version section first, with CRLF line ends. Called with "", the file holds
    // nothing but that section.
    void Description(const std::string& sections)
    {
        t.dir.Write("data/Update.INI", "[Update version]\r\nVersion=1\r\n" + sections);
    }
    void Firmware(const std::string& name) { t.dir.Write("data/" + name, ":00000001FF\r\n"); }
    // Puts a row in the state of a device chosen for update. The suffix picks the description
    // section: kCP with "001" reads [CP001], while kZE3 with "001" reads [HZE001].
    void Select(int i, const std::string& suffix)
    {
        p.panel.devices[size_t(i)].sectionSuffix = suffix;
        p.view.SetBoxEnabled(i, true);
        p.view.SetTicked(i, true);
        p.view.SetEditsEnabled(i, true);
    }

    bool verifyResult = true;
    std::string verifiedPath;
};

// With nothing ticked, the presence check logs only its header between spacer lines of three and
// two spaces. Both checks pass without a message.
TEST_F(HexFiles, NothingTickedPasses)
{
    Description("");
    EXPECT_TRUE(CheckHexFilesPresence(p, p.paths.DataFilePath));
    EXPECT_EQ(Log(), (std::vector<std::string>{"   ", "Checking HEX files presence.", "  "}));
    EXPECT_TRUE(CheckUpdateParameters(p));
    EXPECT_TRUE(t.prompts.messages.empty());
}

TEST_F(HexFiles, FileNamesGoIntoTheRecordsAndAreFoundInTheDataFolder)
{
    Description("[CP001]\r\nFile=cp.hex\r\n[KB002]\r\nFile=kb.hex\r\n[HZE001]\r\nFile=ze.hex\r\n"
                "[LF003]\r\nFile=lf.hex\r\n");
    for (const char* f : {"cp.hex", "kb.hex", "ze.hex", "lf.hex"})
        Firmware(f);
    Select(kCP, "001");
    Select(kKB2, "002");
    Select(kZE3, "001");
    Select(kLF, "003");
    // The working folder is taken before the check so the check can be shown not to change it.
    const std::string cwd = CurrentDir();
    EXPECT_TRUE(CheckHexFilesPresence(p, p.paths.DataFilePath));
    EXPECT_EQ(CurrentDir(), cwd); // the process-wide folder is left alone
    EXPECT_EQ(verifiedPath, p.paths.DataFilePath);
    EXPECT_EQ(p.panel.devices[kCP].updateRecord.File, "cp.hex");
    EXPECT_EQ(p.panel.devices[kKB2].updateRecord.File, "kb.hex");
    EXPECT_EQ(p.panel.devices[kZE3].updateRecord.File, "ze.hex");
    EXPECT_EQ(p.panel.devices[kLF].updateRecord.File, "lf.hex");
    EXPECT_EQ(p.panel.devices[kKB1].updateRecord.File, ""); // not ticked
    const auto log = Log();
    // One "Check ... Hex file presence" line is logged per ticked device, between the same spacers
    // as an empty run.
    const std::vector<std::string> expected = {"   ",
                                               "Checking HEX files presence.",
                                               "Check CP Hex file presence",
                                               "Check KB2 Hex file presence",
                                               "Check ZE3 Hex file presence",
                                               "Check LF Hex file presence",
                                               "  "};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(p.view.Row(kKB2).ticked);
}

// A single failing run collects every missing entry, then reports them together.
TEST_F(HexFiles, MissingFilesAreListedInOneMessageInIndexOrder)
{
    // KB1 has no File key, the PSTN names a file that is not there, the GSM's is.
    Description("[PSTN001]\r\nFile=pstn.hex\r\n[GSM001]\r\nFile=gsm.hex\r\n[KB002]\r\nCPU=PIC16\r\n");
    Firmware("gsm.hex");
    // A file of the right name in the program's folder does not count, because the lookup uses
    // DataFileDir.
    t.dir.Write("pstn.hex", "in the program's folder, not beside the data file");
    Select(kPSTN, "001");
    Select(kGSM, "001");
    Select(kKB1, "002");
    // Each missing name sits on its own line after five spaces. A device whose section has no File
    // key appears as "- KB1" padded with spaces, and it comes after pstn.hex.
    const std::string text = "The following file(s) has not been found in the " + p.paths.DataFileDir +
                             " folder:\r\n\r\n     pstn.hex\r\n     - KB1     \r\n\r\nThe update has been aborted!";
    t.prompts.ExpectMessage("The following file(s) has not been found");
    EXPECT_FALSE(CheckHexFilesPresence(p, p.paths.DataFilePath));
    ASSERT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_EQ(t.prompts.messages[0].text, text);
    EXPECT_EQ(t.prompts.messages[0].caption, AppTitle);
    // Both failing rows lose their tick, box and edits. GSM, whose file exists, keeps them.
    for (int i : {kPSTN, kKB1}) {
        EXPECT_FALSE(p.view.Row(i).ticked) << i;
        EXPECT_FALSE(p.view.Row(i).boxEnabled) << i;
        EXPECT_FALSE(p.view.Row(i).editsEnabled) << i;
    }
    EXPECT_TRUE(p.view.Row(kGSM).ticked);
    EXPECT_TRUE(p.view.Row(kGSM).boxEnabled);
    EXPECT_TRUE(Logged("Missing file:pstn.hex"));
    // The device with no File key logs "Missing file:" with nothing after it.
    EXPECT_TRUE(Logged("Missing file:"));
    EXPECT_TRUE(Logged("Hex files missing"));
    // The closing spacer is logged on failure too.
    EXPECT_EQ(Log().back(), "  ");
}

// The names are a parent reference, a subfolder, an absolute path, a backslash parent and a bare
// "..". Each is refused even though the file it points at exists.
TEST_F(HexFiles, NamesWithAFolderPartAreRefused)
{
    // Each of these exists, but not as a plain name beside the data file.
    ::mkdir(t.dir.File("data/sub").c_str(), 0755);
    Firmware("sub/inner.hex");
    t.dir.Write("outside.hex", "x");
    const std::vector<std::string> names = {"../outside.hex", "sub/inner.hex", t.dir.File("outside.hex"),
                                            "..\\outside.hex", ".."};
    for (const std::string& name : names) {
        // A fresh program for each name gives a clean row and log. It shares the data paths, and
        // Description rewrites the shared data file on every round.
        TestProgram t2;
        auto& q = t2.program;
        q.paths.DataFileDir = p.paths.DataFileDir;
        q.paths.DataFilePath = p.paths.DataFilePath;
        // The copied verification stub still writes into this fixture's verifiedPath.
        q.services.descriptionChecks = p.services.descriptionChecks;
        Description("[CP001]\r\nFile=" + name + "\r\n");
        q.panel.devices[kCP].sectionSuffix = "001";
        q.view.SetBoxEnabled(kCP, true);
        q.view.SetTicked(kCP, true);
        t2.prompts.ExpectMessage("     " + name + "\r\n");
        EXPECT_FALSE(CheckHexFilesPresence(q, q.paths.DataFilePath)) << name;
        // A refused name is never stored in the record.
        EXPECT_EQ(q.panel.devices[kCP].updateRecord.File, "") << name;
        EXPECT_FALSE(q.view.Row(kCP).ticked);
        bool refused = false;
        // This program's raw log is scanned directly, because Log() reads only the fixture's own
        // program.
        for (const auto& l : q.view.LogLines())
            refused |= l.find("Firmware file name with a folder part refused:" + name) != std::string::npos;
        EXPECT_TRUE(refused) << name;
    }
}

// No description has been written yet. The check fails and logs that the INI file does not exist,
// and the row is left as it was.
TEST_F(HexFiles, MissingOrUnsoundDataFile)
{
    Select(kCP, "001");
    EXPECT_FALSE(CheckHexFilesPresence(p, p.paths.DataFilePath));
    EXPECT_TRUE(Logged("INI File:" + p.paths.DataFilePath + " not exists."));
    EXPECT_TRUE(p.view.Row(kCP).ticked);

    Description("[CP001]\r\nFile=cp.hex\r\n");
    // A description that fails verification stops the check right after the header. The closing
    // spacer and the message are never reached, and the row is untouched.
    verifyResult = false;
    ClearLog();
    EXPECT_FALSE(CheckHexFilesPresence(p, p.paths.DataFilePath));
    EXPECT_EQ(LogSinceClear(), (std::vector<std::string>{"   ", "Checking HEX files presence."}));
    EXPECT_TRUE(p.view.Row(kCP).ticked);
    EXPECT_TRUE(p.view.Row(kCP).boxEnabled);
    EXPECT_TRUE(t.prompts.messages.empty());
}

class UpdateParameters : public HexFiles {
protected:
    UpdateParameters()
    {
        // Records every argument and fails only for index `failing`, which is -1 by default, so
        // nothing fails.
        p.services.descriptionChecks.checkRecord = [this](Program&, int i, const std::string& suffix,
                                                          const std::string& cpu, const std::string& file,
                                                          const std::string& sa, const std::string& ea) {
            recordCalls.emplace_back(i, suffix, cpu, file, sa, ea);
            return i != failing;
        };
    }
    void Voice(const std::string& sa, const std::string& ea, const std::string& file = "voice.hex")
    {
        Select(kVoice, "003");
        p.panel.devices[kVoice].updateRecord = {"PIC16", file, "VM010000ENG000000", sa, ea};
    }
    int failing = -1;
    std::vector<std::tuple<int, std::string, std::string, std::string, std::string, std::string>> recordCalls;
};

TEST_F(UpdateParameters, TickedDevicesGoThroughTheCheckBeforeProgramming)
{
    Select(kGSM, "001");
    Select(kDF, "003");
    // HA is enabled but not ticked, so its record is never checked.
    p.view.SetBoxEnabled(kHA, true); // enabled but not ticked: not checked
    p.panel.devices[kGSM].updateRecord = {"PIC18", "gsm.hex", "sv", "0400", "7FFF"};
    EXPECT_TRUE(CheckUpdateParameters(p));
    ASSERT_EQ(recordCalls.size(), 2u);
    EXPECT_EQ(recordCalls[0], std::make_tuple(int(kGSM), std::string("001"), std::string("PIC18"),
                                              std::string("gsm.hex"), std::string("0400"), std::string("7FFF")));
    // DF is checked after GSM, with its record left empty.
    EXPECT_EQ(std::get<0>(recordCalls[1]), int(kDF));
    EXPECT_TRUE(t.prompts.messages.empty());
}

TEST_F(UpdateParameters, FailureMessageByAccessLevel)
{
    // Only level 1 adds the pointer to the log. Levels 0 and 2 get the same text.
    const std::pair<int, const char*> cases[] = {
        {0, "Wrong update parameters for selected devices!."},
        {1, "Wrong update parameters for selected devices!. See LOG data for details."},
        {2, "Wrong update parameters for selected devices!."},
    };
    for (const auto& [level, text] : cases) {
        TestProgram t2;
        auto& q = t2.program;
        q.settings.AccessLevel = level;
        q.view.SetTicked(kPSTN, true);
        q.view.SetTicked(kGSM, true);
        std::vector<int> checked;
        // Generic lambda parameters stand in for the five string arguments.
        q.services.descriptionChecks.checkRecord = [&](Program&, int i, auto&, auto&, auto&, auto&, auto&) {
            checked.push_back(i);
            return i != kPSTN;
        };
        t2.prompts.ExpectMessage(text);
        EXPECT_FALSE(CheckUpdateParameters(q));
        ASSERT_EQ(t2.prompts.messages.size(), 1u);
        EXPECT_EQ(t2.prompts.messages[0].text, text);
        // A failure does not stop the loop. Both ticked devices are checked, in this order.
        EXPECT_EQ(checked, (std::vector<int>{kPSTN, kGSM})); // goes on after a failure
        EXPECT_TRUE(q.view.Row(kPSTN).ticked);               // changes no row
        bool logged = false;
        for (const auto& l : q.view.LogLines())
            logged |= l.size() > 11 && l.substr(11) == "Wrong update parameters for selected devices!";
        EXPECT_TRUE(logged);
    }
}

// Traced from the cases: both addresses must be hex, the last address may be at most 7FFFFF, and
// the start must be strictly below the last. That is why 7FFFFE to 7FFFFF passes while 7FFFFF to
// 7FFFFF fails on the start address.
TEST_F(UpdateParameters, VoiceMemoryAddressBounds)
{
    struct Case {
        const char* sa;
        const char* ea;
        bool ok;
        const char* why; // the line that says why it failed
    };
    const Case cases[] = {
        {"000000", "7FFFFF", true, nullptr},
        {"7FFFFE", "7FFFFF", true, nullptr},
        {"7FFFFF", "7FFFFF", false, "Wrong Start Address:7FFFFF for device:Voice Memory"},
        {"001000", "000FFF", false, "Wrong Last Address:000FFF for device:Voice Memory"},
        {"000000", "800000", false, "Wrong Last Address:800000 for device:Voice Memory"},
        {"12G4", "7FFFFF", false, "Wrong address value for device:Voice Memory"},
        {"000000", "", false, "Wrong address value for device:Voice Memory"},
    };
    for (const auto& c : cases) {
        TestProgram t2;
        auto& q = t2.program;
        q.paths.DataFileDir = p.paths.DataFileDir;
        Firmware("voice.hex");
        q.view.SetTicked(kVoice, true);
        q.panel.devices[kVoice].updateRecord = {"PIC16", "voice.hex", "sv", c.sa, c.ea};
        if (!c.ok)
            t2.prompts.ExpectMessage("Wrong update parameters");
        EXPECT_EQ(CheckUpdateParameters(q), c.ok) << c.sa << "-" << c.ea;
        std::vector<std::string> lines;
        for (const auto& l : q.view.LogLines())
            lines.push_back(l.substr(11));
        // Every run logs a spacer, a header naming the device, its ID, processor and file, and
        // then both addresses exactly as given.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], " ");
        EXPECT_EQ(lines[1], "Check update parameters for device:Voice Memory ID:EF    Processor:PIC16  HexFile:voice.hex");
        EXPECT_EQ(lines[2], std::string("Start Address:") + c.sa + "  Last Address:" + c.ea);
        if (c.why) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.why), lines.end()) << c.sa << "-" << c.ea;
        }
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Missing Hex file: voice.hex !"), lines.end());
    }
}

// voice.hex exists only in the program's folder. The missing file is logged, but the result stays
// true.
TEST_F(UpdateParameters, VoiceMemoryFileIsLookedUpBesideTheDataFile)
{
    Voice("000000", "7FFFFF", "voice.hex");
    t.dir.Write("voice.hex", "only in the program's folder");
    EXPECT_TRUE(CheckUpdateParameters(p)); // a missing file does not change the result
    EXPECT_TRUE(Logged("Missing Hex file: voice.hex !"));

    Firmware("voice.hex");
    ClearLog();
    EXPECT_TRUE(CheckUpdateParameters(p));
    for (const auto& l : LogSinceClear())
        EXPECT_EQ(l.find("Missing Hex file"), std::string::npos);
}

// The address "ZZ" cannot be read, so the file test is skipped: absent.hex is never reported even
// though it does not exist.
TEST_F(UpdateParameters, UnreadableVoiceAddressSkipsTheFileTest)
{
    Voice("ZZ", "7FFFFF", "absent.hex");
    t.prompts.ExpectMessage("Wrong update parameters");
    EXPECT_FALSE(CheckUpdateParameters(p));
    EXPECT_FALSE(LoggedContaining("Missing Hex file"));
}

// Reversed addresses and an absent file would otherwise fail or be logged. A voice memory marked
// identical is skipped entirely: the log stays empty and the record check is never called.
TEST_F(UpdateParameters, IdenticalVoiceMemoryIsNeitherLoggedNorChecked)
{
    Voice("7FFFFF", "000000", "absent.hex");
    p.panel.devices[kVoice].identical = true;
    EXPECT_TRUE(CheckUpdateParameters(p));
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(recordCalls.empty()); // the voice memory never goes to the common check
}

} // namespace
} // namespace nv
