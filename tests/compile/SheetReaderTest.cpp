// The .XLS reader on real workbooks written by python3-xlwt
// (sheets/make_sheets.py): the first sheet, rows 1 to 20, cells A to L,
// number and empty cells, and workbooks that cannot be read.
#include "CompileSheet.h"
#include "Files.h"
#include "Process.h"
#include "TempDir.h"
#include "XlsSheetReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace nv {
namespace {

std::string Sheet(const std::string& name) { return std::string(NV_SHEETS_DIR) + "/" + name; }

PosixProcessRunner runner;

std::vector<std::string> ReadRows(const std::string& path)
{
    XlsSheetReader reader(runner, NV_XLS_HELPER);
    std::string error;
    auto book = reader.Open(path, &error);
    EXPECT_TRUE(book) << error;
    std::vector<std::string> rows;
    if (book) {
        EXPECT_TRUE(ReadSheetRows(*book, rows));
    }
    return rows;
}

TEST(XlsSheet, HeadingSkippedRowsAfterTwentyAndSecondSheetNeverRead)
{
    const auto rows = ReadRows(Sheet("full.xls"));
    ASSERT_EQ(rows.size(), 19u) << "rows 2 to 20";
    EXPECT_EQ(rows[0], "Control Panel;CP001;;FUJITSU;FC0000;FFFFFF;;;;CP010203ENG001122;cp.mhx;");
    EXPECT_EQ(rows[8], "Voice Memory;VOICE003;;;;000000;7FFFFF;;;;PV010203ENG001122;voice.hex");
    EXPECT_EQ(rows[18], "Defaults File;DF003;;PIC16;000000;7FFFFF;;;;DF010203ENG001122;df.hex;");
    for (const auto& r : rows) {
        EXPECT_EQ(r.find("CP90"), std::string::npos) << "row after 20 read: " << r;
        EXPECT_EQ(r.find("CP777"), std::string::npos) << "second sheet read: " << r;
        EXPECT_EQ(std::count(r.begin(), r.end(), ';'), 11) << r;
    }
}

TEST(XlsSheet, CellKindsBecomeTheTextsTheRowsExpect)
{
    const auto rows = ReadRows(Sheet("cells.xls"));
    const std::vector<std::string> want = {
        // lower-case section upper-cased; integers, fractions and 1E+20 as text
        "Control Panel;CP001;7;PIC18;1024;32767;1.5;0.001;1E+20;CP010203$ENG001;cp.hex;-3",
        // "XYZ", an empty B and a second heading ("hw") are skipped; "aceX"
        // holds "CE"; empty cells between filled ones; a date; a large integer
        "Expander;ACEX;;STM32;LPC1768;8000;2024-01-31;;123456789012;;AB010203ENG001122;ze.hex",
        "Voice Memory;VOICE003;;;;000000;7FFFFF;;;;PV010203ENG001122;voice.hex",
    };
    EXPECT_EQ(rows, want);
}

TEST(XlsSheet, EmptyAndOutOfRangeCellsReadAsEmptyText)
{
    XlsSheetReader reader(runner, NV_XLS_HELPER);
    auto book = reader.Open(Sheet("cells.xls"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->CellText(1, 0), "Control Panel");
    EXPECT_EQ(book->CellText(3, 1), "") << "empty cell";
    EXPECT_EQ(book->CellText(500, 0), "") << "below the rows read";
    EXPECT_EQ(book->CellText(1, 200), "") << "right of the cells read";
    EXPECT_EQ(book->CellText(0, 0), "") << "there is no row 0";
    EXPECT_EQ(book->CellText(1, -1), "");
}

TEST(XlsSheet, WorkbooksThatCannotBeReadAreRefusedWithAReason)
{
    test::TempDir dir;
    const auto full = ReadWholeFile(Sheet("full.xls"), SIZE_MAX);
    ASSERT_TRUE(full);
    dir.Write("text.xls", "Device;CP001;;PIC18\r\n");
    dir.Write("empty.xls", "");
    dir.Write("cut.xls", full->substr(0, 1536));
    std::string flipped = *full;
    for (size_t i = 512; i < flipped.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5A);
    dir.Write("flipped.xls", flipped);
    XlsSheetReader reader(runner, NV_XLS_HELPER);
    for (const char* name : {"missing.xls", "text.xls", "empty.xls", "cut.xls"}) {
        std::string error;
        EXPECT_FALSE(reader.Open(dir.File(name), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // A damaged workbook either is refused or reads as whatever it holds,
    // never past the rows and cells asked for.
    std::string error;
    if (auto book = reader.Open(dir.File("flipped.xls"), &error)) {
        std::vector<std::string> rows;
        ReadSheetRows(*book, rows);
        EXPECT_LE(rows.size(), 20u);
    }
}

// The workbook found by fuzzing that makes libfreexl 1.0.6 read far past a
// buffer of its own: the program is never touched, whatever the helper
// makes of it.
TEST(XlsSheet, WorkbookThatBreaksTheLibraryLeavesTheProgramAlone)
{
    XlsSheetReader reader(runner, NV_XLS_HELPER);
    std::string error;
    if (auto book = reader.Open(std::string(NV_FUZZ_FINDINGS) + "/freexl-overread.xls", &error)) {
        std::vector<std::string> rows;
        EXPECT_TRUE(ReadSheetRows(*book, rows));
        EXPECT_LE(rows.size(), 20u);
    } else {
        EXPECT_FALSE(error.empty());
    }
}

// Helpers that crash, hang, or answer out of form: the workbook is refused
// with a reason, and nothing of the answer is taken.
TEST(XlsSheet, HelperThatFailsMakesTheWorkbookUnreadable)
{
    test::TempDir dir;
    const std::string cells240 = [] {
        std::string s;
        for (int i = 0; i < 240; ++i)
            s += "1:x";
        return s;
    }();
    const struct {
        const char* name;
        std::string script;
        const char* reason;
    } cases[] = {
        {"crashes", "kill -SEGV $$", "stopped on the workbook"},
        {"hangs", "sleep 30", "did not finish"},
        {"reports an error", "printf 'ERR\nnot a workbook'; exit 2", "not a workbook"},
        {"answers nothing", "exit 0", "stopped on the workbook"},
        {"answers too few cells", "printf 'OK\n3:abc'", "stopped on the workbook"},
        {"answers a length past the end", "printf 'OK\n%s99:x' '" + cells240.substr(3) + "'", "stopped on the workbook"},
        {"answers more than asked", "printf 'OK\n%s1:y' '" + cells240 + "'", "stopped on the workbook"},
        {"exits non-zero after a full answer", "printf 'OK\n%s' '" + cells240 + "'; exit 1", "stopped on the workbook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string helper = dir.File("helper.sh");
        dir.Write("helper.sh", "#!/bin/sh\n" + c.script + "\n");
        ::chmod(helper.c_str(), 0755);
        XlsSheetReader reader(runner, helper);
        reader.timeoutMs = 1500;
        EXPECT_TRUE(reader.Ready());
        std::string error;
        EXPECT_FALSE(reader.Open(Sheet("full.xls"), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The well-formed answer of such a helper is taken as it is.
    dir.Write("helper.sh", "#!/bin/sh\nprintf 'OK\\n%s' '" + cells240 + "'\n");
    XlsSheetReader reader(runner, dir.File("helper.sh"));
    auto book = reader.Open(Sheet("full.xls"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->CellText(20, 11), "x");
}

TEST(XlsSheet, MissingHelperMeansTheReaderIsNotReady)
{
    test::TempDir dir;
    dir.Write("not-executable", "#!/bin/sh\n");
    const struct {
        std::string helper;
        std::string reason;
    } cases[] = {
        {dir.File("none"), "The sheet helper was not found: " + dir.File("none")},
        {dir.File("not-executable"), "The sheet helper cannot be run: " + dir.File("not-executable")},
        {dir.Path(), "The sheet helper was not found: " + dir.Path()}, // a folder
    };
    for (const auto& c : cases) {
        XlsSheetReader reader(runner, c.helper);
        EXPECT_FALSE(reader.Ready()) << c.helper;
        EXPECT_EQ(reader.NotReadyReason(), c.reason);
    }
    XlsSheetReader ready(runner, NV_XLS_HELPER);
    EXPECT_TRUE(ready.Ready());
    EXPECT_EQ(ready.NotReadyReason(), "");
    std::string error;
    EXPECT_FALSE(XlsSheetReader(runner, dir.File("none")).Open(Sheet("full.xls"), &error));
    EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
}

} // namespace
} // namespace nv
