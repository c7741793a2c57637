// What the column list views need apart from their widgets: packed DOS
// dates and times, the package's date-time display format, the cell sort
// keys and their comparison, and the reader of tab-indented tree files.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace nv::comp {

// Column type codes (the number after "=" in a FieldNames line).
enum TColType { ctText = 0, ctDateTime = 1, ctInteger = 2, ctFirstLine = 3, ctTime = 4 };

// A packed DOS date and time: date in the high word (year - 1980, month,
// day), time in the low word (hour, minute, seconds / 2). A value outside
// 32 bits or one that names no valid date or time gives nothing.
std::optional<QDateTime> DosToDateTime(qint64 packed);
// The packed form of a date and time from 1980 to 2107 (seconds rounded
// down to even); nothing outside that range.
std::optional<uint32_t> DateTimeToDos(const QDateTime& dt);

// A text read as an integer the way a list reads it: leading and trailing
// blanks allowed, nothing else.
std::optional<qint64> ReadInt(const QString& text);

// Builds the display format of date-time cells from a short date format, the
// date separator and a short time format: runs of three or four M or d
// become two, everything but d, M, y and separators followed by a kept
// character is dropped, and the time format follows after a blank.
QString BuildDateTimeFormat(QString shortDate, QChar dateSeparator, const QString& shortTime);

// The date separator of a short date format: its first character that is
// neither a format letter nor a quote (a full stop, a slash, a blank...).
QChar DateSeparatorOf(const QString& shortDate);

// The package-wide display format, built once from the default locale at
// the first run-time Loaded of a column list view.
QString DateTimeFormat();
void EnsureDateTimeFormat();
// The short time format of the default locale.
QString ShortTimeFormat();
// The date separator of the default locale (for tests: settable).
QChar DateSeparator();
// Forgets the built format and the separator override (tests only).
void ResetDateTimeFormatForTest(std::optional<QChar> separator = std::nullopt);

// The text of a cell of a type code from a stored value; empty for a null
// value, a value that is no valid packed date and an unknown code.
QString DateTimeCellText(qint64 packed, const QString& format);

// The sort key of one cell, taken when the row is made: the number the
// column sorts by (packed date-time, time of day in seconds, integer), or
// none, when the text decides.
struct CellKey {
    std::optional<qint64> number;
};
// A key from a shown text (rows added from code): integers for code 2,
// the text read back with `format` for codes 1 and 4 (0 when empty).
CellKey KeyFromText(int code, const QString& text, const QString& dateTimeFormat, const QString& timeFormat);

// The comparison of two cells of a column by its code (negative, 0,
// positive); no subtraction, so no overflow. Codes 0 and 3 and cells
// without a number compare as texts, case-insensitively by the locale.
int CompareCells(int code, const QString& a, const CellKey& ka, const QString& b, const CellKey& kb);
int CompareTextLocale(const QString& a, const QString& b, bool caseSensitive);

// A stable merge sort that stays inside its range whatever the comparison
// answers (a comparison of mixed numbers and texts need not be transitive).
void SafeStableSort(std::vector<int>& order, const std::function<int(int, int)>& compare);

// One record of a tree file: the number line and its value lines.
struct TreeRecord {
    QString text;
    QStringList children;
};
// Reads a tab-indented tree file's lines: records start at a line holding a
// positive number, each value line starts with a tab (removed); other lines
// between records are skipped. Reading ends at an empty line right after a
// record or value line and after a record line that is the last line; the
// records read so far are kept.
std::vector<TreeRecord> ReadTreeLines(const QStringList& lines);
// The lines of a text (CR LF, LF or CR; no last empty line for a final break).
QStringList SplitLines(const QString& text);
// The lines of a text file (UTF-8); nothing when it cannot be read.
std::optional<QStringList> ReadTextLines(const QString& path);

} // namespace nv::comp
