/*
 * Gives the column list views their non-widget logic. It packs and unpacks DOS date-times and
 * builds a locale-based date-time display format. It makes cell sort keys and compares them, and
 * sorts with a merge sort that stays in range. It also splits text and files into lines and groups
 * tab-indented lines into records. The display format lives in a function-local static:
 * EnsureDateTimeFormat fills it, DateTimeFormat returns empty text until then, and
 * ResetDateTimeFormatForTest clears it together with the separator override.
 */
#include "ListFormat.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace nv::comp {

std::optional<QDateTime> DosToDateTime(qint64 packed)
{
    // Only values that fit 32 bits are unpacked.
    if (packed < 0 || packed > 0xFFFFFFFFLL)
        return std::nullopt;
    const uint32_t v = uint32_t(packed);
    const int date = int(v >> 16), time = int(v & 0xFFFF);
    // Worked example: 0x50A16A00 has date word 0x50A1, giving 2020-05-01, and time word 0x6A00,
    // giving 13:16:00. A value of 0 has month 0 and day 0, so it names no date.
    const QDate d(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    const int h = time >> 11, m = (time >> 5) & 0x3F, s = (time & 0x1F) * 2;
    if (!d.isValid() || h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return QDateTime(d, QTime(h, m, s));
}

std::optional<uint32_t> DateTimeToDos(const QDateTime& dt)
{
    if (!dt.isValid())
        return std::nullopt;
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The year offset has 7 bits, so 0..127 covers 1980..2107.
    if (d.year() < 1980 || d.year() > 2107)
        return std::nullopt;
    const uint32_t date = uint32_t((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    // Seconds are stored halved, so 13:16:59 packs as 29 and reads back as 13:16:58.
    const uint32_t time = uint32_t(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | time;
}

std::optional<qint64> ReadInt(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

namespace {

// Shortens runs of three or four `c` to two, at the first such run.
void ShortenRun(QString& f, QChar c)
{
    // Worked example: "dd.MMMM.yyyy" loses two M's and becomes "dd.MM.yyyy"; "dd.MMM.yyyy" loses
    // one.
    const int p = f.indexOf(QString(3, c));
    if (p < 0)
        return;
    f.remove(p, 1);
    if (p + 2 < f.size() && f[p + 2] == c)
        f.remove(p + 2, 1);
}

std::optional<QChar>& SeparatorOverride()
{
    // Set only by ResetDateTimeFormatForTest; when empty, the locale decides.
    static std::optional<QChar> sep;
    return sep;
}

QString& BuiltFormat()
{
    static QString format;
    return format;
}

QString ToQtTimeFormat(QString f)
{
    return f;
}

} // namespace

QString BuildDateTimeFormat(QString f, QChar sep, const QString& shortTime)
{
    // Quoted text is no format: its letters must not become date fields.
    f.remove(QRegularExpression("'[^']*'?"));
    ShortenRun(f, 'M');
    ShortenRun(f, 'd');
    QString out;
    bool keptRight = false;
    // Right to left, a separator is kept only when a date letter was already kept to its right,
    // and other characters are dropped. For example, "d. M. yyyy." with '.' becomes "d.M.yyyy".
    for (int i = f.size() - 1; i >= 0; --i) {
        const QChar c = f[i];
        if (c == 'd' || c == 'M' || c == 'y') {
            out.prepend(c);
            keptRight = true;
        } else if ((c == sep || c == '/') && keptRight)
            out.prepend(c);
    }
    return out + ' ' + shortTime;
}

QChar DateSeparatorOf(const QString& shortDate)
{
    // "dd.MM.yyyy" gives '.'; a format of letters and quotes only gives '/'.
    for (QChar c : shortDate)
        if (!c.isLetter() && c != '\'')
            return c;
    return '/';
}

QString ShortTimeFormat()
{
    return ToQtTimeFormat(QLocale().timeFormat(QLocale::ShortFormat));
}

QChar DateSeparator()
{
    // The override takes precedence over the locale.
    if (SeparatorOverride())
        return *SeparatorOverride();
    return DateSeparatorOf(QLocale().dateFormat(QLocale::ShortFormat));
}

void EnsureDateTimeFormat()
{
    // Built once; later locale changes are not picked up until a reset clears the format.
    if (BuiltFormat().isEmpty()) {
        const QString shortDate = QLocale().dateFormat(QLocale::ShortFormat);
        BuiltFormat() = BuildDateTimeFormat(shortDate, DateSeparatorOf(shortDate), ShortTimeFormat());
    }
}

QString DateTimeFormat()
{
    return BuiltFormat();
}

void ResetDateTimeFormatForTest(std::optional<QChar> separator)
{
    BuiltFormat().clear();
    // Clearing the format makes the next EnsureDateTimeFormat build it again.
    SeparatorOverride() = separator;
}

QString DateTimeCellText(qint64 packed, const QString& format)
{
    // 0 and any value that names no date show as empty.
    const auto dt = DosToDateTime(packed);
    if (!dt)
        return {};
    return QLocale().toString(*dt, format);
}

CellKey KeyFromText(int code, const QString& text, const QString& dateTimeFormat, const QString& timeFormat)
{
    switch (code) {
    case ctInteger:
        return {ReadInt(text)};
    case ctDateTime: {
        // An empty cell sorts as 0, which lies below every valid packed date; the smallest,
        // 1980-01-01, packs to 33 << 16.
        if (text.isEmpty())
            return {0};
        // The text is read back with the display format. A text that does not match gives an
        // invalid date, and so no number, and the cell then compares as text.
        const QDateTime dt = QLocale().toDateTime(text, dateTimeFormat);
        if (const auto p = DateTimeToDos(dt))
            return {qint64(*p)};
        return {};
    }
    case ctTime: {
        if (text.isEmpty())
            return {0};
        const QTime t = QLocale().toTime(text, timeFormat);
        if (!t.isValid())
            return {};
        // Seconds since midnight; milliseconds are dropped.
        return {qint64(t.msecsSinceStartOfDay() / 1000)};
    }
    default:
        // Text and first-line columns sort by their text only.
        return {};
    }
}

int CompareTextLocale(const QString& a, const QString& b, bool caseSensitive)
{
    QCollator collator;
    collator.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const int r = collator.compare(a, b);
    // The collator's result is reduced to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareCells(int code, const QString& a, const CellKey& ka, const QString& b, const CellKey& kb)
{
    // A number is used only when both cells have one. For example, 5 against a cell without a key
    // compares the two texts.
    if ((code == ctInteger || code == ctDateTime || code == ctTime) && ka.number && kb.number)
        return *ka.number < *kb.number ? -1 : (*ka.number > *kb.number ? 1 : 0);
    return CompareTextLocale(a, b, false);
}

void SafeStableSort(std::vector<int>& order, const std::function<int(int, int)>& compare)
{
    const size_t n = order.size();
    std::vector<int> tmp(n);
    // The merge sort works bottom-up: runs of width 1, 2, 4 and so on are merged into tmp and then
    // swapped in. Every slot of tmp is written on each pass, because the runs cover 0..n. Indexes
    // stay inside [lo, hi) whatever compare returns.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = compare(order[j], order[i]) < 0 ? order[j++] : order[i++];
            while (i < mid)
                tmp[k++] = order[i++];
            while (j < hi)
                tmp[k++] = order[j++];
        }
        order.swap(tmp);
    }
}

std::vector<TreeRecord> ReadTreeLines(const QStringList& lines)
{
    std::vector<TreeRecord> records;
    const int count = int(lines.size());
    int i = 0;
    while (i < count) {
        const auto number = ReadInt(lines[i]);
        // ReadInt trims blanks, so a trailing blank is rejected here explicitly; leading blanks
        // are still accepted.
        if (!number || *number <= 0 || lines[i].endsWith(' ')) {
            ++i;
            continue;
        }
        records.push_back({lines[i], {}});
        ++i;
        // A record line that is the last line, or that is followed by an empty line, ends the
        // reading.
        if (i >= count || lines[i].isEmpty())
            return records;
        while (lines[i].startsWith('\t')) {
            records.back().children << lines[i].mid(1);
            // Stops at the last line instead of stepping past the end.
            if (i == count - 1)
                break;
            ++i;
            if (lines[i].isEmpty())
                return records;
        }
        // Otherwise the outer loop goes on from the current non-tab line. For example, "1", "\ta",
        // "\tb", "2", "\tc" gives record 1 with a and b, then record 2 with c.
        if (i == count - 1 && lines[i].startsWith('\t'))
            return records;
    }
    return records;
}

std::optional<QStringList> ReadTextLines(const QString& path)
{
    // Only a regular file of a list file's size: the type is looked at
    // before the open, which would wait on a FIFO.
    constexpr qint64 kMaxListFileBytes = qint64(4) << 20;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxListFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit catches a file that grew after its size was checked.
    const QByteArray bytes = file.read(kMaxListFileBytes + 1);
    if (bytes.size() > kMaxListFileBytes)
        return std::nullopt;
    // Invalid UTF-8 bytes become replacement characters.
    return SplitLines(QString::fromUtf8(bytes));
}

QStringList SplitLines(const QString& text)
{
    // Splitting empty text would give one empty line.
    if (text.isEmpty())
        return {};
    static const QRegularExpression lineEnd("\r\n|\n|\r");
    QStringList lines = text.split(lineEnd);
    // Only one trailing empty entry is removed. For example, "a\n\n" gives "a" and "".
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace nv::comp
