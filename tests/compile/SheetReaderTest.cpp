// The .XLS reader on real workbooks written by python3-xlwt
// (sheets/make_sheets.py): the first sheet, rows 1 to 20, cells A to L,
// number and empty cells, and workbooks that cannot be read.
#include "CompileSheet.h"
#include "Files.h"
#include "TempDir.h"
#include "XlsSheetReader.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

std::string Sheet(const std::string& name) { return std::string(NV_SHEETS_DIR) + "/" + name; }

std::vector<std::string> ReadRows(const std::string& path)
{
    XlsSheetReader reader;
    std::string error;
    auto book = reader.Open(path, &error);
    EXPECT_TRUE(book) << error;
    std::vector<std::string> rows;
    if (book)
        EXPECT_TRUE(ReadSheetRows(*book, rows));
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
    XlsSheetReader reader;
    auto book = reader.Open(Sheet("cells.xls"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->CellText(1, 0), "Control Panel");
    EXPECT_EQ(book->CellText(3, 1), "") << "empty cell";
    EXPECT_EQ(book->CellText(500, 0), "") << "below the last row";
    EXPECT_EQ(book->CellText(1, 200), "") << "right of the last column";
    EXPECT_EQ(book->CellText(0, 0), "") << "there is no row 0";
    EXPECT_EQ(book->CellText(1, -1), "");
}

TEST(XlsSheet, WorkbooksThatCannotBeReadAreRefusedWithAReason)
{
    test::TempDir dir;
    const auto full = ReadWholeFile(Sheet("full.xls"));
    ASSERT_TRUE(full);
    dir.Write("text.xls", "Device;CP001;;PIC18\r\n");
    dir.Write("empty.xls", "");
    dir.Write("cut.xls", full->substr(0, 1536));
    std::string flipped = *full;
    for (size_t i = 512; i < flipped.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5A);
    dir.Write("flipped.xls", flipped);
    XlsSheetReader reader;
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

} // namespace
} // namespace nv
