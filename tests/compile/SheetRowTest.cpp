// The split of a sheet row into a compile row, the target version rule, the
// device-row test of an .XLS row and the text of number cells.
#include "CompileSheet.h"
#include "XlsCells.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace nv {
namespace {

// Checks the text rules for sheet compiling. These cover how a row splits into compile fields, the
// "$" rule for target versions, which rows count as device rows, how number cells become text, how
// CSV text splits into lines, and the extension and control-character tests. Each test runs a
// table of inputs against expected results and names the failing input through SCOPED_TRACE or the
// streamed message. The only state shared between tests is the process locale, which the locale
// test sets and then restores. RowCase pairs a row text with the seven fields expected from it, in
// the order the field comment gives.
struct RowCase {
    const char* name;
    const char* text;
    SheetRowFields want; // Device, HWV, CPU, SA, EA, TargetFirmware, File
};

// The layout depends on column D. When D begins with upper-case "PIC" or holds "FUJITSU", CPU is
// D, SA and EA are E and F, the target is J and the file is K. Otherwise every field moves one
// column right. In the heading line, D is "CPU", so SA reads "EA" and the file is the empty L.
TEST(SplitSheetRow, BothLayoutsShortRowsAndExtraFields)
{
    const RowCase cases[] = {
        {"processor in D (PIC)", "Control Panel;CP001;note;PIC18;0400;7FFF;g;h;i;CP010203ENG001122;cp.hex;l",
         {"Control Panel", "CP001", "PIC18", "0400", "7FFF", "CP010203ENG001122", "cp.hex"}},
        {"processor in D (FUJ)", "CP;CP001;;FUJITSU;FC0000;FFFFFF;;;;CP010203ENG001122;cp.mhx;",
         {"CP", "CP001", "FUJITSU", "FC0000", "FFFFFF", "CP010203ENG001122", "cp.mhx"}},
        {"D only begins with PIC", "K;KB003;;PICO;0000;1E03;;;;KB1;kb.hex;",
         {"K", "KB003", "PICO", "0000", "1E03", "KB1", "kb.hex"}},
        {"lower-case pic takes the other layout", "K;KB003;;pic18;PIC16;0000;1E03;h;i;j;KB1;kb.hex",
         {"K", "KB003", "PIC16", "0000", "1E03", "KB1", "kb.hex"}},
        {"STM32 in D takes the other layout", "C;CM001;;STM32;STR711;4000;C4000;h;i;j;CM1;cm.hex",
         {"C", "CM001", "STR711", "4000", "C4000", "CM1", "cm.hex"}},
        {"file is the text up to the next separator", "C;CM001;;x;STR711;4000;C4000;h;i;j;CM1;cm.hex;m;n",
         {"C", "CM001", "STR711", "4000", "C4000", "CM1", "cm.hex"}},
        {"short row: the last text is the file", "a;b;c", {"a", "b", "", "", "", "", "c"}},
        {"short row ending in a separator", "a;b;", {"a", "b", "", "", "", "", ""}},
        {"no separator at all", "Device", {"", "", "", "", "", "", "Device"}},
        {"empty line", "", {"", "", "", "", "", "", ""}},
        {"CSV heading line", "Device;HW;;CPU;SA;EA;;;;Target;File;",
         {"Device", "HW", "SA", "EA", "", "File", ""}},
        {"target version rule applies", "V;Voice003;;;;000000;7FFFFF;;;;PV010203$ENG;v.hex",
         {"V", "Voice003", "", "000000", "7FFFFF", "PV010203ENGZZZZZZZZZ", "v.hex"}},
    };
    // The trace names the row, so a failing field shows which case it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SheetRowFields f = SplitSheetRow(c.text);
        EXPECT_EQ(f.Device, c.want.Device);
        EXPECT_EQ(f.HWV, c.want.HWV);
        EXPECT_EQ(f.CPU, c.want.CPU);
        EXPECT_EQ(f.SA, c.want.SA);
        EXPECT_EQ(f.EA, c.want.EA);
        EXPECT_EQ(f.TargetFirmware, c.want.TargetFirmware);
        EXPECT_EQ(f.File, c.want.File);
    }
}

// For "AB010203$ENG" the "$" is dropped, leaving 11 characters, and 9 "Z" pad it to 20. A result
// that is already 20 or longer is neither padded nor cut.
TEST(SheetTargetFirmware, DollarAsNinthCharacterIsDroppedAndPadded)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AB010203$ENG", "AB010203ENGZZZZZZZZZ"},             // 12 with "$": 9 "Z" added
        {"AB010203ENG", "AB010203ENG"},                       // without "$": unchanged at 11
        {"AB010203$ENG001122ABC", "AB010203ENG001122ABC"},    // 21 with "$": 20, no padding
        {"AB010203$ENG001122ABCD", "AB010203ENG001122ABCD"},  // 22 with "$": 21, not cut
        {"AB010203$", "AB010203ZZZZZZZZZZZZ"},                // "$" is the last character
        {"AB01020$3ENG", "AB01020$3ENG"},                     // "$" elsewhere: unchanged
        {"AB010203", "AB010203"},                             // 8 characters: no ninth
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetTargetFirmware(c.in), c.out) << c.in;
}

// The upper-case codes pass, including ones that only contain a known code. Lower-case text fails
// because it is never upper-cased before the test.
TEST(IsSheetDeviceRow, DeviceCodesHeadingAndEmpty)
{
    for (const char* b : {"CP001", "PSTN001", "GSM002", "HA001", "KB003", "VOICE003", "VM001", "RFT001", "HZE001",
                          "TUI001", "CM001", "CE", "XCEX", "LF003", "DF003", "XXCMXX", "VOICE"})
        EXPECT_TRUE(IsSheetDeviceRow(b)) << b;
    // "cp001": the test is made on the upper-cased text.
    for (const char* b : {"", "XYZ", "HW VERSION", "CPHW", "cp001"})
        EXPECT_FALSE(IsSheetDeviceRow(b)) << b;
}

// Integers print without a point up to 15 digits. 1e15 has 16 digits and switches to the exponent
// form "1E+15". Fractions keep 15 significant digits, which is why 0.1 + 0.2 prints as "0.3".
TEST(SheetNumberText, IntegersWithoutFractionOthersInGeneralFormWithPoint)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1024, "1024"},
        {-3, "-3"},
        {32767, "32767"},
        {123456789012.0, "123456789012"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E+15"},
        {1e20, "1E+20"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {0.001, "0.001"},
        {1234.5678, "1234.5678"},
        {0.1 + 0.2, "0.3"},  // 15 significant digits
        {1.0 / 3.0, "0.333333333333333"},
        {1e-7, "1E-07"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetNumberText(c.value), c.text) << c.text;
}

TEST(SheetNumberText, DecimalPointWhateverTheLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    bool commaLocale = false;
    // The loop stops at the first locale with a decimal comma. If none has one, the last locale
    // that loaded stays set for the checks.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            commaLocale = std::localeconv()->decimal_point[0] == ',';
            if (commaLocale)
                break;
        }
    EXPECT_EQ(SheetNumberText(1.5), "1.5");
    EXPECT_EQ(SheetNumberText(0.001), "0.001");
    // The locale is restored before any skip, so later tests run in the original locale.
    std::setlocale(LC_ALL, saved.c_str());
    // The skip comes after the checks, so a wrong point still fails the test even where no comma
    // locale exists.
    if (!commaLocale)
        GTEST_SKIP() << "no locale with a decimal comma installed; the point was checked in the current one";
}

// CRLF, LF and a lone CR each end a line. A final line end adds no empty line, so "\n" gives one
// empty line and "" gives none.
TEST(CsvSheetLines, EveryLineEndAndNoLineAfterTheLast)
{
    using L = std::vector<std::string>;
    EXPECT_EQ(CsvSheetLines("a;b\r\nc\r\n"), (L{"a;b", "c"}));
    EXPECT_EQ(CsvSheetLines("a\nc"), (L{"a", "c"}));
    EXPECT_EQ(CsvSheetLines("a\rc\r"), (L{"a", "c"})) << "lone CR";
    EXPECT_EQ(CsvSheetLines("a\r\n\r\nc"), (L{"a", "", "c"}));
    EXPECT_EQ(CsvSheetLines("\n"), (L{""}));
    EXPECT_EQ(CsvSheetLines(""), L{});
    EXPECT_EQ(CsvSheetLines("a\tb\x0b"), (L{"a\tb\x0b"})) << "other control characters stay in the line";
}

// Only the text from the last dot is taken, after trimming, and it is upper-cased. A name with no
// dot yields "".
TEST(SheetExtension, TrimmedAndUpperCased)
{
    EXPECT_EQ(SheetExtension("a.xls"), ".XLS");
    EXPECT_EQ(SheetExtension(" a.Csv \t"), ".CSV");
    EXPECT_EQ(SheetExtension("a.b.xls"), ".XLS");
    EXPECT_EQ(SheetExtension("xls"), "");
    EXPECT_EQ(SheetExtension("a.xlsx"), ".XLSX");
}

TEST(HasControlCharacter, LineBreaksTabsAndDelete)
{
    EXPECT_FALSE(HasControlCharacter("CP001 x=y;[a]"));
    // Bytes at 0x80 and above, such as UTF-8 letters, do not count as control characters.
    EXPECT_FALSE(HasControlCharacter("Ä\xc3\x84"));
    for (const char* s : {"a\nb", "a\rb", "a\tb", "\x7f", "a\x01"})
        EXPECT_TRUE(HasControlCharacter(s)) << int(s[1]);
    // The length is given so the string keeps the NUL and the "b" after it; a plain literal would
    // end at the NUL.
    EXPECT_TRUE(HasControlCharacter(std::string("a\0b", 3)));
}

} // namespace
} // namespace nv
