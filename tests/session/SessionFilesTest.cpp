// DevStatus.INI and the UPD markers.
#include "DeviceRows.h"
#include "Files.h"
#include "Ini.h"
#include "SessionFiles.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {
namespace {

// True only if some log line equals "[12:00:00] " followed by text. The whole line must match, so
// a prefix or a partial text does not count.
bool HasLine(const Program& p, const std::string& text)
{
    const auto& lines = p.view.LogLines();
    return std::find(lines.begin(), lines.end(), "[12:00:00] " + text) != lines.end();
}

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* name;
    std::optional<std::string> file; // nullopt: no DevStatus.INI
    std::string modeBefore;          // SessionMode left by an earlier step
    // Expected return of ReadDeviceStatusFile. It also selects which "Bootload mode:" log line
    // must appear.
    DeviceStatusFileResult result;
    // Expected SessionMode text after reading. An empty string means the mode was cleared.
    std::string modeAfter;
    // Whether the "Get Bootload status from file" line must be logged. In the table it is false
    // only when the file has no [Status] section.
    bool logsFromFile;
};

// Builds DevStatus.INI text with CRLF line ends, and statusLines must supply their own CRLF. With
// mode nullopt no [Status] section is written at all, which is a different case from a [Status]
// section that lacks Mode.
std::string StatusFile(const std::string& statusLines, const std::optional<std::string>& mode)
{
    std::string s = "[Device status]\r\n" + statusLines;
    if (mode)
        s += "[Status]\r\n" + *mode + "\r\n";
    return s;
}

// A missing file reads as Normal. Without a [Status] section, the earlier mode and its result are
// kept. With one, its Mode text replaces the earlier mode even when empty or absent, and only the
// exact, case-sensitive names Init and Bootload change the result. A "Program erased" status
// forces dsBootload even under Mode=Normal or Mode=Init, while values such as "erased" or "erased
// twice" do not.
const ReadCase kReadCases[] = {
    {"NoFile", std::nullopt, "", dsNormal, "Normal", true},
    {"ModeNormal", StatusFile("CP=Program exists\r\n", "Mode=Normal"), "", dsNormal, "Normal", true},
    {"ModeInit", StatusFile("", "Mode=Init"), "", dsInit, "Init", true},
    {"ModeBootload", StatusFile("", "Mode=Bootload"), "", dsBootload, "Bootload", true},
    {"ModeEmpty", StatusFile("", "Mode="), "Bootload", dsNormal, "", true},
    {"ModeOtherCase", StatusFile("", "Mode=BOOTLOAD"), "", dsNormal, "BOOTLOAD", true},
    {"ModeUnknownText", StatusFile("", "Mode=Paused"), "", dsNormal, "Paused", true},
    {"StatusWithoutMode", StatusFile("", "Other=1"), "Bootload", dsNormal, "", true},
    {"NoStatusKeepsEarlierBootload", StatusFile("", std::nullopt), "Bootload", dsBootload, "Bootload", false},
    {"NoStatusKeepsEarlierInit", StatusFile("", std::nullopt), "Init", dsInit, "Init", false},
    {"NoStatusAtStartUp", StatusFile("", std::nullopt), "", dsNormal, "", false},
    {"CpErasedResumes", StatusFile("CP=Program erased\r\n", "Mode=Normal"), "", dsBootload, "Normal", true},
    {"KeypadErasedResumes", StatusFile("KB3=Program erased\r\n", "Mode=Normal"), "", dsBootload, "Normal", true},
    {"DefaultsFileErasedResumes", StatusFile("DF=Program erased\r\n", "Mode=Init"), "", dsBootload, "Init", true},
    {"StatusBeginningWithErasedDoesNotCount", StatusFile("PSTN=erased\r\nCP=erased twice\r\n", "Mode=Normal"),
     "", dsNormal, "Normal", true},
};

// Lets gtest show a case by its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadDeviceStatus : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDeviceStatus, ResultModeAndLog)
{
    const auto& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    // With nullopt the directory is left without DevStatus.INI.
    if (c.file)
        t.dir.Write(DevStatusIniName, *c.file);
    // Seeds the mode that an earlier step would have left; an empty text gives the empty mode.
    p.session.SessionMode = SessionModeState::FromText(c.modeBefore);

    EXPECT_EQ(ReadDeviceStatusFile(p), c.result);
    EXPECT_EQ(p.session.SessionMode.Text(), c.modeAfter);
    EXPECT_EQ(HasLine(p, "Get Bootload status from file:DevStatus.INI"), c.logsFromFile);
    // The array is indexed by the result value, so the strings are listed in the numeric order of
    // dsNormal, dsInit and dsBootload. The line for the returned result must always be logged.
    static const char* kLines[] = {"Bootload mode:NORMAL", "Bootload mode:INIT", "Bootload mode:BOOTLOAD"};
    EXPECT_TRUE(HasLine(p, kLines[c.result]));
    // The file was read, never changed (or created when it was missing).
    EXPECT_TRUE(FileExists(p.paths.DevStatusIniPath));
    if (c.file) {
        // Compared in full with no size limit against the case's own text, CRLF line ends
        // included.
        EXPECT_EQ(*ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX), *c.file);
    }
}

// Test names come from ReadCase::name, so each name must be unique and use only the characters
// gtest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Table, ReadDeviceStatus, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionFiles, ReadingReplacesEveryStatusTextAndCreatesAMissingFile)
{
    test::TestProgram t;
    Program& p = t.program;
    // Every slot first gets a non-empty status, so the check below shows that reading clears all
    // of them.
    for (auto& d : p.panel.devices)
        d.statusText = "Connected";
    p.panel.devices[kCP].mode = "Normal";
    EXPECT_EQ(ReadDeviceStatusFile(p), dsNormal);
    for (const auto& d : p.panel.devices)
        EXPECT_EQ(d.statusText, "");

    // Reading a missing file created it with these three sections in this order. Device status and
    // Device mode each hold one key per slot, and an empty status is written as an empty value.
    const IniFile ini(p.paths.DevStatusIniPath);
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Device status", "Status", "Device mode"}));
    EXPECT_EQ(ini.Keys("Device status").size(), size_t(kDeviceSlots));
    EXPECT_EQ(ini.Keys("Device mode").size(), size_t(kDeviceSlots));
    EXPECT_EQ(ini.ReadString("Status", "Mode", "?"), "Normal");
    EXPECT_EQ(ini.ReadString("Device mode", "CP", "?"), "Normal");
    EXPECT_EQ(ini.ReadString("Device status", "VoiceModule", "?"), "");

    // Only GSM and TUI have keys in this file. Every device without a key, CP among them, ends up
    // with an empty status.
    t.dir.Write(DevStatusIniName, "[Device status]\r\nGSM=Program updated\r\nTUI=Wrong Connection\r\n");
    ReadDeviceStatusFile(p);
    EXPECT_EQ(p.panel.devices[kGSM].statusText, "Program updated");
    EXPECT_EQ(p.panel.devices[kTUI].statusText, "Wrong Connection");
    EXPECT_EQ(p.panel.devices[kCP].statusText, "");
}

// ---------------------------------------------------------------- the session mode

TEST(SessionFiles, TheModeIsSetAndRecordedInOneCallOrDeliberatelyNotRecorded)
{
    test::TestProgram t;
    Program& p = t.program;
    // The empty mode of a fresh connect is a text of its own: written, and logged without a word.
    ASSERT_TRUE(SetSessionMode(p, SessionModeValue::None));
    EXPECT_TRUE(HasLine(p, "Turn mode to:"));
    EXPECT_EQ(*ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX), "[Status]\r\nMode=\r\n");

    // Set only: neither logged nor written, until the next full rewrite.
    SetSessionModeUnrecorded(p, SessionModeValue::Init);
    EXPECT_EQ(p.session.SessionMode.Value(), SessionModeValue::Init);
    EXPECT_FALSE(HasLine(p, "Turn mode to:Init"));
    EXPECT_EQ(*ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX), "[Status]\r\nMode=\r\n");
    // The full rewrite picks up the Init that was only set in memory.
    ASSERT_TRUE(WriteDeviceStatusFile(p));
    EXPECT_EQ(IniFile(p.paths.DevStatusIniPath).ReadString("Status", "Mode", "?"), "Init");

    // A write that fails: the mode is set and logged all the same, the file keeps the old one.
    SetSessionFileWriter([](const std::string&, std::string_view, std::string* error) {
        *error = "read-only file system";
        return false;
    });
    EXPECT_FALSE(SetSessionMode(p, SessionModeValue::Bootload));
    // Cleared right after the call, so later writes in this test no longer go through the failing
    // writer.
    SetSessionFileWriter(nullptr);
    EXPECT_EQ(p.session.SessionMode.Value(), SessionModeValue::Bootload);
    EXPECT_TRUE(HasLine(p, "Turn mode to:Bootload"));
    // The file still holds Init from the last rewrite that succeeded.
    EXPECT_EQ(IniFile(p.paths.DevStatusIniPath).ReadString("Status", "Mode", "?"), "Init");
}

TEST(SessionFiles, AModeOfNoKnownNameIsWrittenBackAsRead)
{
    test::TestProgram t;
    Program& p = t.program;
    // Upper-case BOOTLOAD matches no known name. The result is dsNormal and the value is Other,
    // but the text is kept, so it can be written back unchanged.
    t.dir.Write(DevStatusIniName, "[Status]\r\nMode=BOOTLOAD\r\n");
    EXPECT_EQ(ReadDeviceStatusFile(p), dsNormal);
    EXPECT_EQ(p.session.SessionMode.Value(), SessionModeValue::Other);
    ASSERT_TRUE(WriteDeviceStatusFile(p));
    EXPECT_EQ(IniFile(p.paths.DevStatusIniPath).ReadString("Status", "Mode", "?"), "BOOTLOAD");
    // A mode of the program's own replaces it.
    ASSERT_TRUE(SetSessionMode(p, SessionModeValue::Normal));
    EXPECT_EQ(p.session.SessionMode.Text(), "Normal");
    EXPECT_EQ(IniFile(p.paths.DevStatusIniPath).ReadString("Status", "Mode", "?"), "Normal");
}

// ---------------------------------------------------------------- writing

TEST(SessionFiles, WriteDeviceStatusFileRecordsTheTablesAndReadsBack)
{
    test::TestProgram t;
    Program& p = t.program;
    // This section is not one the status writer produces. It must survive the rewrite, as
    // IsDeviceUpdated checks below.
    t.dir.Write(DevStatusIniName, "[Updated devices]\r\nCP=Program updated\r\n");
    for (int i = 0; i < kDeviceSlots; ++i) {
        p.panel.devices[size_t(i)].statusText = "Program exists";
        p.panel.devices[size_t(i)].mode = "Bootload";
    }
    p.panel.devices[kRF].statusText = "Program erased";
    p.panel.devices[kHA].statusText = std::string(30, ' ');
    // Set without recording, so the mode reaches the file only through this rewrite.
    SetSessionModeUnrecorded(p, SessionModeValue::Bootload);
    // Stored under [Type] "Panel version" and read back below as the integer 2.
    p.panel.PanelType = 2;
    ASSERT_TRUE(WriteDeviceStatusFile(p));

    const IniFile ini(p.paths.DevStatusIniPath);
    EXPECT_EQ(ini.ReadString("Device status", "RF", ""), "Program erased");
    EXPECT_EQ(ini.ReadString("Device mode", "DF", ""), "Bootload");
    EXPECT_EQ(ini.ReadString("Status", "Mode", ""), "Bootload");
    EXPECT_EQ(ini.ReadInteger("Type", "Panel version", -1), 2);
    // Sections written by others stay.
    EXPECT_TRUE(IsDeviceUpdated(p, kCP));

    // Memory is scrambled before reading back, so each expected value must come from the file: the
    // None mode and the "x" statuses would remain if reading skipped them.
    SetSessionModeUnrecorded(p, SessionModeValue::None);
    for (auto& d : p.panel.devices)
        d.statusText = "x";
    // dsBootload follows both from the Bootload mode written above and from RF's "Program erased"
    // status.
    EXPECT_EQ(ReadDeviceStatusFile(p), dsBootload);
    EXPECT_EQ(p.panel.devices[kRF].statusText, "Program erased");
    EXPECT_EQ(p.panel.devices[kCP].statusText, "Program exists");
}

TEST(SessionFiles, SingleKeyWritersAndTheModeLogLine)
{
    test::TestProgram t;
    Program& p = t.program;
    p.panel.PanelType = 1;
    // Each of these writers changes only its own key. Keys written by the earlier calls are still
    // there in the reads below.
    ASSERT_TRUE(WritePanelVersion(p));
    ASSERT_TRUE(SetSessionMode(p, SessionModeValue::Init));
    // kCpParamsUpload is stored as the text "Upload" under [Update CP Parameters] Status.
    ASSERT_TRUE(WriteCPParametersStatus(p, kCpParamsUpload));
    EXPECT_TRUE(HasLine(p, "Turn mode to:Init"));

    const IniFile ini(p.paths.DevStatusIniPath);
    EXPECT_EQ(ini.ReadString("Type", "Panel version", ""), "1");
    EXPECT_EQ(ini.ReadString("Status", "Mode", ""), "Init");
    EXPECT_EQ(ini.ReadString("Update CP Parameters", "Status", ""), "Upload");
}

TEST(SessionFiles, IsDeviceUpdatedOnlyForProgramUpdated)
{
    test::TestProgram t;
    Program& p = t.program;
    EXPECT_FALSE(IsDeviceUpdated(p, kCP)); // no file

    t.dir.Write(DevStatusIniName, "[Status]\r\nMode=Bootload\r\n");
    EXPECT_FALSE(IsDeviceUpdated(p, kCP)); // no section

    ASSERT_TRUE(SetDeviceUpdateStatus(p, kCP, kProgramUpdated));
    // Any status other than kProgramUpdated, here the error text, reads as not updated.
    ASSERT_TRUE(SetDeviceUpdateStatus(p, kKB4, kUpdateErrorText));
    EXPECT_TRUE(IsDeviceUpdated(p, kCP));
    EXPECT_FALSE(IsDeviceUpdated(p, kKB4));
    EXPECT_FALSE(IsDeviceUpdated(p, kPSTN)); // no key
    // Out-of-range indices on either side read as false.
    EXPECT_FALSE(IsDeviceUpdated(p, -1));
    EXPECT_FALSE(IsDeviceUpdated(p, kDeviceSlots));

    // Snapshot used to show that the rejected out-of-range writes leave the file byte for byte as
    // it was.
    const std::string before = *ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX);
    EXPECT_FALSE(SetDeviceUpdateStatus(p, kDeviceSlots, kProgramUpdated));
    EXPECT_FALSE(SetDeviceUpdateStatus(p, -1, kProgramUpdated));
    EXPECT_EQ(*ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX), before);
}

// A DevStatus.INI above the INI limit is not read, so it is not rewritten
// either: the edit fails with the reason and the file stays whole.
TEST(SessionFiles, AnOversizedFileIsNotReplaced)
{
    test::TestProgram t;
    Program& p = t.program;
    t.dir.Write(DevStatusIniName, "");
    // truncate pads the empty file with zero bytes up to one byte over kMaxIniFileBytes, the
    // smallest size beyond the limit.
    ASSERT_EQ(::truncate(p.paths.DevStatusIniPath.c_str(), off_t(kMaxIniFileBytes) + 1), 0);
    // The mode edit must rewrite a file it refuses to read, so it fails instead of replacing that
    // file.
    EXPECT_FALSE(SetSessionMode(p, SessionModeValue::Bootload));
    const auto log = test::LogTexts(p);
    // Only the start of the log line is fixed. rfind(refused, 0) == 0 is a prefix test, so any
    // reason text may follow the path.
    const std::string refused
        = std::string(kLogCantWriteSessionFile) + DevStatusIniName + ": " + p.paths.DevStatusIniPath;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(refused, 0) == 0; }));
    // An unchanged size shows that the file was neither truncated nor replaced by a smaller
    // rewrite.
    struct stat st {};
    ASSERT_EQ(::stat(p.paths.DevStatusIniPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(kMaxIniFileBytes) + 1);
}

// ---------------------------------------------------------------- device lists

TEST(SessionFiles, DeviceListsRoundTripAtAccessLevelZero)
{
    test::TestProgram t;
    Program& p = t.program;
    // The row handler makes ticking update the edits. The second program installs it too, so that
    // loading can be seen to run it.
    InstallDeviceRowHandler(p);
    for (int i : {kCP, kGSM, kLF}) {
        p.view.SetBoxEnabled(i, true);
        p.view.SetTicked(i, true);
    }
    // The hidden flag is saved in its own list, separate from the ticks.
    p.panel.devices[kLF].hidden = true;
    ASSERT_TRUE(SaveDevicesForUpdate(p));
    // The lists are keyed by long names such as "Control Panel" and "Language File", not by the
    // status sections' keys. Each slot is stored as 1 or 0.
    const IniFile ini(p.paths.DevStatusIniPath);
    EXPECT_EQ(ini.ReadString("Device for update", "Control Panel", ""), "1");
    EXPECT_EQ(ini.ReadString("Device for update", "PSTN", ""), "0");
    EXPECT_EQ(ini.ReadString("Device for hidden update", "Language File", ""), "1");
    EXPECT_EQ(ini.Keys("Device for hidden update").size(), size_t(kDeviceSlots));

    // A second program given a copy of the file stands for the next run, so nothing loaded can
    // come from p's memory.
    test::TestProgram u;
    u.dir.Write(DevStatusIniName, *ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX));
    Program& q = u.program;
    InstallDeviceRowHandler(q);
    ASSERT_TRUE(LoadDevicesForUpdate(q));
    for (int i = 0; i < kDeviceSlots; ++i) {
        const bool sel = i == kCP || i == kGSM || i == kLF;
        EXPECT_EQ(q.view.Row(i).ticked, sel) << DeviceKey(i);
        // The click handler ran: the edits follow the restored tick.
        EXPECT_EQ(q.view.Row(i).editsEnabled, sel) << DeviceKey(i);
        EXPECT_EQ(q.panel.devices[size_t(i)].hidden, i == kLF) << DeviceKey(i);
    }
    // GSM was ticked in the file, and loading sets GsmExpected from that.
    EXPECT_TRUE(q.panel.GsmExpected);
}

TEST(SessionFiles, DeviceListsReadNumbersAndIgnoreHiddenFlagsAboveLevelZero)
{
    test::TestProgram t;
    Program& p = t.program;
    InstallDeviceRowHandler(p);
    // At level 1 the hidden list is neither applied on loading nor rewritten on saving.
    p.settings.AccessLevel = 1;
    p.panel.devices[kHA].hidden = true;
    p.view.SetTicked(kPSTN, true); // unticked by the file below
    // Non-zero numbers, 2 and -1 included, count as ticked, while "yes" and 0 count as unticked.
    // Unticking PSTN runs the handler, which greys its edits.
    t.dir.Write(DevStatusIniName,
                "[Device for update]\r\nControl Panel=2\r\nPSTN=yes\r\nHA=-1\r\nGSM=0\r\n"
                "[Device for hidden update]\r\nControl Panel=1\r\n");
    ASSERT_TRUE(LoadDevicesForUpdate(p));
    EXPECT_TRUE(p.view.Row(kCP).ticked);
    EXPECT_FALSE(p.view.Row(kPSTN).ticked);
    EXPECT_FALSE(p.view.Row(kPSTN).editsEnabled);
    EXPECT_TRUE(p.view.Row(kHA).ticked);
    EXPECT_FALSE(p.panel.GsmExpected);
    // The file's hidden entry for Control Panel is ignored, and HA's flag in memory stays set.
    EXPECT_FALSE(p.panel.devices[kCP].hidden);
    EXPECT_TRUE(p.panel.devices[kHA].hidden);

    // Marking CP hidden now must not reach the file either.
    p.panel.devices[kCP].hidden = true;
    ASSERT_TRUE(SaveDevicesForUpdate(p));
    const IniFile ini(p.paths.DevStatusIniPath);
    // Saving at level 1 leaves the hidden list as it was.
    EXPECT_EQ(ini.Keys("Device for hidden update"), (std::vector<std::string>{"Control Panel"}));
}

TEST(SessionFiles, LoadingDeviceListsWithoutTheFileSaysSo)
{
    test::TestProgram t;
    Program& p = t.program;
    // The expected message carries the full path, and the caption is AppTitle.
    t.prompts.ExpectMessage("File not exists:" + p.paths.DevStatusIniPath);
    EXPECT_FALSE(LoadDevicesForUpdate(p));
    EXPECT_EQ(t.prompts.messages.at(0).caption, AppTitle);
}

// ---------------------------------------------------------------- markers

TEST(SessionFiles, MarkersAreCreatedFoundAndDeletedWithTheStatusFile)
{
    test::TestProgram t;
    Program& p = t.program;
    // Marker names are a device key followed by ".UPD".
    EXPECT_EQ(MarkerFileName(kCP), "CP.UPD");
    EXPECT_EQ(MarkerFileName(kCM), "CM.UPD");
    EXPECT_EQ(MarkerFileName(kVoiceModule), "VoiceModule.UPD");

    // Each marker is created empty, and MarkerFileExists reports it only after creation.
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_FALSE(MarkerFileExists(p, i));
        ASSERT_TRUE(CreateMarkerFile(p, MarkerFileName(i)));
        EXPECT_TRUE(MarkerFileExists(p, i));
        EXPECT_EQ(ReadWholeFile(t.dir.File(MarkerFileName(i)), SIZE_MAX), std::string());
    }
    // A marker over an existing file leaves it empty.
    t.dir.Write("KB1.UPD", "left over");
    ASSERT_TRUE(CreateMarkerFile(p, "KB1.UPD"));
    EXPECT_EQ(ReadWholeFile(t.dir.File("KB1.UPD"), SIZE_MAX), std::string());

    // The parameter file and the unrelated .UPD must survive DeleteSessionFiles. The status file
    // and its ".tmp~" leftover must go.
    t.dir.Write(DevParamIniName, "[CP]\r\nFile=cp.mhx\r\n");
    t.dir.Write(DevStatusIniName, "[Status]\r\nMode=Bootload\r\n");
    t.dir.Write("DevStatus.INI.tmp~", "[Sta");
    t.dir.Write("Other.UPD", "");
    DeleteSessionFiles(p);
    for (int i = 0; i < kDeviceSlots; ++i)
        EXPECT_FALSE(MarkerFileExists(p, i)) << DeviceKey(i);
    EXPECT_FALSE(FileExists(p.paths.DevStatusIniPath));
    EXPECT_FALSE(FileExists(p.paths.DevStatusIniPath + ".tmp~"));
    EXPECT_EQ(ReadWholeFile(p.paths.DevParamIniPath, SIZE_MAX), "[CP]\r\nFile=cp.mhx\r\n");
    EXPECT_TRUE(FileExists(t.dir.File("Other.UPD")));

    // Nothing left to delete is no problem.
    DeleteSessionFiles(p);
    // A second delete with nothing left to remove shows no prompt.
    EXPECT_TRUE(t.prompts.Shown().empty());
}

TEST(SessionFiles, AMarkerThatCannotBeCreatedIsReportedAndTheRunGoesOn)
{
    test::TestProgram t;
    Program& p = t.program;
    // A directory with the marker's name makes creation fail. The message caption is then the
    // marker's full path.
    ASSERT_EQ(::mkdir(t.dir.File("ZE2.UPD").c_str(), 0755), 0); // in the marker's way
    t.prompts.ExpectMessage("I/O Error create file...");
    EXPECT_FALSE(CreateMarkerFile(p, "ZE2.UPD"));
    EXPECT_EQ(t.prompts.messages.at(0).caption, t.dir.File("ZE2.UPD"));

    t.prompts.ExpectMessage("I/O Error create file...");
    // A name leading into the parent directory is refused with the same message.
    EXPECT_FALSE(CreateMarkerFile(p, "../CP.UPD"));
}

// ---------------------------------------------------------------- power cuts

// Replaces the disk writer for one test: the first `goodWrites` writes go
// through, the next one is cut off by a "power cut" halfway through its
// temporary file.
class PowerCut {
public:
    // The lambda captures this, and the destructor clears the writer, so instances must not
    // overlap. The installed writer is shared, and any destructor would clear it for all of them.
    explicit PowerCut(int goodWrites) : left_(goodWrites)
    {
        SetSessionFileWriter([this](const std::string& path, std::string_view data, std::string* error) {
            // writes counts every call, the cut one included. lastData holds that call's full
            // data, not the half that reaches the disk.
            ++writes;
            lastData = std::string(data);
            // Post-decrement: with goodWrites 2, calls one and two see 2 and 1 and go through, and
            // call three sees 0 and is cut.
            if (left_-- > 0)
                return WriteFileAtomic(path, data, error);
            // Half the data goes to path + ".tmp~" as a torn temporary file, and the real file is
            // not touched. The throw then stands for the process stopping.
            WriteFileAtomic(path + ".tmp~", data.substr(0, data.size() / 2));
            throw std::runtime_error("power cut");
        });
    }
    ~PowerCut() { SetSessionFileWriter(nullptr); }
    int writes = 0;
    std::string lastData;

private:
    int left_;
};

TEST(SessionFiles, ARewriteOfTheStatusFileIsOneWrite)
{
    test::TestProgram t;
    Program& p = t.program;
    // 100 good writes is more than this test makes, so the writer here only counts and records.
    PowerCut disk(100);
    SetSessionModeUnrecorded(p, SessionModeValue::Bootload);
    ASSERT_TRUE(WriteDeviceStatusFile(p));
    EXPECT_EQ(disk.writes, 1);
    const MemIniFile written(disk.lastData);
    // All four sections, Type included, arrive in the single write.
    EXPECT_EQ(written.Sections(), (std::vector<std::string>{"Device status", "Status", "Device mode", "Type"}));

    ASSERT_TRUE(SaveDevicesForUpdate(p));
    // Saving the device lists is one more whole-file write.
    EXPECT_EQ(disk.writes, 2);
}

TEST(SessionFiles, APowerCutBetweenTwoWritesLeavesTheEarlierFileWhole)
{
    test::TestProgram t;
    Program& p = t.program;
    InstallDeviceRowHandler(p);
    // PSTN is ticked so that the device list has an entry to recover after the cut.
    p.view.SetTicked(kPSTN, true);
    // Created before the writer is replaced, so this marker is not among the counted writes.
    ASSERT_TRUE(CreateMarkerFile(p, "CP.UPD"));
    std::string afterModeWrite;
    {
        // Two writes pass, the device lists and then the mode. The third, the full status rewrite,
        // is cut. The block's end clears the writer before the files are checked.
        PowerCut disk(2);
        // The update records its device lists and the bootload mode; the
        // power fails while the device status is being rewritten.
        ASSERT_TRUE(SaveDevicesForUpdate(p));
        ASSERT_TRUE(SetSessionMode(p, SessionModeValue::Bootload));
        // Snapshot taken after the second write, the last one that finished.
        afterModeWrite = *ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX);
        p.panel.devices[kPSTN].statusText = "Program erased";
        p.panel.PanelType = 2;
        EXPECT_THROW(WriteDeviceStatusFile(p), std::runtime_error);
        // Three calls reached the writer, and the third one threw.
        EXPECT_EQ(disk.writes, 3);
    }
    // The file is the one of the last finished write, byte for byte ...
    EXPECT_EQ(*ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX), afterModeWrite);
    EXPECT_TRUE(FileExists(p.paths.DevStatusIniPath + ".tmp~"));

    // ... so the next program run resumes the session with its device list
    // and its marker.
    test::TestProgram next;
    // The next run starts from copies of the surviving file, the torn temporary file and the
    // marker.
    next.dir.Write(DevStatusIniName, afterModeWrite);
    next.dir.Write("DevStatus.INI.tmp~", *ReadWholeFile(p.paths.DevStatusIniPath + ".tmp~", SIZE_MAX));
    next.dir.Write("CP.UPD", "");
    Program& q = next.program;
    InstallDeviceRowHandler(q);
    // The Bootload mode from the last finished write makes the read resume in bootload, even with
    // the torn ".tmp~" file present.
    EXPECT_EQ(ReadDeviceStatusFile(q), dsBootload);
    ASSERT_TRUE(LoadDevicesForUpdate(q));
    // PSTN's tick comes from the device list in the first write, which the mode write kept.
    EXPECT_TRUE(q.view.Row(kPSTN).ticked);
    EXPECT_TRUE(MarkerFileExists(q, kCP));
}

TEST(SessionFiles, AFailedWriteIsLoggedAndKeepsTheOldFile)
{
    test::TestProgram t;
    Program& p = t.program;
    // The old file holds Bootload, and the failing writer must leave it as it is.
    t.dir.Write(DevStatusIniName, "[Status]\r\nMode=Bootload\r\n");
    SetSessionFileWriter([](const std::string&, std::string_view, std::string* error) {
        *error = "no space left on device";
        return false;
    });
    EXPECT_FALSE(SetSessionMode(p, SessionModeValue::Normal));
    SetSessionFileWriter(nullptr);
    // The log line carries the file name and the writer's error text.
    EXPECT_TRUE(HasLine(p, "Can't write session file DevStatus.INI: no space left on device"));
    EXPECT_EQ(*ReadWholeFile(p.paths.DevStatusIniPath, SIZE_MAX), "[Status]\r\nMode=Bootload\r\n");
}

} // namespace
} // namespace nv
