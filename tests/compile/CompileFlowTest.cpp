// The compile window's logic: the sheet list and loading, the completeness
// check, and the compile flow with its exact texts, down to the file on the
// disk, which must decode to the description layout and pass the update
// description checks.
#include "DatCodec.h"
#include "Files.h"
#include "Ini.h"
#include "Process.h"
#include "KQCompile.h"
#include "SectionChecks.h"
#include "TestProgram.h"
#include "UpdateDescription.h"
#include "XlsSheetReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace nv::test {
namespace {

// Drives KQCompile, the compile window's logic, against real files in a per-test folder, with
// dialog and message answers queued before each call. FormShow lists the sheet folder's .csv and
// .xls files, loads the first into SheetMemo and Rows, and forgets the chosen CP defaults file.
// SelectChange loads another sheet by its plain name. Compile runs the name checks, the defaults
// question, the completeness report, the save dialog and the write, and a refusal at any step
// writes nothing. The written file is decoded with DecodeDat or fed to VerifyUpdateDataFile and
// CheckDeviceSectionParams, so compiler and update checks are tested on the same bytes.
const std::string kSep = "===================" "=" "===========";  // the separator line, 31 "="

// A reader that can be "not ready", or hand out a workbook of the test's own.
class TestReader : public SheetReader {
public:
    // When false, Ready reports no reader, and the .xls load then shows the "Can't connect to
    // Excel application." status.
    bool ready = true;
    // When set, replaces the real .xls reading so a test can hand out a workbook of its own, such
    // as FailingBook.
    std::function<std::unique_ptr<SheetWorkbook>(const std::string&)> open;
    bool Ready() override { return ready; }
    std::unique_ptr<SheetWorkbook> Open(const std::string& path, std::string* error) override
    {
        return open ? open(path) : xls_.Open(path, error);
    }

private:
    // Declared before xls_, so it is constructed first and is ready when xls_ receives it in its
    // initialiser.
    PosixProcessRunner runner_;
    // NV_XLS_HELPER names the helper the real reader runs;
    // MissingSheetHelperIsNamedInTheLogNotInTheStatusLine shows what happens when it is absent.
    XlsSheetReader xls_{runner_, NV_XLS_HELPER};
};

// Device rows in rows 1 to `failRow` - 1; reading row `failRow` fails.
class FailingBook : public SheetWorkbook {
public:
    explicit FailingBook(int failRow) : failRow_(failRow) {}
    // Column 1 reads "KB00" plus the row number, so row 3 reads KB003; every other column reads
    // "c" plus its number.
    std::optional<std::string> CellText(int row, int column) override
    {
        // Every row from failRow_ on fails, so FailingBook(4) hands out rows 1 to 3 and then
        // fails.
        if (row >= failRow_)
            return std::nullopt;
        return column == 1 ? "KB00" + std::to_string(row) : "c" + std::to_string(column);
    }

private:
    int failRow_;
};

// One CSV line in the layout with the processor in field 4.
std::string Line(const std::string& device, const std::string& hwv, const std::string& cpu, const std::string& sa,
                 const std::string& ea, const std::string& sv, const std::string& file)
{
    // Fields separated by ';': device, hardware version, an empty field, processor, start and end
    // address, three empty fields, target version and file, with a trailing ';'.
    return device + ";" + hwv + ";;" + cpu + ";" + sa + ";" + ea + ";;;;" + sv + ";" + file + ";";
}

const std::string kCpLine = Line("Control Panel", "CP001", "FUJITSU", "FC0000", "FFFFFF", "CP010203ENG001122", "cp.mhx");
// The layout with the processor in field 5 (field 4 not "FUJ..." or "PIC...").
std::string Line2(const std::string& device, const std::string& hwv, const std::string& cpu, const std::string& sa,
                  const std::string& ea, const std::string& sv, const std::string& file)
{
    // Has one more empty field before the processor and no trailing ';'.
    return device + ";" + hwv + ";;;" + cpu + ";" + sa + ";" + ea + ";;;;" + sv + ";" + file;
}

// The voice row names no processor, yet the expected compiled section below gives it CPU=PIC18.
const std::string kVoiceLine = Line2("Voice Memory", "Voice003", "", "000000", "7FFFFF", "PV010203ENG001122", "voice.hex");

class CompileTest : public ::testing::Test {
protected:
    // p refers into t, and c uses p and reader; this works because t, p and reader are declared,
    // and so constructed, before c.
    CompileTest() : p(t.program), c(p, reader)
    {
        // Both buttons start enabled so a test can see a successful compile turn them off and a
        // failing one leave them on.
        p.view.SetControlEnabled("BitBtnUpdate", true);
        p.view.SetControlEnabled("BitBtnConnect", true);
    }
    void WriteCsv(const std::string& name, const std::vector<std::string>& lines)
    {
        t.dir.Write(name, JoinMemoLines(lines));
    }
    void CopySheet(const std::string& name)
    {
        // Ready-made sheets from NV_SHEETS_DIR are copied into the program's folder, where
        // FormShow lists them when CompFilesDir is not set.
        std::filesystem::copy_file(std::string(NV_SHEETS_DIR) + "/" + name, t.dir.File(name));
    }
    // Chooses cp.srp of the program's folder with the CP Defaults button.
    void ChooseDefaults()
    {
        // The dialog answers with a full path, but the choice is stored as the bare file name.
        t.dir.Write("cp.srp", "defaults");
        t.prompts.ExpectOpen(t.dir.File("cp.srp"));
        c.SelectDefaultsFile();
        ASSERT_EQ(p.paths.CpDefaultsFile(), "cp.srp");
    }
    // The decoded description of a compiled file.
    std::string Decoded(const std::string& path)
    {
        std::string memo;
        int kind = -2;
        DatStatus status{};
        // On failure the DatStatus is printed as a number so the reasons can be told apart.
        EXPECT_TRUE(DecodeDat(path, memo, kind, &status)) << int(status);
        EXPECT_EQ(kind, DataFileDat);
        return memo;
    }
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> out;
        for (const auto& m : t.prompts.messages)
            out.push_back(m.text);
        return out;
    }
    bool Enabled(const char* name) const { return p.view.Control(name).enabled; }

    TestProgram t;
    Program& p;
    TestReader reader;
    KQCompile c;
};

// ---------------------------------------------------------------- sheet list and loading

TEST_F(CompileTest, ListsSheetsOfTheFolderAndLoadsTheFirst)
{
    WriteCsv("b.csv", {kVoiceLine});
    WriteCsv("A.CSV", {kCpLine});
    // Only .csv and .xls files are listed; the .txt file, the .xls.bak file and the folder named
    // e.csv are left out.
    t.dir.Write("c.txt", kCpLine);
    t.dir.Write("d.xls.bak", kCpLine);
    std::filesystem::create_directory(t.dir.File("e.csv"));
    c.FormShow();
    // A.CSV being listed shows the extension is matched without regard to case.
    EXPECT_EQ(c.SelectItems, (std::vector<std::string>{"A.CSV", "b.csv"}));
    EXPECT_EQ(c.SelectText, "A.CSV");
    EXPECT_EQ(c.StatusLine, "A.CSV");
    EXPECT_EQ(c.Rows[0].HWV, "CP001");
    EXPECT_TRUE(c.Rows[0].LoadFileEnabled);
    // The sheet has one line, so only Rows[0] is enabled and the rows past it stay disabled.
    EXPECT_FALSE(c.Rows[1].LoadFileEnabled);
    EXPECT_TRUE(c.ExcelConnected);
}

TEST_F(CompileTest, SheetFolderIsCompFilesDirWhenItExists)
{
    WriteCsv("exe.csv", {kCpLine});
    std::filesystem::create_directory(t.dir.File("sheets"));
    WriteCsv("sheets/other.csv", {kVoiceLine});
    // Each case gives the CompFilesDir setting, the folder expected in SheetFolder and the first
    // sheet listed there.
    const struct {
        std::string setting;
        std::string folder;
        std::string first;
    } cases[] = {
        {"", t.dir.Path(), "exe.csv"},
        {t.dir.File("sheets"), t.dir.File("sheets"), "other.csv"},
        {"sheets", t.dir.File("sheets"), "other.csv"}, // relative to the program's folder
        {t.dir.File("missing"), t.dir.Path(), "exe.csv"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.setting);
        // FormShow reads the setting again on each showing, so one compiler serves every case; a
        // setting naming no folder falls back to the program's folder.
        p.paths.CompFilesDir = k.setting;
        c.FormShow();
        EXPECT_EQ(c.SheetFolder, k.folder);
        ASSERT_FALSE(c.SelectItems.empty());
        EXPECT_EQ(c.SelectItems.front(), k.first);
    }
}

TEST_F(CompileTest, CsvLinesAreTakenUnfilteredAndOnlyNineteen)
{
    // A heading line and an empty line come first; both become rows instead of being skipped.
    std::vector<std::string> lines = {"Device;HW;;CPU;SA;EA;;;;Target;File;", ""};
    for (int i = 0; i < 20; ++i)
        lines.push_back(Line("Keypad", "KB0" + std::to_string(10 + i), "PIC16", "0000", "1E03", "KB1", "kb.hex"));
    WriteCsv("sheet.csv", lines);
    c.FormShow();
    // SheetMemo keeps all 22 lines, while only the first 19 fill Rows.
    EXPECT_EQ(c.SheetMemo.size(), 22u);
    EXPECT_EQ(c.Rows[0].Device, "Device") << "the heading is row 0";
    EXPECT_EQ(c.Rows[0].HWV, "HW");
    EXPECT_EQ(c.Rows[1].HWV, "");
    EXPECT_TRUE(c.Rows[1].LoadFileEnabled) << "an empty line is an enabled, empty row";
    // Rows[18] is lines[18], the keypad line with i = 16, so its HWV is "KB0" followed by 10 + 16,
    // giving KB026.
    EXPECT_EQ(c.Rows[18].HWV, "KB026");
    for (const auto& r : c.Rows)
        EXPECT_TRUE(r.LoadFileEnabled);
}

TEST_F(CompileTest, XlsSheetFillsTheRowsInOrder)
{
    CopySheet("full.xls");
    c.FormShow();
    EXPECT_EQ(c.SheetMemo.size(), 19u);
    // After an .xls load the status line is a single blank, not the sheet's name.
    EXPECT_EQ(c.StatusLine, " ");
    EXPECT_EQ(c.Rows[0].Device, "Control Panel");
    EXPECT_EQ(c.Rows[0].CPU, "FUJITSU");
    EXPECT_EQ(c.Rows[0].File, "cp.mhx");
    EXPECT_EQ(c.Rows[8].HWV, "VOICE003");
    EXPECT_EQ(c.Rows[18].HWV, "DF003");
    EXPECT_TRUE(t.prompts.messages.empty());
}

TEST_F(CompileTest, XlsWithoutReaderSaysSoAndCsvStillLoads)
{
    CopySheet("full.xls");
    WriteCsv("g.csv", {kCpLine});
    // Without a reader the .xls is not opened: the rows are cleared and disabled, yet a .csv can
    // still be chosen afterwards.
    reader.ready = false;
    c.FormShow();
    EXPECT_FALSE(c.ExcelConnected);
    EXPECT_EQ(c.StatusLine, "Open file:full.xls canceled. Can't connect to Excel application.");
    EXPECT_TRUE(c.SheetMemo.empty());
    for (const auto& r : c.Rows) {
        EXPECT_EQ(r.HWV, "");
        EXPECT_FALSE(r.LoadFileEnabled);
    }
    c.SelectChange("g.csv");
    EXPECT_EQ(c.Rows[0].HWV, "CP001");
}

TEST_F(CompileTest, MissingSheetHelperIsNamedInTheLogNotInTheStatusLine)
{
    CopySheet("full.xls");
    PosixProcessRunner runner;
    // A reader pointed at a helper path that does not exist, used by a compiler of its own.
    XlsSheetReader missing(runner, t.dir.File("bin/NorvaneXlsRead"));
    KQCompile without(p, missing);
    without.FormShow();
    EXPECT_EQ(without.StatusLine, "Open file:full.xls canceled. Can't connect to Excel application.");
    // The status line keeps the short text while the log line adds the helper's path, and the log
    // must hold that line exactly once.
    EXPECT_EQ(LogTextCount(p, "Open file:full.xls canceled. Can't connect to Excel application. "
                              "The sheet helper was not found: " + t.dir.File("bin/NorvaneXlsRead")),
              1);
    EXPECT_TRUE(without.SheetMemo.empty());
}

TEST_F(CompileTest, UnreadableWorkbookIsReportedWithItsPath)
{
    t.dir.Write("bad.xls", "this is no workbook");
    // Only the start of the text is given here; the full text with the path is checked below.
    t.prompts.ExpectMessage("Can't open file:");
    c.FormShow();
    ASSERT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_EQ(t.prompts.messages[0].text, "Can't open file:" + t.dir.File("bad.xls"));
    EXPECT_EQ(c.StatusLine, " ");
    EXPECT_FALSE(c.Rows[0].LoadFileEnabled);
}

TEST_F(CompileTest, RowsReadBeforeAFailureStayAndAreParsed)
{
    t.dir.Write("part.xls", "x");
    // Every .xls open returns a workbook that fails at row 4; part.xls only has to exist so that
    // it is listed.
    reader.open = [](const std::string&) { return std::make_unique<FailingBook>(4); };
    t.prompts.ExpectMessage("Can't open file:");
    c.FormShow();
    // The three rows read before the failure stay in SheetMemo and are parsed into Rows[0] to
    // Rows[2], and the failure still shows the "Can't open file:" message.
    EXPECT_EQ(c.SheetMemo.size(), 3u);
    EXPECT_EQ(c.Rows[2].HWV, "KB003");
    EXPECT_TRUE(c.Rows[2].LoadFileEnabled);
    EXPECT_FALSE(c.Rows[3].LoadFileEnabled);
}

TEST_F(CompileTest, NoSheetLeftClearsTheRowsOfAnEarlierShowing)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    ASSERT_EQ(c.Rows[0].HWV, "CP001");
    // With its only sheet deleted, the next FormShow finds nothing to load and must wipe the rows
    // left from the first load.
    DeleteFileIfExists(t.dir.File("sheet.csv"));
    c.FormShow();
    EXPECT_TRUE(c.SelectItems.empty());
    EXPECT_EQ(c.SelectText, "");
    for (const auto& r : c.Rows) {
        EXPECT_EQ(r.HWV, "");
        EXPECT_EQ(r.Device, "");
        EXPECT_FALSE(r.LoadFileEnabled);
    }
    // Nothing can be compiled from them.
    t.prompts.ExpectMessage(kCompileNoDefaults, MsgAnswer::Yes);
    // Even with Yes to the defaults question, Compile returns false because no row names a
    // section.
    EXPECT_FALSE(c.Compile());
}

TEST_F(CompileTest, SelectBoxTakesPlainFileNamesOfTheSheetFolderOnly)
{
    WriteCsv("sheet.csv", {kCpLine});
    std::filesystem::create_directory(t.dir.File("elsewhere"));
    WriteCsv("elsewhere/x.csv", {kVoiceLine});
    c.FormShow();
    // A full path, a relative path with a folder, a ".." path and ".." alone are each refused with
    // a message naming the sheet folder, and the rows are left empty.
    for (const std::string& typed : {t.dir.File("elsewhere/x.csv"), std::string("elsewhere/x.csv"),
                                    std::string("../x.csv"), std::string("..")}) {
        SCOPED_TRACE(typed);
        t.prompts.ExpectMessage("Only a compile sheet of the folder " + t.dir.Path() + " can be loaded: " + typed);
        c.SelectChange(typed);
        EXPECT_EQ(c.Rows[0].HWV, "") << "nothing of another folder is read";
        EXPECT_TRUE(c.SheetMemo.empty());
    }
    // A plain name that is no sheet there, or has another extension: empty rows, no message.
    t.dir.Write("notes.txt", kCpLine);
    for (const std::string typed : {"nosuch.csv", "notes.txt", "sheet.cs"}) {
        c.SelectChange(typed);
        EXPECT_EQ(c.Rows[0].HWV, "") << typed;
        // The status line shows the typed name even when nothing was loaded.
        EXPECT_EQ(c.StatusLine, typed);
    }
    c.SelectChange("sheet.csv");
    EXPECT_EQ(c.Rows[0].HWV, "CP001");
    // Only the four refusals above produced messages.
    EXPECT_EQ(t.prompts.messages.size(), 4u);
}

// ---------------------------------------------------------------- row buttons and dialogs

TEST_F(CompileTest, LoadFileTakesTheNameWithoutFolder)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    // The first click gets a path with a folder, the second a cancel.
    t.prompts.ExpectOpen("/some/where/new.hex").ExpectOpen(std::nullopt);
    c.LoadFileClick(0);
    // Only the file name is kept; the folder part is dropped.
    EXPECT_EQ(c.Rows[0].File, "new.hex");
    c.LoadFileClick(0);
    EXPECT_EQ(c.Rows[0].File, "new.hex") << "cancel keeps it";
    const auto& d = t.prompts.fileDialogs[0];
    EXPECT_EQ(d.title, "Load file for device:Control Panel");
    EXPECT_EQ(d.initialDir, t.dir.Path());
    // The dialog starts in the sheet folder with a filter for .hex and .mhx files.
    EXPECT_EQ(d.fileName, "*.hex;*.mhx");
}

TEST_F(CompileTest, DefaultsFileMustLieInTheProgramFolder)
{
    std::filesystem::create_directory(t.dir.File("other"));
    t.dir.Write("other/cp.srp", "elsewhere");
    t.dir.Write("cp.srp", "here");
    // A link to the program's folder, so the same cp.srp can be reached by a second path.
    std::filesystem::create_directory_symlink(t.dir.Path(), t.dir.File("link"));
    // Chosen elsewhere: refused, the earlier choice stays.
    p.paths.SetCpDefaultsFile("earlier.srp");
    // other/cp.srp exists but lies outside the program's folder, so it is refused with a message
    // and the earlier choice is kept.
    t.prompts.ExpectOpen(t.dir.File("other/cp.srp"))
        .ExpectMessage("The CP defaults file must lie in the program's folder, where the update looks it up: " +
                       t.dir.Path());
    c.SelectDefaultsFile();
    EXPECT_EQ(p.paths.CpDefaultsFile(), "earlier.srp");
    // Cancelled, or a file that is not there: unchanged.
    t.prompts.ExpectOpen(std::nullopt).ExpectOpen(t.dir.File("gone.srp"));
    c.SelectDefaultsFile();
    c.SelectDefaultsFile();
    EXPECT_EQ(p.paths.CpDefaultsFile(), "earlier.srp");
    // The program's folder, also reached through a link or "..".
    for (const std::string& path : {t.dir.File("cp.srp"), t.dir.File("link/cp.srp"), t.dir.File("other/../cp.srp")}) {
        p.paths.SetCpDefaultsFile("");
        t.prompts.ExpectOpen(path);
        c.SelectDefaultsFile();
        EXPECT_EQ(p.paths.CpDefaultsFile(), "cp.srp") << path;
    }
    const auto& d = t.prompts.fileDialogs[0];
    EXPECT_EQ(d.title, "Load CP Defaults parameters file");
    EXPECT_EQ(d.initialDir, t.dir.Path());
    EXPECT_EQ(d.defaultExt, "srp");
}

TEST_F(CompileTest, DatFileViewerShowsTheChosenFile)
{
    std::vector<std::string> viewed;
    // Replaces the viewer window with a recorder of the paths it is asked to show.
    c.viewDatFile = [&](const std::string& path) { viewed.push_back(path); };
    t.dir.Write("a.dat", "x");
    // An existing file, a cancel and a missing file; only the first reaches the viewer and
    // ViewedDatFile.
    t.prompts.ExpectOpen(t.dir.File("a.dat")).ExpectOpen(std::nullopt).ExpectOpen(t.dir.File("none.dat"));
    c.ViewDatClick();
    c.ViewDatClick();
    c.ViewDatClick();
    EXPECT_EQ(viewed, std::vector<std::string>{t.dir.File("a.dat")});
    EXPECT_EQ(c.ViewedDatFile, t.dir.File("a.dat"));
    EXPECT_EQ(t.prompts.fileDialogs[0].fileName, "*.dat");
    EXPECT_EQ(t.prompts.fileDialogs[0].initialDir, t.dir.Path());
}

// ---------------------------------------------------------------- completeness check

TEST_F(CompileTest, CheckFieldRules)
{
    const struct {
        const char* name;
        std::string hwv, cpu, sa, ea, sv, file;
        bool complete;
        // Marks the cases that must show exactly one "Wrong CPU type" message.
        bool wrongCpuMessage;
    } cases[] = {
        {"all filled", "CP001", "FUJITSU", "FC0000", "FFFFFF", "SV", "f.hex", true, false},
        {"voice without processor", "Voice003", "", "0", "7", "SV", "f.hex", true, false},
        {"voice in lower case without processor", "voice003", "", "0", "7", "SV", "f.hex", true, false},
        {"not voice without processor", "CP001", "", "0", "7", "SV", "f.hex", false, false},
        {"S25FL prefix", "LF003", "S25FL128", "0", "7", "SV", "f.hex", true, false},
        {"S25F is too short", "LF003", "S25F", "0", "7", "SV", "f.hex", false, true},
        {"table name in lower case", "KB003", "pic16", "0", "7", "SV", "f.hex", false, true},
        {"unknown processor", "KB003", "Z80", "0", "7", "SV", "f.hex", false, true},
        {"no SA", "KB003", "PIC16", "", "7", "SV", "f.hex", false, false},
        {"no EA", "KB003", "PIC16", "0", "", "SV", "f.hex", false, false},
        {"no target version", "KB003", "PIC16", "0", "7", "", "f.hex", false, false},
        {"no file", "KB003", "PIC16", "0", "7", "SV", "", false, false},
        {"line break in the file", "KB003", "PIC16", "0", "7", "SV", "f.hex\r\nDefaults=x.srp", false, false},
        {"line feed in the section", "KB003\n[CP001]", "PIC16", "0", "7", "SV", "f.hex", false, false},
        {"tab in the start address", "KB003", "PIC16", "0\t", "7", "SV", "f.hex", false, false},
        {"control character in the processor", "KB003", "PIC16\x0b", "0", "7", "SV", "f.hex", false, false},
        {"delete in the version", "KB003", "PIC16", "0", "7", "SV\x7f", "f.hex", false, false},
    };
    // The cases show the rules. A voice hardware version in either case may leave the processor
    // empty, any other may not. The processor must match a known name in its exact case, with
    // S25FL128 accepted and S25F refused. SA, EA, target version and file must be filled. A
    // control character or DEL in any field makes the row incomplete without a message.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.wrongCpuMessage)
            t.prompts.ExpectMessage(k.hwv + ": Wrong CPU type:" + k.cpu + " !");
        // Counting before and after the call tells exactly how many messages this call showed.
        const size_t before = t.prompts.messages.size();
        EXPECT_EQ(c.CheckField(k.hwv, k.cpu, k.sa, k.ea, k.sv, k.file), k.complete);
        EXPECT_EQ(t.prompts.messages.size() - before, k.wrongCpuMessage ? 1u : 0u);
    }
}

// ---------------------------------------------------------------- the compile flow

TEST_F(CompileTest, AllCompleteWithDefaultsAsksNothingAndWritesTheDescription)
{
    WriteCsv("sheet.csv", {kCpLine, kVoiceLine});
    c.FormShow();
    // A defaults file is chosen, so Compile asks no question before the save dialog.
    ChooseDefaults();
    const std::string out = t.dir.File("out.dat");
    t.prompts.ExpectSave(out);
    EXPECT_TRUE(c.Compile());
    EXPECT_TRUE(t.prompts.messages.empty());
    EXPECT_EQ(c.StatusLine, "out.dat compiled.");
    // A successful compile disables the Update and Connect buttons.
    EXPECT_FALSE(Enabled("BitBtnUpdate"));
    EXPECT_FALSE(Enabled("BitBtnConnect"));
    const auto& d = t.prompts.fileDialogs.back();
    EXPECT_EQ(d.title, "Save compiled file");
    EXPECT_EQ(d.initialDir, t.dir.Path());
    EXPECT_EQ(d.fileName, "*.dat");
    EXPECT_EQ(d.defaultExt, "dat");

    const auto file = ReadWholeFile(out, SIZE_MAX);
    ASSERT_TRUE(file);
    // The whole file is one base64 line with no line break in it.
    EXPECT_EQ(file->find_first_of("\r\n"), std::string::npos) << "one Base64 line";
    // Version is the sheet's file name and each section is named by its hardware version. Each
    // section ends with the 31-character separator and an empty line. Only the CP section carries
    // Defaults, placed before CPU.
    EXPECT_EQ(Decoded(out), "[Update version]\r\nVersion=sheet.csv\r\n" + kSep + "\r\n\r\n"
                            "[CP001]\r\nDefaults=cp.srp\r\nCPU=FUJITSU\r\nSA=FC0000\r\nEA=FFFFFF\r\n"
                            "SV=CP010203ENG001122\r\nFILE=cp.mhx\r\n" + kSep + "\r\n\r\n"
                            "[Voice003]\r\nCPU=PIC18\r\nSA=000000\r\nEA=7FFFFF\r\nSV=PV010203ENG001122\r\n"
                            "FILE=voice.hex\r\n" + kSep + "\r\n\r\n");
}

TEST_F(CompileTest, DefaultsMissingAsksAndNoStops)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    // Answered No, Compile stops before any save dialog.
    t.prompts.ExpectMessage("CP Defaults file not defined! Compile anyway ?", MsgAnswer::No);
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(t.prompts.messages.back().buttons, MsgButtons::YesNo);
    EXPECT_EQ(t.prompts.messages.back().caption, AppTitle);
    EXPECT_TRUE(t.prompts.fileDialogs.empty()) << "no save dialog";

    // Answered Yes, the compile goes ahead and the CP section gets no Defaults key.
    t.prompts.ExpectMessage(kCompileNoDefaults, MsgAnswer::Yes).ExpectSave(t.dir.File("out.dat"));
    EXPECT_TRUE(c.Compile());
    EXPECT_EQ(Decoded(t.dir.File("out.dat")).find("Defaults"), std::string::npos);
}

TEST_F(CompileTest, ReopeningForgetsTheChosenDefaultsFile)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    ChooseDefaults();
    // Showing the window again forgets the chosen defaults file, so the question comes back.
    c.FormShow();
    EXPECT_EQ(p.paths.CpDefaultsFile(), "");
    t.prompts.ExpectMessage("CP Defaults file not defined! Compile anyway ?", MsgAnswer::No);
    EXPECT_FALSE(c.Compile());
}

TEST_F(CompileTest, MixedRowsGiveTheReportAndTheQuestion)
{
    WriteCsv("sheet.csv", {kCpLine,
                           Line("PSTN", "PSTN001", "PIC18", "", "7FFF", "PS1", "pstn.hex"),
                           Line2("Keypad", "KB003", "pic16", "0000", "1E03", "KB1", "kb.hex"),
                           Line("Control Panel 2", "CP002", "FUJITSU", "FC0000", "FFFFFF", "CP2", ""),
                           Line("Nothing", "", "", "", "", "", "")});
    c.FormShow();
    ChooseDefaults();
    // The report lists each incomplete row that has a hardware version, in sheet order, as device
    // name, blanks and "HW:". The "Nothing" row, with no hardware version, is left out.
    const std::string report = "Missing parameters for device\n-----------------------------------"
                               "\nPSTN     HW:PSTN001;\nKeypad     HW:KB003;\nControl Panel 2     HW:CP002;\n";
    // No: nothing written.
    t.prompts.ExpectMessage("KB003: Wrong CPU type:pic16 !")
        .ExpectMessage(report)
        .ExpectMessage("Compile anyway ?", MsgAnswer::No);
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"KB003: Wrong CPU type:pic16 !", report, "Compile anyway ?"}));
    // Only the CP001 row counts as complete.
    EXPECT_EQ(c.CompleteRowCount, 1);
    EXPECT_FALSE(FileExists(t.dir.File("out.dat")));
    // Yes: the complete row is written, the failed ones are left out, and
    // the incomplete CP row keeps only its "Defaults" key.
    t.prompts.ExpectMessage("Wrong CPU type")
        .ExpectMessage("Missing parameters for device")
        .ExpectMessage("Compile anyway ?", MsgAnswer::Yes)
        .ExpectSave(t.dir.File("out.dat"));
    EXPECT_TRUE(c.Compile());
    const std::string memo = Decoded(t.dir.File("out.dat"));
    EXPECT_NE(memo.find("[CP001]\r\nDefaults=cp.srp\r\nCPU=FUJITSU"), std::string::npos);
    // CP002 lacks its file, yet its section is still written with just its Defaults key and an
    // empty line.
    EXPECT_NE(memo.find("[CP002]\r\nDefaults=cp.srp\r\n\r\n"), std::string::npos);
    EXPECT_EQ(memo.find("PSTN001"), std::string::npos);
    EXPECT_EQ(memo.find("KB003"), std::string::npos);
}

TEST_F(CompileTest, NothingCompleteShowsTheReportAndAsksNothing)
{
    WriteCsv("sheet.csv", {Line("PSTN", "PSTN001", "PIC18", "", "7FFF", "PS1", "pstn.hex")});
    c.FormShow();
    ChooseDefaults();
    // With no complete row the report is shown, but "Compile anyway ?" is not asked.
    t.prompts.ExpectMessage("Missing parameters for device\n-----------------------------------\nPSTN     HW:PSTN001;\n");
    EXPECT_FALSE(c.Compile());
    // A sheet without any section name: no report, no question, nothing written.
    WriteCsv("sheet.csv", {"Heading only;;;;"});
    c.SelectChange("sheet.csv");
    EXPECT_FALSE(c.Compile());
    // Only the report of the first call was shown; the second call showed nothing.
    EXPECT_EQ(t.prompts.messages.size(), 1u);
    EXPECT_TRUE(t.prompts.AllUsed());
}

TEST_F(CompileTest, SaveCancelledWritesNothing)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    ChooseDefaults();
    // Cancelling the save dialog leaves the status line and the buttons as they were.
    t.prompts.ExpectSave(std::nullopt);
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(c.StatusLine, "sheet.csv");
    EXPECT_TRUE(Enabled("BitBtnConnect"));
}

TEST_F(CompileTest, OverwriteDeclinedKeepsTheOldFileAcceptedReplacesIt)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    ChooseDefaults();
    t.dir.Write("out.dat", "old");
    // Answered No, the old file keeps its content and the Update button stays enabled.
    t.prompts.ExpectSave(t.dir.File("out.dat")).ExpectMessage("File: 'out.dat' already exists. Overwrite? ", MsgAnswer::No);
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(t.prompts.messages.back().text, "File: 'out.dat' already exists. Overwrite? ");
    EXPECT_EQ(ReadWholeFile(t.dir.File("out.dat"), SIZE_MAX), "old");
    EXPECT_TRUE(Enabled("BitBtnUpdate"));

    // Answered Yes, the old file is replaced by a decodable description.
    t.prompts.ExpectSave(t.dir.File("out.dat")).ExpectMessage("already exists", MsgAnswer::Yes);
    EXPECT_TRUE(c.Compile());
    EXPECT_NE(Decoded(t.dir.File("out.dat")).find("[CP001]"), std::string::npos);
}

TEST_F(CompileTest, UnwritableFolderIsShownAndChangesNothing)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    ChooseDefaults();
    const std::string out = t.dir.File("no-such-folder/out.dat");
    // The save path lies in a folder that does not exist. The error is shown with an error icon
    // and logged, and the status line and buttons stay unchanged.
    t.prompts.ExpectSave(out).ExpectMessage("Can't write file:" + out);
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(t.prompts.messages.back().icon, MsgIcon::Error);
    EXPECT_EQ(c.StatusLine, "sheet.csv");
    EXPECT_TRUE(Enabled("BitBtnUpdate"));
    EXPECT_TRUE(Enabled("BitBtnConnect"));
    EXPECT_NE(p.view.LogLines().back().find("Can't write file:" + out), std::string::npos);
}

TEST_F(CompileTest, FailedWriteKeepsTheOldFile)
{
    WriteCsv("sheet.csv", {kCpLine, kVoiceLine});
    c.FormShow();
    ChooseDefaults();
    const std::string old = "old compiled file";
    t.dir.Write("out.dat", old);
    // A file-size limit makes the write fail for any user, root included.
    rlimit saved{};
    // With SIGXFSZ ignored, a write past the size limit returns an error instead of ending the
    // process. 64 bytes is far less than the two-section compiled file needs.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    t.prompts.ExpectSave(t.dir.File("out.dat"))
        .ExpectMessage("already exists", MsgAnswer::Yes)
        .ExpectMessage("Can't write file:" + t.dir.File("out.dat"));
    const bool ok = c.Compile();
    // The limit and the signal handler are restored before any expectation is checked, so gtest's
    // own output is not held to 64 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadWholeFile(t.dir.File("out.dat"), SIZE_MAX), old);
    // The test also requires that no out.dat.tmp~ file is left behind.
    EXPECT_FALSE(FileExists(t.dir.File("out.dat.tmp~")));
    EXPECT_TRUE(Enabled("BitBtnUpdate"));
}

TEST_F(CompileTest, ForgedCellCannotAddAKeyToTheDescription)
{
    CopySheet("forged.xls");
    c.FormShow();
    // forged.xls holds a file cell containing CRLF and a Defaults line, and the loader keeps that
    // cell as read.
    ASSERT_EQ(c.Rows[1].File, "pstn.hex\r\nDefaults=forged.srp");
    // No defaults file is chosen, and the PSTN row is reported incomplete for the line break;
    // answering Yes twice compiles the rest.
    t.prompts.ExpectMessage(kCompileNoDefaults, MsgAnswer::Yes)
        .ExpectMessage("Missing parameters for device\n-----------------------------------\nPSTN     HW:PSTN001;\n")
        .ExpectMessage("Compile anyway ?", MsgAnswer::Yes)
        .ExpectSave(t.dir.File("out.dat"));
    EXPECT_TRUE(c.Compile());
    const std::string memo = Decoded(t.dir.File("out.dat"));
    EXPECT_EQ(memo.find("forged.srp"), std::string::npos);
    EXPECT_EQ(memo.find("PSTN001"), std::string::npos);
    const MemIniFile ini(memo);
    // CP001 gets no Defaults key, neither from the forged cell nor from a chosen file.
    EXPECT_FALSE(ini.ValueExists("CP001", "Defaults"));
    EXPECT_EQ(ini.ReadString("Update version", "Version", ""), "forged.xls");
}

// The sheet's file name becomes the description's version and the defaults
// file's name its Defaults key, both written as they are: a line break in
// either would add sections or keys of its own.
struct ForgedName {
    const char* name;
    std::string file;  // as on the disk
    std::string shown; // as the message names it
};

// Control characters are shown as \r, \n and \t, or as \x followed by two upper-case hexadecimal
// digits, so 0x1F appears as \x1F.
const ForgedName kForgedNames[] = {
    {"CR LF and a section", "v\r\n[CP999]\r\nCPU=EVIL\r\nx", "v\\r\\n[CP999]\\r\\nCPU=EVIL\\r\\nx"},
    {"LF alone", "v\n[CP999]", "v\\n[CP999]"},
    {"tab", "a\tb", "a\\tb"},
    {"other control character", std::string("a\x01") + "b\x1f", "a\\x01b\\x1F"},
    {"delete", "a\x7f", "a\\x7F"},
};

TEST_F(CompileTest, SheetNameWithAControlCharacterIsRefusedAndNothingWritten)
{
    for (const auto& k : kForgedNames) {
        SCOPED_TRACE(k.name);
        // Each case gets a program folder of its own, so the oddly named sheet is the only one
        // listed there.
        TestProgram own;
        KQCompile compiler(own.program, reader);
        const std::string sheet = k.file + ".csv";
        own.dir.Write(sheet, kCpLine + "\r\n");
        compiler.FormShow();
        ASSERT_EQ(compiler.SelectText, sheet);
        ASSERT_EQ(compiler.Rows[0].HWV, "CP001") << "the sheet itself is read";
        // No defaults question, no report, no save dialog: the name is refused first.
        own.prompts.ExpectMessage(kCompileControlInName + k.shown + ".csv");
        EXPECT_FALSE(compiler.Compile());
        EXPECT_EQ(own.prompts.messages.back().text, kCompileControlInName + k.shown + ".csv");
        EXPECT_TRUE(own.prompts.fileDialogs.empty());
        EXPECT_TRUE(own.prompts.AllUsed());
    }
}

TEST_F(CompileTest, DefaultsFileNameWithAControlCharacterIsRefused)
{
    WriteCsv("sheet.csv", {kCpLine});
    c.FormShow();
    for (const auto& k : kForgedNames) {
        SCOPED_TRACE(k.name);
        const std::string name = k.file + ".srp";
        t.dir.Write(name, "defaults");
        // Chosen with the CP Defaults button: refused, the earlier choice stays.
        p.paths.SetCpDefaultsFile("earlier.srp");
        // Chosen through the dialog, the name is refused and the message shows it in its escaped
        // form.
        t.prompts.ExpectOpen(t.dir.File(name)).ExpectMessage(kCompileControlInName + k.shown + ".srp");
        c.SelectDefaultsFile();
        EXPECT_EQ(p.paths.CpDefaultsFile(), "earlier.srp");
        // Set some other way: compiling refuses it before writing anything.
        p.paths.SetCpDefaultsFile(name);
        t.prompts.ExpectMessage(kCompileControlInName + k.shown + ".srp");
        EXPECT_FALSE(c.Compile());
        EXPECT_TRUE(t.prompts.AllUsed());
    }
    // No case opened a save dialog.
    EXPECT_TRUE(std::none_of(t.prompts.fileDialogs.begin(), t.prompts.fileDialogs.end(),
                             [](const FileDialogRequest& d) { return d.title == kCompileSaveTitle; }))
        << "no save dialog";
}

TEST_F(CompileTest, CompiledSheetPassesTheUpdateDescriptionChecks)
{
    CopySheet("full.xls");
    c.FormShow();
    ChooseDefaults();
    t.prompts.ExpectSave(t.dir.File("Panel.dat"));
    ASSERT_TRUE(c.Compile());
    const std::string path = t.dir.File("Panel.dat");

    MemIniFile ini;
    // The compiled file passes the same checksum and decoding check as an update file.
    ASSERT_TRUE(VerifyUpdateDataFile(p, path, ini));
    EXPECT_EQ(ini.ReadString("Update version", "Version", ""), "full.xls");
    EXPECT_EQ(ini.ReadString("cp001", "File", ""), "cp.mhx") << "sections and keys without regard to case";
    EXPECT_EQ(ini.ReadString("Voice003", "CPU", ""), "PIC18");
    // Twenty sections: Update version plus one for each of the nineteen sheet rows.
    EXPECT_EQ(ini.Sections().size(), 20u);

    // Each device identified with the hardware version its section names
    // passes its section check.
    const struct {
        int device;
        const char* suffix;
        const char* current;
    } devices[] = {
        {kCP, "001", "CP010202ENG001122"},   {kPSTN, "001", "PS010202ENG001122"},
        {kGSM, "002", "GS010202ENG001122"},  {kHA, "001", "HA010202ENG001122"},
        {kKB1, "003", "KB010202ENG001122"},  {kVoice, "003", "PV010202ENG001122"},
        {kRF, "001", "RF010202ENG001122"},   {kZE1, "001", "ZE010202ENG001122"},
        {kTUI, "001", "TU010202ENG001122"},  {kLF, "003", "LF010202ENG001122"},
        {kDF, "003", "DF010202ENG001122"},
    };
    // The current version CP010202ENG001122 differs from CP's target CP010203ENG001122, checked
    // below, only in the eighth character. Each device's section check must pass and leave
    // UpdateParamsOk set.
    for (const auto& d : devices) {
        SCOPED_TRACE(DeviceName(d.device));
        // Sets the hardware suffix and current version that the section check reads for this
        // device.
        p.panel.devices[size_t(d.device)].sectionSuffix = d.suffix;
        p.panel.devices[size_t(d.device)].updateRecord.SV = d.current;
        // Reset for each device so each check's effect on the flag is seen on its own.
        p.session.UpdateParamsOk = true;
        EXPECT_TRUE(CheckDeviceSectionParams(p, d.device, path));
        EXPECT_TRUE(p.session.UpdateParamsOk);
    }
    // The section checks copy the target version and the update fields from the file into the
    // device records.
    EXPECT_EQ(p.panel.devices[kCP].targetSV, "CP010203ENG001122");
    EXPECT_EQ(p.panel.devices[kCP].updateRecord.CPU, "FUJITSU");
    EXPECT_EQ(p.panel.devices[kVoice].updateRecord.EA, "7FFFFF");
}

} // namespace
} // namespace nv::test
