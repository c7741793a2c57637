// The update data file viewer's logic: loads and saves with their texts.
#include "DatCodec.h"
#include "Files.h"
#include "Tools.h"
#include "ViewDatLogic.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace nv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Every byte from 0x80 to 0xFF, in a value, between CR LF lines.
std::string HighBytes()
{
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b)
        s += char(b);
    return s;
}

const std::string kDescription = "[Update version]\r\nVersion=7\r\n\r\n[CP001]\r\nSV=S2\xE9\xFF" "0104\r\nNote=" +
                                 HighBytes() + "\r\n";

class ViewDat : public ::testing::Test {
protected:
    ViewDat() : view(p, ReadWithDecodeDat)
    {
        view.onChange = [this] { ++changes; };
    }
    std::string File(const std::string& name) const { return t.dir.File(name); }

    test::TestProgram t;
    Program& p = t.program;
    ViewDatLogic view;
    int changes = 0;
};

// ------------------------------------------------------------------ loads

enum class Command { Show, LoadDat };

std::ostream& operator<<(std::ostream& os, Command c) { return os << (c == Command::Show ? "Show" : "LoadDat"); }

struct LoadCase {
    const char* name;
    std::string fileText;  // written to "<name>.dat" unless `missing`
    bool missing;
    std::string message;   // "" when none; {path} and {name} are replaced
    std::string memoShow;  // the memo after the show ("<before>" when unchanged)
    std::string memoLoad;  // the memo after "Load Dat file"
    int kind;
};

std::ostream& operator<<(std::ostream& os, const LoadCase& c) { return os << c.name; }

std::string Fill(std::string s, const std::string& path, const std::string& name)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"{path}", path}, {"{name}", name}})
        for (size_t at; (at = s.find(key)) != std::string::npos;)
            s.replace(at, key.size(), value);
    return s;
}

const std::string kBefore = "before\r\n";
const std::string kDecodedNoSum = "[A]\r\nB=1\r\nnot a sum\r\n";

class ViewDatLoad : public ViewDat, public ::testing::WithParamInterface<std::tuple<LoadCase, Command>> {};

TEST_P(ViewDatLoad, MessageMemoAndKind)
{
    const auto& [c, command] = GetParam();
    const std::string name = std::string(c.name) + ".dat";
    const std::string path = File(name);
    if (!c.missing)
        WriteBytes(path, c.fileText);
    view.SetMemo(kBefore);
    p.description.DataFileKind = 5;
    const std::string message = Fill(c.message, path, name);
    if (command == Command::Show) {
        if (!message.empty())
            t.prompts.ExpectMessage(message);
        view.SetPath(path);
        view.FormShow();
        EXPECT_EQ(view.Memo(), c.memoShow == "<before>" ? kBefore : c.memoShow);
    } else {
        t.prompts.ExpectOpen(path);
        if (!message.empty() && !c.missing)
            t.prompts.ExpectMessage(message);
        view.LoadDatClick();
        EXPECT_EQ(view.Memo(), c.memoLoad == "<before>" ? kBefore : c.memoLoad);
        EXPECT_EQ(t.prompts.fileDialogs.at(0).fileName, "*.dat");
        EXPECT_EQ(t.prompts.fileDialogs.at(0).initialDir, p.paths.ExeDir);
    }
    if (!c.missing || command == Command::Show) {
        EXPECT_EQ(view.FileNameBox(), name);
    }
    if (!message.empty() && !t.prompts.messages.empty()) {
        EXPECT_EQ(t.prompts.messages.back().text, message); // the whole text, exactly
    }
    EXPECT_EQ(p.description.DataFileKind, c.kind);
    EXPECT_TRUE(t.prompts.AllUsed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewDatLoad,
    ::testing::Combine(
        ::testing::Values(
            // The plain text is shown byte for byte, as the file holds it.
            LoadCase{"Plain", kDescription + "; no final break", false, "", kDescription + "; no final break",
                     kDescription + "; no final break", 0},
            LoadCase{"Dat", EncodeDatText(kDescription), false, "", kDescription, kDescription, 1},
            LoadCase{"ChecksumMismatch", Base64Encode(kDescription + "FFFF\r\n"), false,
                     "{name} - Data file is corrupted.", kDescription, kDescription, 1},
            // A plain text without "Update version" is read as Base64 and its
            // "[" fails; the memo keeps the file's own text.
            LoadCase{"NotBase64", "[CP001]\r\nSV=1\r\n", false, "{name} - Data file is corrupted.",
                     "[CP001]\r\nSV=1\r\n", "[CP001]\r\nSV=1\r\n", -1},
            // No valid checksum line: "corrupted!"; the show keeps what the
            // reader left, "Load Dat file" clears the memo.
            LoadCase{"NoChecksumLine", Base64Encode(kDecodedNoSum), false, "File: {path} is corrupted!",
                     kDecodedNoSum, "", 1},
            LoadCase{"EmptyDecodedText", "", false, "File: {path} is corrupted!", "", "", 1},
            // A file that is not there: the show reports it; "Load Dat file"
            // does nothing.
            LoadCase{"Missing", "", true, "File: {path} is corrupted!", "<before>", "<before>", 5}),
        ::testing::Values(Command::Show, Command::LoadDat)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Command::Show ? "OnShow" : "ByLoadDat");
    });

TEST_F(ViewDat, LoadIniShowsAnyTextAsItIs)
{
    const std::string dat = EncodeDatText(kDescription);
    for (const std::string& text : {std::string("[CP001]\r\nSV=1\r\n"), dat, kDescription}) {
        WriteBytes(File("some.ini"), text);
        t.prompts.ExpectOpen(File("some.ini"));
        view.LoadIniClick();
        EXPECT_EQ(view.Memo(), text);
        EXPECT_EQ(view.FileNameBox(), "some.ini");
        EXPECT_EQ(view.Path(), File("some.ini"));
    }
    EXPECT_EQ(t.prompts.fileDialogs.at(0).fileName, "*.ini");
    EXPECT_EQ(t.prompts.fileDialogs.at(0).initialDir, p.paths.ExeDir);
    EXPECT_TRUE(t.prompts.messages.empty());
}

TEST_F(ViewDat, LoadOfNothingOrAMissingFileChangesNothing)
{
    view.SetMemo(kBefore);
    view.SetPath(File("current.dat"));
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>(File("gone.ini"))}) {
        t.prompts.ExpectOpen(answer).ExpectOpen(answer);
        view.LoadIniClick();
        view.LoadDatClick();
        EXPECT_EQ(view.Memo(), kBefore);
        EXPECT_EQ(view.Path(), File("current.dat"));
    }
    EXPECT_TRUE(t.prompts.messages.empty());
}

// ------------------------------------------------------------------ saves

TEST_F(ViewDat, SaveAsIniWritesTheMemoByteForByte)
{
    // A DAT file's description, then a plain file with high bytes and no
    // final line break: each goes out exactly as the memo holds it.
    WriteBytes(File("in.dat"), EncodeDatText(kDescription));
    view.SetPath(File("in.dat"));
    view.FormShow();
    t.prompts.ExpectSave(File("out.ini"));
    view.SaveIniClick();
    EXPECT_EQ(ReadBytes(File("out.ini")), kDescription); // without the checksum line
    EXPECT_EQ(t.prompts.fileDialogs.at(0).title, "Save as Ini file");
    EXPECT_EQ(t.prompts.fileDialogs.at(0).fileName, "*.ini");
    EXPECT_EQ(view.Path(), File("out.ini"));
    EXPECT_EQ(view.FileNameBox(), "in.dat"); // the name box is not changed

    const std::string plain = kDescription + "Last=\xA0\x80";
    WriteBytes(File("plain.ini"), plain);
    t.prompts.ExpectOpen(File("plain.ini"));
    view.LoadIniClick();
    t.prompts.ExpectSave(File("copy.ini"));
    view.SaveIniClick();
    EXPECT_EQ(ReadBytes(File("copy.ini")), plain);
}

TEST_F(ViewDat, SaveAsDatWritesOneBase64LineAndShowsItReadBack)
{
    view.SetMemo(kDescription);
    t.prompts.ExpectSave(File("new.dat"));
    view.SaveDatClick();
    const std::string file = ReadBytes(File("new.dat"));
    EXPECT_EQ(file, EncodeDatText(kDescription));
    EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos);
    // base64 (coreutils) decodes it to the description and its checksum line.
    const std::string decoded = test::RunTool("base64 -d " + test::Quote(File("new.dat")));
    EXPECT_EQ(decoded, kDescription + ChecksumLineText(MemoByteSum(kDescription)) + "\r\n");
    EXPECT_EQ(view.Memo(), kDescription);
    EXPECT_EQ(p.description.DataFileKind, 1);
    EXPECT_EQ(t.prompts.fileDialogs.at(0).title, "Save as Dat file");
    EXPECT_EQ(t.prompts.fileDialogs.at(0).fileName, "*.dat");
    EXPECT_TRUE(t.prompts.messages.empty());

    // A memo without a final line break reads back with one.
    view.SetMemo("[A]\r\nB=1");
    t.prompts.ExpectSave(File("new2.dat"));
    view.SaveDatClick();
    EXPECT_EQ(view.Memo(), "[A]\r\nB=1\r\n");
}

TEST_F(ViewDat, DecliningToOverwriteKeepsTheFile)
{
    for (bool dat : {false, true}) {
        const std::string name = dat ? "old.dat" : "old.ini";
        WriteBytes(File(name), "old contents");
        view.SetMemo(kDescription);
        t.prompts.ExpectSave(File(name)).ExpectMessage("", MsgAnswer::No);
        dat ? view.SaveDatClick() : view.SaveIniClick();
        EXPECT_EQ(t.prompts.messages.back().text, "File: '" + name + "' already exists. Overwrite? ");
        EXPECT_EQ(t.prompts.messages.back().caption, AppTitle);
        EXPECT_EQ(t.prompts.messages.back().buttons, MsgButtons::YesNo);
        EXPECT_EQ(ReadBytes(File(name)), "old contents");
        EXPECT_EQ(view.Memo(), kDescription);
        EXPECT_EQ(view.Path(), File(name)); // it became the current file all the same

        t.prompts.ExpectSave(File(name)).ExpectMessage("already exists", MsgAnswer::Yes);
        dat ? view.SaveDatClick() : view.SaveIniClick();
        EXPECT_EQ(ReadBytes(File(name)), dat ? EncodeDatText(kDescription) : kDescription);
    }
}

TEST_F(ViewDat, AFailedSaveSaysSoAndKeepsTheOldFileAndTheMemo)
{
    for (bool dat : {false, true}) {
        const std::string name = dat ? "kept.dat" : "kept.ini";
        WriteBytes(File(name), "old contents");
        ::mkdir(File(name + ".tmp~").c_str(), 0755); // the new file cannot be started
        view.SetMemo(kDescription);
        t.prompts.ExpectSave(File(name))
            .ExpectMessage("already exists", MsgAnswer::Yes)
            .ExpectMessage("The file was not saved, the old file is kept: " + File(name) + ": ");
        dat ? view.SaveDatClick() : view.SaveIniClick();
        EXPECT_EQ(ReadBytes(File(name)), "old contents");
        EXPECT_EQ(view.Memo(), kDescription); // not the Base64 text
    }
    // A folder that does not exist.
    t.prompts.ExpectSave(File("no/such.dat")).ExpectMessage("The file was not saved");
    view.SaveDatClick();
    EXPECT_EQ(view.Memo(), kDescription);
}

TEST_F(ViewDat, ACancelledSaveDoesNothing)
{
    view.SetMemo(kDescription);
    view.SetPath(File("current.dat"));
    t.prompts.ExpectSave(std::nullopt).ExpectSave(std::nullopt);
    view.SaveIniClick();
    view.SaveDatClick();
    EXPECT_EQ(view.Path(), File("current.dat"));
    EXPECT_EQ(view.Memo(), kDescription);
}

TEST_F(ViewDat, TheWindowIsToldOfEveryChange)
{
    WriteBytes(File("a.dat"), EncodeDatText(kDescription));
    view.SetPath(File("a.dat"));
    const int before = changes;
    view.FormShow();
    EXPECT_GT(changes, before);
}

} // namespace
} // namespace nv
