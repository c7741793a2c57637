// Fixture of the list component tests: an in-memory database of devices and
// a data set over it.
#pragma once

#include "SqlDataSet.h"
#include "SqlFixture.h"

#include <QLocale>
#include <QTreeWidget>

#include <memory>

// Packed DOS date and time.
inline qint64 Dos(int y, int mo, int d, int h, int mi, int s = 0)
{
    // The date goes in the high 16 bits (years since 1980 from bit 9, month from bit 5, then day)
    // and the time in the low 16 bits (hour from bit 11, minute from bit 5, then seconds halved,
    // so odd seconds round down). Dos(2023, 2, 1, 9, 0) gives date 43<<9 | 2<<5 | 1 = 0x5641 and
    // time 9<<11 = 0x4800, so 0x56414800.
    return qint64(uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 | uint32_t(h << 11 | mi << 5 | s / 2));
}

class ListsFixture : public SqlFixture {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale("en_US")); // the user's collation
        SqlFixture::SetUp();
        // The CHECK limits addr only when it is stored as an integer, so the third row's text
        // 'abc' is accepted while integer addresses must stay below 1000.
        Exec("CREATE TABLE devices (name TEXT NOT NULL, kind TEXT, addr INTEGER CHECK (typeof(addr) <> 'integer' OR addr < 1000), "
             "stamp INTEGER, tm INTEGER, note TEXT, active INTEGER)");
        Add("Keypad 10", "KP", "10", Dos(2023, 2, 1, 9, 0), Dos(2020, 1, 1, 8, 15), "first\nsecond", "1");
        Add("Keypad 9", "KP", "9", Dos(2022, 12, 31, 23, 59), Dos(2020, 1, 1, 17, 5), "b", "0");
        Add("CP", "CP", "abc", Dos(2023, 1, 2, 10, 0), Dos(2020, 1, 1, 6, 0), "Ärger ≠ ✓", "1");
        Add("Zone", "ZX", "100", 0, 0, "NULL", "1");
        ds = std::make_unique<nv::comp::SqlDataSet>(db, "devices", QString(), "rowid");
        ASSERT_TRUE(ds->Open());
    }
    void TearDown() override
    {
        // The data set is released before the base fixture's tear-down runs, and the default
        // locale goes back to C so that later tests do not inherit en_US.
        ds.reset();
        SqlFixture::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    void Add(const QString& name, const QString& kind, const QString& addr, qint64 stamp, qint64 tm,
             const QString& note, const QString& active)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO devices VALUES (?, ?, ?, ?, ?, ?, ?)");
        q.addBindValue(name);
        q.addBindValue(kind);
        bool isInt = false;
        const qint64 a = addr.toLongLong(&isInt);
        // Numeric text is bound as an integer and anything else as text, which is how 'abc'
        // reaches the column.
        q.addBindValue(isInt ? QVariant(a) : QVariant(addr));
        // Zero stands for a missing time, so the Zone row gets NULL in both stamp and tm.
        q.addBindValue(stamp ? QVariant(stamp) : QVariant());
        q.addBindValue(tm ? QVariant(tm) : QVariant());
        // Only the literal string NULL becomes an SQL NULL; any other note, including an empty
        // one, is stored as text.
        q.addBindValue(note == "NULL" ? QVariant() : QVariant(note));
        q.addBindValue(active.toInt());
        ASSERT_TRUE(q.exec());
    }
    // The rows of a list as "caption|sub 1|sub 2...".
    static QStringList Rows(const QTreeWidget& view)
    {
        QStringList rows;
        for (int i = 0; i < view.topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < view.columnCount(); ++c)
                cells << view.topLevelItem(i)->text(c);
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList Column(const QTreeWidget& view, int c)
    {
        QStringList cells;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            cells << view.topLevelItem(i)->text(c);
        return cells;
    }

    std::unique_ptr<nv::comp::SqlDataSet> ds;
};
