// Load File and the update data file loader.
#include "Files.h"
#include "Ini.h"
#include "LoadFile.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {
namespace {

// Fixture for Load File and the update data file loader, on a fresh TestProgram with an "updates"
// folder in its temporary directory.
class LoadFile : public ::testing::Test {
protected:
    // The constructor sets Update enabled and Connect disabled, so each test can see Load File
    // switch them.
    LoadFile()
    {
        // The state Load File starts from: Update possible after an earlier Connect.
        p.view.SetControlEnabled("BitBtnUpdate", true);
        p.view.SetControlEnabled("BitBtnConnect", false);
        ::mkdir(t.dir.File("updates").c_str(), 0755);
    }
    std::string BootDataFile() const
    {
        return IniFile(p.paths.BootIniPath).ReadString("Update", "Data File", "<none>");
    }
    test::TestProgram t;
    Program& p = t.program;
};

// Choosing a file stores its path and its folder, with a trailing slash, both in memory and in the
// boot INI.
TEST_F(LoadFile, ChoosingAFileStoresItsPathAndFolderAndNeedsANewConnect)
{
    t.dir.Write("updates/Panel.dat", "QUJD");
    t.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=3\r\n");
    const std::string chosen = t.dir.File("updates/Panel.dat");
    t.prompts.ExpectOpen(chosen);
    AcLoadFileExecute(p);

    // The first open-dialog request records the title, the "*.dat" pattern and the executable's
    // folder as the starting directory.
    const auto& req = t.prompts.fileDialogs.at(0);
    EXPECT_EQ(req.title, "Load");
    EXPECT_EQ(req.fileName, "*.dat");
    EXPECT_EQ(req.initialDir, p.paths.ExeDir);

    EXPECT_EQ(p.paths.DataFilePath, chosen);
    EXPECT_EQ(p.paths.DataFileDir, t.dir.File("updates/"));
    EXPECT_EQ(BootDataFile(), chosen);
    // The rest of the boot INI stays.
    EXPECT_EQ(IniFile(p.paths.BootIniPath).ReadInteger("Comm settings", "CommPort", 0), 3);
    // A new file turns Connect on and Update and P2WMerge off; only a later Connect offers Update
    // again.
    EXPECT_TRUE(p.view.Control("BitBtnConnect").enabled);
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_FALSE(p.view.Control("P2WMerge").enabled);
    // The description is read at Connect, not here.
    EXPECT_EQ(p.view.MemoIniText(), "");
}

// Every hex file the description names is written first, since the merge check looks at the Voice,
// LF and DF sections of each newly loaded file.
TEST_F(LoadFile, TwoWPMergeFollowsTheMergeCheckOfTheNewFile)
{
    t.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=3\r\n");
    for (const char* f : {"updates/voice.hex", "updates/lf.hex", "updates/df.hex"})
        t.dir.Write(f, ":00000001FF\r\n");
    const std::string merge = "[Update version]\r\nVersion=1\r\n"
                              "[CP001]\r\nSV=CP020104ENG000000\r\n"
                              "[Voice003]\r\nFile=voice.hex\r\n"
                              "[LF003]\r\nSV=LF020001ENG000000\r\nSA=1A000\r\nFile=lf.hex\r\n"
                              "[DF003]\r\nSA=2F000\r\nFile=df.hex\r\n";
    t.dir.Write("updates/2W.dat", EncodeDatText(merge));
    t.prompts.ExpectOpen(t.dir.File("updates/2W.dat"));
    AcLoadFileExecute(p);
    EXPECT_TRUE(p.view.Control("P2WMerge").enabled);
    // The SA value "1A000" is read as hex, giving 0x1A000.
    EXPECT_EQ(p.description.MergeLfAddress, 0x1A000u);

    // The same description without its DF section: the button goes off.
    t.dir.Write("updates/other.dat", EncodeDatText(merge.substr(0, merge.find("[DF003]"))));
    t.prompts.ExpectOpen(t.dir.File("updates/other.dat"));
    AcLoadFileExecute(p);
    EXPECT_FALSE(p.view.Control("P2WMerge").enabled);
    // The voice file name from the first file does not survive the load of the second.
    EXPECT_EQ(p.description.MergeVoiceFile, "");
}

// The three answers are a cancelled dialog, an empty name and a path that does not exist. Each
// must leave the paths, the boot INI entry and both buttons as they were.
TEST_F(LoadFile, CancelOrAMissingFileChangesNothing)
{
    t.dir.Write(BootIniName, "[Update]\r\nData File=/old/Update.INI\r\n");
    p.paths.DataFilePath = "/old/Update.INI";
    p.paths.DataFileDir = "/old/";
    // The loop variable is a copy, so each answer is queued as its own value.
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>(""),
                                              std::optional<std::string>(t.dir.File("updates/gone.dat"))}) {
        t.prompts.ExpectOpen(answer);
        AcLoadFileExecute(p);
        EXPECT_EQ(p.paths.DataFilePath, "/old/Update.INI");
        EXPECT_EQ(p.paths.DataFileDir, "/old/");
        EXPECT_EQ(BootDataFile(), "/old/Update.INI");
        EXPECT_TRUE(p.view.Control("BitBtnUpdate").enabled);
        EXPECT_FALSE(p.view.Control("BitBtnConnect").enabled);
    }
}

// A folder named like the file shows that only the last path part is dropped:
// "Panel.dat/Panel.dat" gives the folder "Panel.dat/".
TEST_F(LoadFile, AFolderNamedLikeTheFileIsKeptWhole)
{
    ::mkdir(t.dir.File("Panel.dat").c_str(), 0755);
    t.dir.Write("Panel.dat/Panel.dat", "x");
    t.prompts.ExpectOpen(t.dir.File("Panel.dat/Panel.dat"));
    AcLoadFileExecute(p);
    EXPECT_EQ(p.paths.DataFileDir, t.dir.File("Panel.dat/"));
}

// Making the boot INI path a directory makes the write fail. The path is then cleared, both
// buttons stay off, and the last log line gives the reason.
TEST_F(LoadFile, ABootIniThatCannotBeWrittenLeavesConnectDisabledAndSaysWhy)
{
    t.dir.Write("updates/Panel.dat", "x");
    ::mkdir(p.paths.BootIniPath.c_str(), 0755); // no file can be written there
    t.prompts.ExpectOpen(t.dir.File("updates/Panel.dat"));
    AcLoadFileExecute(p);
    EXPECT_FALSE(p.view.Control("BitBtnConnect").enabled);
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_EQ(p.paths.DataFilePath, "");
    ASSERT_FALSE(p.view.LogLines().empty());
    EXPECT_NE(p.view.LogLines().back().find("Can't write boot INI NorvaneKQBoot.INI: "), std::string::npos);
}

// With no boot INI, the load fails and clears the path. With a boot INI that has no key, the load
// succeeds, keeps the path and derives the folder from it, so "/kept/" becomes "/default/".
TEST_F(LoadFile, DataFilePathComesBackFromTheBootIni)
{
    p.paths.DataFilePath = "/default/Update.INI";
    EXPECT_FALSE(LoadDataFilePath(p));
    EXPECT_EQ(p.paths.DataFilePath, "");

    p.paths.DataFilePath = "/default/Update.INI";
    p.paths.DataFileDir = "/kept/";
    t.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=1\r\n");
    EXPECT_TRUE(LoadDataFilePath(p)); // no key: the current path stays
    EXPECT_EQ(p.paths.DataFilePath, "/default/Update.INI");
    EXPECT_EQ(p.paths.DataFileDir, "/default/");

    // A save followed by a load round-trips the path and derives the folder "/a/b/".
    p.paths.DataFilePath = "/a/b/c.dat";
    ASSERT_TRUE(SaveDataFilePath(p));
    p.paths.DataFilePath = "other";
    EXPECT_TRUE(LoadDataFilePath(p));
    EXPECT_EQ(p.paths.DataFilePath, "/a/b/c.dat");
    EXPECT_EQ(p.paths.DataFileDir, "/a/b/");
}

// For an empty path, or one ending in a slash, there is no file name, and the folder keeps its
// earlier value.
TEST_F(LoadFile, TheFolderKeepsItsValueForAPathWithoutAFileName)
{
    p.paths.DataFileDir = "/kept/";
    for (const char* path : {"", "/some/folder/"}) {
        p.paths.DataFilePath = path;
        SetDataFileDir(p);
        EXPECT_EQ(p.paths.DataFileDir, "/kept/") << path;
    }
}

// ---------------------------------------------------------------- loading

// DAT texts made with Python's base64 module; the checksum line is the byte
// sum of the description lines in hex.
constexpr const char* kDescription =
    "[Update version]\r\nVersion=2.14\r\n\r\n[CP001]\r\nSV=CP010204ENG001122\r\nCPU=FUJITSU\r\n\r\n";
constexpr const char* kDatGood = // checksum line "13F4"
    "W1VwZGF0ZSB2ZXJzaW9uXQ0KVmVyc2lvbj0yLjE0DQoNCltDUDAwMV0NClNWPUNQMDEwMjA0RU5HMDAxMTIyDQpDUFU9RlVKSVRTVQ0KDQoxM0Y0DQo=";
constexpr const char* kDatBadSum = // checksum line "13F5"
    "W1VwZGF0ZSB2ZXJzaW9uXQ0KVmVyc2lvbj0yLjE0DQoNCltDUDAwMV0NClNWPUNQMDEwMjA0RU5HMDAxMTIyDQpDUFU9RlVKSVRTVQ0KDQoxM0Y1DQo=";
constexpr const char* kDatEmptySumLine = // last line empty
    "W1VwZGF0ZSB2ZXJzaW9uXQ0KVmVyc2lvbj0yLjE0DQoNCltDUDAwMV0NClNWPUNQMDEwMjA0RU5HMDAxMTIyDQpDUFU9RlVKSVRTVQ0KDQoNCg==";
constexpr const char* kDatNonHexSumLine = // checksum line "12G4"
    "W1VwZGF0ZSB2ZXJzaW9uXQ0KVmVyc2lvbj0yLjE0DQoNCltDUDAwMV0NClNWPUNQMDEwMjA0RU5HMDAxMTIyDQpDUFU9RlVKSVRTVQ0KDQoxMkc0DQo=";
constexpr const char* kDatNoVersionLowerCaseSum = // "[CP001]", "SV=...", checksum line "067c"
    "W0NQMDAxXQ0KU1Y9Q1AwMTAyMDRFTkcwMDExMjINCjA2N2MNCg==";

// The log quotes a long Version value only in part; a file above the update
// data file limit is refused with the reason, and the memo keeps its text.
TEST_F(LoadFile, LongVersionIsQuotedInPartAndAnOversizedFileIsRefused)
{
    // A Version value of 100000 characters: the log line must stay under 400 characters, quoting
    // the first 256 and the full count, while the memo keeps the whole text.
    const std::string version(100000, '7');
    t.dir.Write("long.ini", "[Update version]\r\nVersion=" + version + "\r\n[CP001]\r\nCPU=FUJITSU\r\n");
    std::string memo;
    int kind = -1;
    ASSERT_TRUE(LoadUpdateDataFile(p, t.dir.File("long.ini"), memo, kind));
    ASSERT_EQ(test::LogTexts(p).size(), 1u);
    const std::string line = test::LogTexts(p)[0];
    EXPECT_LT(line.size(), 400u);
    EXPECT_NE(line.find(std::string(256, '7') + "... (100000 characters)"), std::string::npos) << line;
    EXPECT_NE(memo.find(version), std::string::npos) << "the memo keeps the whole value";

    // The view is reset, so the log check below sees only the lines for the oversized file.
    p.view = MainWindowState();
    const std::string big = t.dir.File("big.ini");
    t.dir.Write("big.ini", "");
    // truncate sets the size one byte over the limit without writing the data. The file is refused
    // on its size alone, the memo keeps "before", and the log gives the reason and then the
    // cannot-read line.
    ASSERT_EQ(::truncate(big.c_str(), off_t(kMaxUpdateDataFileBytes) + 1), 0);
    memo = "before";
    EXPECT_FALSE(LoadUpdateDataFile(p, big, memo, kind));
    EXPECT_EQ(memo, "before");
    EXPECT_EQ(test::LogTexts(p), (std::vector<std::string>{
                                     big + ": " + std::to_string(kMaxUpdateDataFileBytes + 1) + " bytes, more than the " +
                                         std::to_string(kMaxUpdateDataFileBytes) + " bytes such a file may have",
                                     kLogCantReadDataFile + big}));
}

struct LoadCase {
    const char* name;
    const char* fileName;
    std::optional<std::string> content; // nullopt: the file is gone before Connect
    bool result;
    // The expected DataFileKind after the load: 0 for a plain INI, 1 for a DAT file, -1 for
    // neither, and 7 (preset by the test) when the file is gone.
    int kind;
    std::string memo;          // "<old>": the memo keeps its earlier text
    bool logsVersion;
    std::string logLine;       // another line that must be logged, or ""
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

const LoadCase kLoadCases[] = {
    {"PlainIni", "Update.INI",
     std::string("; comment\r\n[Update version]\r\nVersion = 2.14\r\n[CP001]\r\nSV=CP010204ENG001122\r\nCPU=FUJITSU\r\n"),
     true, 0, kDescription, true, ""},
    {"PlainIniWithoutVersionKey", "Update.INI", std::string("[update VERSION]\r\nDate=1\r\n"), true, 0,
     "[update VERSION]\r\nDate=1\r\n\r\n", false, ""},
    {"DatGoodChecksum", "Panel.dat", std::string(kDatGood), true, 1, kDescription, true, ""},
    {"DatGoodChecksumOverSeveralLines", "Panel.dat",
     std::string(kDatGood).insert(40, "\r\n").append("\r\n"), true, 1, kDescription, true, ""},
    {"DatLowerCaseChecksumNoVersion", "Panel.dat", std::string(kDatNoVersionLowerCaseSum), true, 1,
     "[CP001]\r\nSV=CP010204ENG001122\r\n", false, ""},
    {"DatBadChecksum", "Panel.dat", std::string(kDatBadSum), false, 1, kDescription, false, ""},
    {"DatEmptyChecksumLine", "Panel.dat", std::string(kDatEmptySumLine), false, 1, "", false,
     "No valid checksum line in update data file: "},
    {"DatNonHexChecksumLine", "Panel.dat", std::string(kDatNonHexSumLine), false, 1, "", false,
     "No valid checksum line in update data file: "},
    {"IniWithoutUpdateVersionIsNoBase64", "Other.INI", std::string("[CP001]\r\nSV=1\r\n"), false, -1,
     "[CP001]\r\nSV=1\r\n", false, ""},
    {"FileGoneBeforeConnect", "Panel.dat", std::nullopt, false, 7, "<old>", false, ""},
};

class LoadAndConnect : public LoadFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadAndConnect, TheChosenFileLoadsIntoMemoIni)
{
    const auto& c = GetParam();
    const std::string path = t.dir.File(std::string("updates/") + c.fileName);
    // A file that is to vanish still gets content, so Load File accepts it; it is removed only
    // afterwards.
    t.dir.Write(std::string("updates/") + c.fileName, c.content.value_or("x"));
    t.prompts.ExpectOpen(path);
    AcLoadFileExecute(p);
    ASSERT_EQ(p.paths.DataFilePath, path);
    EXPECT_EQ(BootDataFile(), path);
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_TRUE(p.view.Control("BitBtnConnect").enabled);
    if (!c.content)
        ::unlink(path.c_str());

    // What Connect does with it.
    p.view.SetMemoIniText("<old>");
    p.description.DataFileKind = 7;
    // Only log lines written by this load are searched, and that range starts from this count.
    const size_t logBefore = p.view.LogLines().size();
    EXPECT_EQ(LoadUpdateDataFileToMemoIni(p, p.paths.DataFilePath), c.result);
    EXPECT_EQ(p.description.DataFileKind, c.kind);
    // An empty expected memo skips the memo check, as for the two rows with a bad checksum line.
    if (!c.memo.empty()) {
        EXPECT_EQ(p.view.MemoIniText(), c.memo);
    }
    std::vector<std::string> logged(p.view.LogLines().begin() + long(logBefore), p.view.LogLines().end());
    // Log lines carry the time text in brackets, so the version line must match with that prefix.
    const bool version = std::find(logged.begin(), logged.end(), "[12:00:00] Update file version: 2.14") != logged.end();
    EXPECT_EQ(version, c.logsVersion);
    if (!c.logLine.empty()) {
        EXPECT_NE(std::find(logged.begin(), logged.end(), "[12:00:00] " + c.logLine + path), logged.end());
    }
    // Loading never enables Update; only a Connect does.
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_EQ(BootDataFile(), path);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadAndConnect, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Loading a second file into the same memo replaces its text rather than appending to it. The
// plain-INI result ends with an added blank line.
TEST_F(LoadFile, ASecondPlainFileReplacesTheFirstInTheMemo)
{
    t.dir.Write("a.INI", "[Update version]\r\nVersion=1\r\n[KB003]\r\nSV=1\r\n");
    t.dir.Write("b.INI", "[Update version]\r\nVersion=2\r\n");
    std::string memo;
    int kind = -1;
    ASSERT_TRUE(LoadUpdateDataFile(p, t.dir.File("a.INI"), memo, kind));
    ASSERT_TRUE(LoadUpdateDataFile(p, t.dir.File("b.INI"), memo, kind));
    EXPECT_EQ(memo, "[Update version]\r\nVersion=2\r\n\r\n");
    EXPECT_EQ(kind, 0);
}

} // namespace
} // namespace nv
