// CP defaults files in the session: loading one into the parameter image,
// the name from the update description, the Update command's check, and
// writing the defaults into the simulated CP over a pseudo-terminal.
#include "CpParamSupport.h"
#include "ExportFileSupport.h"

#include "CpDefaults.h"

#include <gtest/gtest.h>

namespace nv::test {
namespace {

const ExportHeaderKey kKey = TestKey(9);

class CpDefaults : public CpParamSim {
protected:
    void SetUp() override
    {
        tp.dir.Write(kInstallIniName, KeyIni(kKey));
        p.paths.DataFilePath = tp.dir.File("Update.INI");
        p.panel.devices[kCP].sectionSuffix = "001";
    }
    void WriteDefaults(const std::string& name, const SrpFile& file) { tp.dir.Write(name, MakeSrp(file, kKey)); }
    void WriteDescription(const std::string& defaultsLine)
    {
        tp.dir.Write("Update.INI", "[Update version]\r\nVersion=7\r\n[CP001]\r\nCPU=STR711\r\n" + defaultsLine);
    }
    void SetLoadDefaults(bool enabled, bool ticked)
    {
        p.view.SetControlEnabled(kControlCheckBoxDef, enabled);
        p.view.SetControlChecked(kControlCheckBoxDef, ticked);
    }
};

// ---------------------------------------------------------------- loading

TEST_F(CpDefaults, ShortDataBlockFillsTheStartAndTheRestIsErased)
{
    WriteDefaults("short.srp", {.type = 4, .dataSize = 138});
    p.paths.SetCpDefaultsFile("short.srp");
    p.cpParams.CpParamImage.fill(0x33); // what an earlier read left
    ASSERT_TRUE(LoadCPDefaultsFile(p));
    const std::string data = DataBlock(138);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), p.cpParams.CpParamImage.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
    EXPECT_TRUE(std::all_of(p.cpParams.CpParamImage.begin() + 138, p.cpParams.CpParamImage.end(),
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Log(), (std::vector<std::string>{"CP Defaults Parameters file:" + tp.dir.File("short.srp"),
                                               "CP Parameters data length: 138 bytes."}));
}

TEST_F(CpDefaults, FullDataBlockFillsTheWholeImage)
{
    WriteDefaults("full.srp", {});
    p.paths.SetCpDefaultsFile("full.srp");
    ASSERT_TRUE(LoadCPDefaultsFile(p));
    const std::string data = DataBlock(4096);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), p.cpParams.CpParamImage.begin(),
                           [](char a, uint8_t b) { return uint8_t(a) == b; }));
    EXPECT_TRUE(Logged("CP Parameters data length: 4096 bytes."));
}

struct LoadFailure {
    const char* name;
    std::string fileName;  // CpDefaultsFile
    bool writeFile;        // a good file under that name
    bool writeBad;         // a refused file under that name
    bool writeSettings;    // the installation's key
    bool message;          // "Wrong File Format"
    std::vector<std::string> logPrefixes;
};
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

class CpDefaultsLoadFailure : public CpDefaults, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(CpDefaultsLoadFailure, ImageUnchangedAndLogged)
{
    const LoadFailure& c = GetParam();
    if (c.writeFile)
        WriteDefaults(c.fileName, {});
    if (c.writeBad)
        WriteDefaults(c.fileName, {.dataSize = 4095});
    if (!c.writeSettings)
        tp.dir.Write(kInstallIniName, "[Install]\r\nEntryPassword=AB12C\r\n");
    if (c.message)
        tp.prompts.ExpectMessage(kMsgWrongFileFormat);
    p.paths.SetCpDefaultsFile(c.fileName);
    p.cpParams.CpParamImage.fill(0x33);
    EXPECT_FALSE(LoadCPDefaultsFile(p));
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_TRUE(std::all_of(p.cpParams.CpParamImage.begin(), p.cpParams.CpParamImage.end(),
                            [](uint8_t b) { return b == 0x33; }));
    const auto log = Log();
    ASSERT_EQ(log.size(), c.logPrefixes.size()) << ::testing::PrintToString(log);
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].rfind(c.logPrefixes[i], 0), 0u) << log[i];
    if (c.message) {
        EXPECT_EQ(tp.prompts.messages.back().icon, MsgIcon::Information);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CpDefaultsLoadFailure,
    ::testing::Values(
        LoadFailure{"MissingFile", "none.srp", false, false, true, false, {"File: ", }},
        LoadFailure{"WrongFormat", "bad.srp", false, true, true, true,
                    {"CP Defaults Parameters file:", "CP Parameters upload failed!"}},
        LoadFailure{"NoKeyInTheInstallation", "good.srp", true, false, false, false,
                    {"CP Defaults Parameters file:", "Parameter export settings missing: NorvaneKQInstall.INI",
                     "CP Parameters upload failed!"}},
        LoadFailure{"NameWithFolder", "../good.srp", false, false, true, false,
                    {"Wrong Defaults file name in section:[CP001] ../good.srp", "CP Parameters upload failed!"}},
        LoadFailure{"EmptyName", "", false, false, true, false, {"File: "}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- name and the Update command's check

struct CheckCase {
    const char* name;
    std::string defaultsLine; // in the CP's section of the description
    bool writeFile;           // the named file beside the program
    bool enabled, ticked;     // "Load defaults"
    bool result;
    std::string fileAfter;    // CpDefaultsFile afterwards
    bool notFound;            // message and log "CP Defaults parameters file has not been found!"
    std::string logLine;      // one more line that must be logged ("" none)
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckCpDefaults : public CpDefaults, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCpDefaults, Case)
{
    const CheckCase& c = GetParam();
    WriteDescription(c.defaultsLine);
    if (c.writeFile)
        WriteDefaults("def.srp", {});
    SetLoadDefaults(c.enabled, c.ticked);
    if (c.notFound)
        tp.prompts.ExpectMessage(kMsgCpDefaultsNotFound);
    EXPECT_EQ(CheckCPDefaultsFile(p), c.result);
    EXPECT_TRUE(tp.prompts.AllUsed());
    EXPECT_EQ(p.paths.CpDefaultsFile(), c.fileAfter);
    EXPECT_EQ(Log().front(), kLogGetCpDefaultsName);
    EXPECT_EQ(Logged(kMsgCpDefaultsNotFound), c.notFound);
    if (!c.logLine.empty()) {
        EXPECT_TRUE(Logged(c.logLine)) << ::testing::PrintToString(Log());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckCpDefaults,
    ::testing::Values(
        CheckCase{"UntickedWithoutFile", "Defaults=def.srp\r\n", false, true, false, true, "def.srp", false,
                  "CP Defaults Parameters file: def.srp"},
        CheckCase{"DisabledButTicked", "Defaults=def.srp\r\n", false, false, true, true, "def.srp", false, ""},
        CheckCase{"TickedAndPresent", "Defaults=def.srp\r\n", true, true, true, true, "def.srp", false, ""},
        CheckCase{"TickedAndMissing", "Defaults=def.srp\r\n", false, true, true, false, "def.srp", true, ""},
        CheckCase{"TickedWithoutName", "", true, true, true, false, "", true, ""},
        CheckCase{"NameWithFolderPart", "Defaults=../def.srp\r\n", true, true, true, false, "", true,
                  "Wrong Defaults file name in section:[CP001] ../def.srp"}),
    [](const auto& info) { return std::string(info.param.name); });

// The "exists" line carries the full path.
TEST_F(CpDefaults, PresentFileIsLoggedWithItsPath)
{
    WriteDescription("Defaults=def.srp\r\n");
    WriteDefaults("def.srp", {});
    SetLoadDefaults(true, true);
    ASSERT_TRUE(CheckCPDefaultsFile(p));
    EXPECT_TRUE(Logged("CP Defaults file" + tp.dir.File("def.srp") + " exists!"));
}

TEST_F(CpDefaults, NoDescriptionLeavesTheNameAsItWas)
{
    p.paths.SetCpDefaultsFile("earlier.srp");
    EXPECT_FALSE(GetCPDefaultsFileName(p, tp.dir.File("missing.INI")));
    EXPECT_EQ(p.paths.CpDefaultsFile(), "earlier.srp");
    WriteDescription("");
    EXPECT_FALSE(GetCPDefaultsFileName(p, p.paths.DataFilePath));
    EXPECT_EQ(p.paths.CpDefaultsFile(), "earlier.srp");
}

// ---------------------------------------------------------------- writing into the CP

TEST_F(CpDefaults, DownloadWritesTheDataBlockAndTheErasedRest)
{
    StartPanel();
    const auto before = SimParams();
    WriteDefaults("short.srp", {.type = 2, .dataSize = 500});
    p.paths.SetCpDefaultsFile("short.srp");
    p.description.CpDefaultsAvailable = true;
    ASSERT_TRUE(DownloadCPDefaults(p));
    const auto after = SimParams();
    const std::string data = DataBlock(500);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin(), [](char a, uint8_t b) { return uint8_t(a) == b; }));
    EXPECT_TRUE(std::all_of(after.begin() + 500, after.begin() + 0xFF0, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(before.begin() + 0xFF0, before.end(), after.begin() + 0xFF0));
    EXPECT_FALSE(Logged(kLogCpDownloadFail));
    EXPECT_TRUE(tp.tamrel.calls.empty()) << "no conversion notes for defaults";
}

TEST_F(CpDefaults, DownloadReportsAFailedWrite)
{
    StartPanel("fault nack target=params at=5\n");
    WriteDefaults("full.srp", {});
    p.paths.SetCpDefaultsFile("full.srp");
    p.description.CpDefaultsAvailable = true;
    EXPECT_FALSE(DownloadCPDefaults(p)) << "the outcome of the write, not of the load";
    EXPECT_TRUE(Logged(kLogCpDownloadFail));
    EXPECT_EQ(Writes().size(), 5u);
}

TEST_F(CpDefaults, NothingIsWrittenWhenTheLoadFails)
{
    StartPanel();
    p.paths.SetCpDefaultsFile("missing.srp");
    EXPECT_FALSE(DownloadCPDefaults(p));
    EXPECT_TRUE(ParamFrames().empty());
    EXPECT_FALSE(Logged(kLogCpDownloadStart));
}

} // namespace
} // namespace nv::test
