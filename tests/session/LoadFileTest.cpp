// Load File and the update data file loader.
#include "Files.h"
#include "Ini.h"
#include "LoadFile.h"
#include "TestProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace nv {
namespace {

class LoadFile : public ::testing::Test {
protected:
    LoadFile()
    {
        // The state Load File starts from: Update possible after an earlier Connect.
        p.view.SetControlEnabled("BitBtnUpdate", true);
        p.view.SetControlEnabled("BitBtnConnect", false);
        ::mkdir(t.dir.File("updates").c_str(), 0755);
    }
    std::string BootDataFile() const
    {
        return IniFile(p.BootIniPath).ReadString("Update", "Data File", "<none>");
    }
    test::TestProgram t;
    Program& p = t.program;
};

TEST_F(LoadFile, ChoosingAFileStoresItsPathAndFolderAndNeedsANewConnect)
{
    t.dir.Write("updates/Panel.dat", "QUJD");
    t.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=3\r\n");
    const std::string chosen = t.dir.File("updates/Panel.dat");
    t.prompts.ExpectOpen(chosen);
    AcLoadFileExecute(p);

    const auto& req = t.prompts.fileDialogs.at(0);
    EXPECT_EQ(req.title, "Load");
    EXPECT_EQ(req.fileName, "*.dat");
    EXPECT_EQ(req.initialDir, p.ExeDir);

    EXPECT_EQ(p.DataFilePath, chosen);
    EXPECT_EQ(p.DataFileDir, t.dir.File("updates/"));
    EXPECT_EQ(BootDataFile(), chosen);
    // The rest of the boot INI stays.
    EXPECT_EQ(IniFile(p.BootIniPath).ReadInteger("Comm settings", "CommPort", 0), 3);
    EXPECT_TRUE(p.view.Control("BitBtnConnect").enabled);
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_FALSE(p.view.Control("P2WMerge").enabled);
    // The description is read at Connect, not here.
    EXPECT_EQ(p.view.MemoIniText(), "");
}

TEST_F(LoadFile, CancelOrAMissingFileChangesNothing)
{
    t.dir.Write(BootIniName, "[Update]\r\nData File=/old/Update.INI\r\n");
    p.DataFilePath = "/old/Update.INI";
    p.DataFileDir = "/old/";
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>(""),
                                              std::optional<std::string>(t.dir.File("updates/gone.dat"))}) {
        t.prompts.ExpectOpen(answer);
        AcLoadFileExecute(p);
        EXPECT_EQ(p.DataFilePath, "/old/Update.INI");
        EXPECT_EQ(p.DataFileDir, "/old/");
        EXPECT_EQ(BootDataFile(), "/old/Update.INI");
        EXPECT_TRUE(p.view.Control("BitBtnUpdate").enabled);
        EXPECT_FALSE(p.view.Control("BitBtnConnect").enabled);
    }
}

TEST_F(LoadFile, AFolderNamedLikeTheFileIsKeptWhole)
{
    ::mkdir(t.dir.File("Panel.dat").c_str(), 0755);
    t.dir.Write("Panel.dat/Panel.dat", "x");
    t.prompts.ExpectOpen(t.dir.File("Panel.dat/Panel.dat"));
    AcLoadFileExecute(p);
    EXPECT_EQ(p.DataFileDir, t.dir.File("Panel.dat/"));
}

TEST_F(LoadFile, ABootIniThatCannotBeWrittenLeavesConnectDisabledAndSaysWhy)
{
    t.dir.Write("updates/Panel.dat", "x");
    ::mkdir(p.BootIniPath.c_str(), 0755); // no file can be written there
    t.prompts.ExpectOpen(t.dir.File("updates/Panel.dat"));
    AcLoadFileExecute(p);
    EXPECT_FALSE(p.view.Control("BitBtnConnect").enabled);
    EXPECT_FALSE(p.view.Control("BitBtnUpdate").enabled);
    EXPECT_EQ(p.DataFilePath, "");
    ASSERT_FALSE(p.view.LogLines().empty());
    EXPECT_NE(p.view.LogLines().back().find("Can't write boot INI NorvaneKQBoot.INI: "), std::string::npos);
}

TEST_F(LoadFile, DataFilePathComesBackFromTheBootIni)
{
    p.DataFilePath = "/default/Update.INI";
    EXPECT_FALSE(LoadDataFilePath(p));
    EXPECT_EQ(p.DataFilePath, "");

    p.DataFilePath = "/default/Update.INI";
    p.DataFileDir = "/kept/";
    t.dir.Write(BootIniName, "[Comm settings]\r\nCommPort=1\r\n");
    EXPECT_TRUE(LoadDataFilePath(p)); // no key: the current path stays
    EXPECT_EQ(p.DataFilePath, "/default/Update.INI");
    EXPECT_EQ(p.DataFileDir, "/default/");

    p.DataFilePath = "/a/b/c.dat";
    ASSERT_TRUE(SaveDataFilePath(p));
    p.DataFilePath = "other";
    EXPECT_TRUE(LoadDataFilePath(p));
    EXPECT_EQ(p.DataFilePath, "/a/b/c.dat");
    EXPECT_EQ(p.DataFileDir, "/a/b/");
}

TEST_F(LoadFile, TheFolderKeepsItsValueForAPathWithoutAFileName)
{
    p.DataFileDir = "/kept/";
    for (const char* path : {"", "/some/folder/"}) {
        p.DataFilePath = path;
        SetDataFileDir(p);
        EXPECT_EQ(p.DataFileDir, "/kept/") << path;
    }
}

} // namespace
} // namespace nv
