// Packed dates and times, the date-time display format, cell comparison and
// the tree file reader.
#include "ListFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace nv::comp;

namespace {

uint32_t Pack(int y, int mo, int d, int h, int mi, int s2)
{
    // Builds a packed DOS date-time: the date in the high 16 bits (year-1980 from bit 9, month
    // from bit 5, day in bits 0-4) and the time in the low 16 bits (hour from bit 11, minute from
    // bit 5, seconds/2 in bits 0-4). For example, s2=21 means 42 seconds.
    return uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 | uint32_t(h << 11 | mi << 5 | s2);
}

struct DosCase {
    const char* name;
    qint64 packed;
    // An empty string means decoding must give no date.
    const char* iso; // empty: no date
};

void PrintTo(const DosCase& c, std::ostream* os) { *os << c.name; }

class DosDecode : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosDecode, Decodes)
{
    const auto dt = DosToDateTime(GetParam().packed);
    if (!*GetParam().iso) {
        EXPECT_FALSE(dt.has_value());
        return;
    }
    ASSERT_TRUE(dt.has_value());
    EXPECT_EQ(dt->toString(Qt::ISODate).toStdString(), GetParam().iso);
    // Every date that decodes also has to encode back to the same packed value.
    EXPECT_EQ(DateTimeToDos(*dt), std::optional<uint32_t>(uint32_t(GetParam().packed)));
}

// The extreme rows test the field limits. Latest is year 1980+127 with 29 two-second units, or 58
// seconds. Seconds60 is 30 units, which is 60 seconds and rejected. Zero fails because month and
// day are 0. Negative and Beyond32Bits fail because the input is 64-bit and anything outside 32
// bits is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DosDecode,
    ::testing::Values(DosCase{"Plain", Pack(2023, 5, 17, 14, 30, 21), "2023-05-17T14:30:42"},
                      DosCase{"Earliest", Pack(1980, 1, 1, 0, 0, 0), "1980-01-01T00:00:00"},
                      DosCase{"Latest", Pack(2107, 12, 31, 23, 59, 29), "2107-12-31T23:59:58"},
                      DosCase{"LeapDay", Pack(2024, 2, 29, 12, 0, 0), "2024-02-29T12:00:00"},
                      DosCase{"NoLeapDay", Pack(2023, 2, 29, 12, 0, 0), ""},
                      DosCase{"MonthZero", Pack(2023, 0, 1, 0, 0, 0), ""},
                      DosCase{"MonthThirteen", Pack(2023, 13, 1, 0, 0, 0), ""},
                      DosCase{"DayZero", Pack(2023, 1, 0, 0, 0, 0), ""},
                      DosCase{"Hour24", Pack(2023, 1, 1, 24, 0, 0), ""},
                      DosCase{"Minute60", Pack(2023, 1, 1, 0, 60, 0), ""},
                      DosCase{"Seconds60", Pack(2023, 1, 1, 0, 0, 30), ""},
                      DosCase{"Zero", 0, ""},
                      DosCase{"Negative", -1, ""},
                      DosCase{"Beyond32Bits", qint64(Pack(2023, 5, 17, 14, 30, 21)) + (qint64(1) << 32), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DosEncode, OutsideTheRangeGivesNothing)
{
    // Encoding also fails for dates before 1980, after 2107, or with a null date-time.
    EXPECT_FALSE(DateTimeToDos(QDateTime(QDate(1979, 12, 31), QTime(23, 59))).has_value());
    EXPECT_FALSE(DateTimeToDos(QDateTime(QDate(2108, 1, 1), QTime(0, 0))).has_value());
    EXPECT_FALSE(DateTimeToDos(QDateTime()).has_value());
}

struct FormatCase {
    const char* name;
    const char* shortDate;
    char separator;
    const char* shortTime;
    const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DateTimeFormatBuild : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateTimeFormatBuild, Builds)
{
    const auto& c = GetParam();
    EXPECT_EQ(BuildDateTimeFormat(c.shortDate, QChar(c.separator), c.shortTime).toStdString(), c.expected);
}

// Going by the rows: dddd and MMMM shrink to dd and MM, and MMM becomes MM. A trailing separator
// is dropped, and quoted text is dropped while the spaces around it stay. In the long-names row
// the commas and spaces are dropped, and '/' stays even when another separator is given. Date and
// time are joined by one space.
INSTANTIATE_TEST_SUITE_P(
    Table, DateTimeFormatBuild,
    ::testing::Values(FormatCase{"GermanUnchanged", "dd.MM.yyyy", '.', "HH:mm", "dd.MM.yyyy HH:mm"},
                      FormatCase{"LongNamesShortened", "dddd, MMMM d, yyyy", '/', "h:mm AP", "ddMMdyyyy h:mm AP"},
                      FormatCase{"ThreeLetterMonth", "d-MMM-yy", '-', "HH:mm", "d-MM-yy HH:mm"},
                      FormatCase{"TrailingSeparatorDropped", "yyyy/MM/dd/", '/', "HH:mm", "yyyy/MM/dd HH:mm"},
                      FormatCase{"QuotedTextDropped", "dd 'de' MMMM 'de' yyyy", ' ', "HH:mm", "dd  MM  yyyy HH:mm"},
                      FormatCase{"SlashKeptWithOtherSeparator", "M/d/yy", '.', "h:mm", "M/d/yy h:mm"}),
    [](const auto& info) { return std::string(info.param.name); });

// The format built from the locale of the program (set as in several
// countries); checked against the locale's own formats.
TEST(DateTimeFormatLocale, BuiltOnceFromTheDefaultLocale)
{
    // The starting default locale is saved and restored at the end, so later tests are unaffected.
    const QLocale saved;
    for (const char* name : {"de_DE", "en_US", "fr_FR", "ja_JP", "ru_RU"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(name));
        // Clears the cached format so that EnsureDateTimeFormat builds it again from the locale
        // just set.
        ResetDateTimeFormatForTest();
        EnsureDateTimeFormat();
        const QString shortDate = QLocale().dateFormat(QLocale::ShortFormat);
        const QString expected = BuildDateTimeFormat(shortDate, DateSeparatorOf(shortDate),
                                                     QLocale().timeFormat(QLocale::ShortFormat));
        EXPECT_EQ(DateTimeFormat(), expected);
        EXPECT_FALSE(DateTimeFormat().contains("MMM"));
        // Only the day and the minute are checked, because the layout of the rest differs between
        // locales.
        const QString text = DateTimeCellText(Pack(2023, 5, 17, 14, 30, 0), DateTimeFormat());
        EXPECT_TRUE(text.contains("17")) << text.toStdString();
        EXPECT_TRUE(text.contains("30")) << text.toStdString();
        // Built once: another locale later does not reach it.
        QLocale::setDefault(QLocale("en_GB"));
        EnsureDateTimeFormat();
        EXPECT_EQ(DateTimeFormat(), expected);
    }
    QLocale::setDefault(QLocale("de_DE"));
    ResetDateTimeFormatForTest();
    EnsureDateTimeFormat();
    EXPECT_EQ(DateSeparator(), QChar('.'));
    // For de_DE the built format gives a two-digit year and zero-padded fields: 7 May 2023 09:05
    // becomes "07.05.23 09:05". A 30 February cannot be decoded, so its cell is empty.
    EXPECT_EQ(DateTimeCellText(Pack(2023, 5, 7, 9, 5, 0), DateTimeFormat()), "07.05.23 09:05");
    EXPECT_EQ(DateTimeCellText(Pack(2023, 2, 30, 9, 5, 0), DateTimeFormat()), "");
    QLocale::setDefault(saved);
    // Dropped again so that the next user rebuilds the format from the restored locale.
    ResetDateTimeFormatForTest();
}

struct CompareCase {
    const char* name;
    int code;
    const char* a;
    const char* b;
    int expected; // sign
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CellCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CellCompare, ComparesByCode)
{
    const auto& c = GetParam();
    // Keys are made with fixed German-style formats, so the date rows do not depend on the
    // machine's locale.
    const auto key = [&](const char* t) { return KeyFromText(c.code, t, "dd.MM.yyyy HH:mm", "HH:mm"); };
    const int r = CompareCells(c.code, c.a, key(c.a), c.b, key(c.b));
    EXPECT_EQ((r > 0) - (r < 0), c.expected);
    // Swapping the two cells has to flip the sign, which also checks that equal cells compare as 0
    // both ways.
    const int back = CompareCells(c.code, c.b, key(c.b), c.a, key(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.expected);
}

// Integers compare by value, even at the 64-bit extremes, and "007" equals "7". Text that is not a
// number sorts after numbers. Text and first-line columns ignore case. Date-time and time columns
// compare by their meaning, with an empty cell first.
INSTANTIATE_TEST_SUITE_P(
    Table, CellCompare,
    ::testing::Values(CompareCase{"IntegerNineBeforeTen", ctInteger, "9", "10", -1},
                      CompareCase{"TextTenBeforeNine", ctText, "10", "9", -1},
                      CompareCase{"IntegerNegative", ctInteger, "-1", "0", -1},
                      CompareCase{"IntegerExtremesNoOverflow", ctInteger, "-9223372036854775808",
                                  "9223372036854775807", -1},
                      CompareCase{"IntegerEqual", ctInteger, "007", "7", 0},
                      CompareCase{"IntegerAgainstLetters", ctInteger, "abc", "10", 1},
                      CompareCase{"TextCaseInsensitive", ctText, "apple", "Banana", -1},
                      CompareCase{"FirstLineAsText", ctFirstLine, "b", "A", 1},
                      CompareCase{"DateTimeByDate", ctDateTime, "02.01.2023 10:00", "01.02.2023 09:00", -1},
                      CompareCase{"DateTimeAcrossYears", ctDateTime, "31.12.2022 23:59", "01.01.2023 00:00", -1},
                      CompareCase{"DateTimeEmptyFirst", ctDateTime, "", "01.01.1980 00:00", -1},
                      CompareCase{"TimeOfDay", ctTime, "09:30", "10:00", -1},
                      CompareCase{"TimeEmptyFirst", ctTime, "", "00:01", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafeStableSort, StaysInsideAndPermutesWhateverTheComparisonAnswers)
{
    auto* rng = QRandomGenerator::global();
    for (int n : {0, 1, 2, 7, 64, 301}) {
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        // The comparator answers -1, 0 or 1 at random, so it is not even consistent. The sort must
        // still finish and leave a permutation of 0..n-1, including at sizes 0, 1 and 2.
        SafeStableSort(order, [&](int, int) { return int(rng->bounded(3)) - 1; });
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(sorted[size_t(i)], i);
    }
    // Stable: equal keys keep their order.
    std::vector<int> keys{3, 1, 3, 1, 2};
    std::vector<int> order{0, 1, 2, 3, 4};
    // Keys 3,1,3,1,2 put indices 1 and 3 (key 1) first in their input order, then 4 (key 2), then
    // 0 and 2 (key 3).
    SafeStableSort(order, [&](int a, int b) { return keys[size_t(a)] - keys[size_t(b)]; });
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 0, 2}));
}

struct TreeCase {
    const char* name;
    QStringList lines;
    QStringList expected; // "text:child,child"
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class TreeReader : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeReader, Reads)
{
    QStringList got;
    for (const auto& r : ReadTreeLines(GetParam().lines))
        got << r.text + ":" + r.children.join(',');
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TreeReader,
    ::testing::Values(TreeCase{"TwoRecords", {"1", "\ta", "\tb", "2", "\tc", "\td"}, {"1:a,b", "2:c,d"}},
                      TreeCase{"LinesBetweenRecordsSkipped", {"header", "0", "-3", "1", "\ta", "note", "2", "\tb"},
                               {"1:a", "2:b"}},
                      TreeCase{"EmptyLineAfterValueEnds", {"1", "\ta", "", "2", "\tb"}, {"1:a"}},
                      TreeCase{"EmptyLineAfterRecordEnds", {"1", "", "2", "\tb"}, {"1:"}},
                      TreeCase{"RecordAsLastLineKept", {"1", "\ta", "2"}, {"1:a", "2:"}},
                      TreeCase{"RecordWithoutValues", {"1", "2", "\tb"}, {"1:", "2:b"}},
                      TreeCase{"OnlyFirstTabRemoved", {"5", "\t\tx y", "\t"}, {"5:\tx y,"}},
                      TreeCase{"CharactersKept", {"7", "\tÄrger ≠ ✓"}, {"7:Ärger ≠ ✓"}},
                      TreeCase{"NotANumber", {"x1", "\ta"}, {}},
                      TreeCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeReader, ReadsFilesWithAnyLineEnd)
{
    // The process id keeps parallel runs from sharing the temporary file.
    const QString path = QDir::temp().filePath(QString("nv-tree-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file mixes CRLF, LF and a lone CR, and each of them has to end a line.
    f.write("1\r\n\ta\r\n\tb\n2\r\tc\n");
    f.close();
    const auto lines = ReadTextLines(path);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (QStringList{"1", "\ta", "\tb", "2", "\tc"}));
    QFile::remove(path);
    // Once the file is gone, reading gives no value rather than an empty list.
    EXPECT_FALSE(ReadTextLines(path).has_value());
}

} // namespace
