#include "SqlDataSet.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nv::comp {

// The field name is matched without regard to case, so naming the same field again replaces its
// hook instead of adding a second entry.
void TDataSet::SetOnGetText(const QString& field, TGetTextHook hook)
{
    for (auto& h : hooks_)
        if (h.first.compare(field, Qt::CaseInsensitive) == 0) {
            h.second = std::move(hook);
            return;
        }
    hooks_.append({field, std::move(hook)});
}

// An entry whose hook is empty counts as no hook.
bool TDataSet::HasGetText(const QString& field) const
{
    for (const auto& h : hooks_)
        if (h.first.compare(field, Qt::CaseInsensitive) == 0)
            return bool(h.second);
    return false;
}

// Without a hook the variant's own toString is used; for example, a null value becomes an empty
// string.
QString TDataSet::GetText(const QString& field, const QVariant& value) const
{
    for (const auto& h : hooks_)
        if (h.first.compare(field, Qt::CaseInsensitive) == 0 && h.second)
            return h.second(value);
    return value.toString();
}

SqlDataSet::SqlDataSet(QSqlDatabase db, QString table, QString where, QString orderBy, QObject* parent)
    : TDataSet(parent), db_(std::move(db)), table_(std::move(table)), where_(std::move(where)),
      orderBy_(std::move(orderBy))
{
    LoadColumns(); // the fields are known before the first Open
}

bool SqlDataSet::LoadColumns()
{
    columns_.clear();
    fields_.clear();
    QSqlQuery info(db_);
    if (!info.exec("PRAGMA table_info(" + QuoteName(table_) + ")")) {
        SetError(info.lastError().text());
        return false;
    }
    while (info.next())
        columns_.push_back({info.value(1).toString(), info.value(2).toString().toUpper(), info.value(3).toInt() != 0});
    if (columns_.empty()) {
        SetError(QString("No table %1.").arg(table_));
        return false;
    }
    for (const auto& c : columns_)
        fields_ << c.name;
    return true;
}

SqlDataSet::~SqlDataSet() = default;

// Doubles any embedded quote. For example, a"b becomes "a""b".
QString SqlDataSet::QuoteName(const QString& name)
{
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

bool SqlDataSet::Open()
{
    if (active_)
        Close();
    rows_.clear();
    rowids_.clear();
    cursor_ = 0;
    // The columns are read again on each Open, so fields_ follows the current schema.
    if (!LoadColumns())
        return false;

    // rowid is result column 0, so column i of the table is q.value(i + 1).
    QString sql = "SELECT rowid";
    for (const auto& c : columns_)
        sql += ", " + QuoteName(c.name);
    sql += " FROM " + QuoteName(table_);
    if (!where_.isEmpty())
        sql += " WHERE " + where_;
    if (!orderBy_.isEmpty())
        sql += " ORDER BY " + orderBy_;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        SetError(q.lastError().text());
        // After a failed query FieldIndex finds no field, and every field access fails.
        columns_.clear();
        fields_.clear();
        return false;
    }
    while (q.next()) {
        rowids_.push_back(q.value(0).toLongLong());
        QVariantList row;
        for (int i = 0; i < int(columns_.size()); ++i)
            row << q.value(i + 1);
        rows_.push_back(std::move(row));
    }
    active_ = true;
    // This is also emitted for an empty result; cursor_ 0 then equals rows_.size(), so Eof is
    // true.
    emit CursorMoved();
    return true;
}

void SqlDataSet::Close()
{
    if (!active_)
        return;
    // A pending edit is posted. If the post fails, the edit is dropped, so the set is never left
    // editing after Close.
    if (editing_ && !Post())
        Cancel();
    active_ = false;
    rows_.clear();
    rowids_.clear();
    cursor_ = 0;
}

TDataSet::State SqlDataSet::DataState() const
{
    if (!active_)
        return State::Inactive;
    return editing_ ? State::Edit : State::Browse;
}

int SqlDataSet::FieldIndex(const QString& name) const
{
    for (int i = 0; i < int(columns_.size()); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool SqlDataSet::IsStringField(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        return false;
    const QString& t = columns_[i].type;
    return t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT");
}

QVariant SqlDataSet::FieldValue(const QString& name) const
{
    const int i = FieldIndex(name);
    if (!active_ || i < 0 || cursor_ >= int(rows_.size()))
        return {};
    // While editing, the buffer is read, so values set by SetFieldText show before they are
    // posted. A null value is returned as an invalid QVariant.
    const QVariant v = editing_ ? buffer_[i] : rows_[cursor_][i];
    return v.isNull() ? QVariant() : v;
}

bool SqlDataSet::LeaveRecord()
{
    return !editing_ || Post();
}

// A row equal to rows_.size() is the end position that Eof reports. If the post fails, the cursor
// stays where it was. CursorMoved fires only when the row actually changes.
bool SqlDataSet::MoveTo(int row)
{
    if (!active_)
        return false;
    if (!LeaveRecord())
        return false;
    const bool moved = row != cursor_;
    cursor_ = row;
    if (moved)
        emit CursorMoved();
    return true;
}

bool SqlDataSet::First()
{
    return MoveTo(0);
}

bool SqlDataSet::Next()
{
    // From the last row this moves to the end position; once at the end, it returns false.
    if (!active_ || cursor_ >= int(rows_.size()))
        return false;
    return MoveTo(cursor_ + 1);
}

TBookmark SqlDataSet::GetBookmark() const
{
    if (!active_ || cursor_ >= int(rows_.size()))
        return {};
    // The bookmark holds the rowid, not the position. GotoBookmark searches for it, so the
    // bookmark still works after a reopen if the row is still selected.
    return QVariant(rowids_[cursor_]);
}

bool SqlDataSet::GotoBookmark(const TBookmark& bookmark)
{
    if (!active_ || !bookmark.isValid()) {
        SetError("No record for this bookmark.");
        return false;
    }
    const qint64 id = bookmark.toLongLong();
    for (int r = 0; r < int(rowids_.size()); ++r)
        if (rowids_[r] == id)
            return MoveTo(r);
    SetError("The record of this bookmark is gone.");
    return false;
}

bool SqlDataSet::Locate(const QString& field, const QString& value)
{
    const int i = FieldIndex(field);
    if (!active_ || i < 0) {
        SetError(QString("No field %1.").arg(field));
        return false;
    }
    for (int r = 0; r < int(rows_.size()); ++r) {
        // The row being edited is compared through its buffer. The match is case-sensitive string
        // equality, and NULLs never match.
        const QVariant& v = (editing_ && r == cursor_) ? buffer_[i] : rows_[r][i];
        if (!v.isNull() && v.toString() == value)
            return MoveTo(r);
    }
    return false;
}

bool SqlDataSet::Edit()
{
    if (!active_ || cursor_ >= int(rows_.size())) {
        SetError("No record to edit.");
        return false;
    }
    // A second Edit keeps the buffer, so changes already made are not lost.
    if (!editing_) {
        buffer_ = rows_[cursor_];
        editing_ = true;
    }
    return true;
}

bool SqlDataSet::SetFieldText(const QString& name, const QString& text)
{
    const int i = FieldIndex(name);
    if (i < 0) {
        SetError(QString("No field %1.").arg(name));
        return false;
    }
    if (!editing_) {
        SetError("The record is not being edited.");
        return false;
    }
    const Column& c = columns_[i];
    QVariant value = text;
    // The declared type is matched by substring. For example, "BIGINT" takes the integer branch,
    // and " 42 " is stored as 42. Blank text becomes NULL. Other types keep the text as a string.
    if (c.type.contains("INT")) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (text.trimmed().isEmpty())
            value = QVariant();
        else if (!ok) {
            SetError(QString("\"%1\" is not a valid integer value for the field %2.").arg(text, c.name));
            return false;
        } else
            value = n;
    } else if (c.type.contains("REAL") || c.type.contains("FLOA") || c.type.contains("DOUB")) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (text.trimmed().isEmpty())
            value = QVariant();
        else if (!ok) {
            SetError(QString("\"%1\" is not a valid number for the field %2.").arg(text, c.name));
            return false;
        } else
            value = d;
    }
    // NOT NULL is enforced here, before any UPDATE is sent.
    if (value.isNull() && c.notNull) {
        SetError(QString("The field %1 must have a value.").arg(c.name));
        return false;
    }
    buffer_[i] = value;
    return true;
}

bool SqlDataSet::Post()
{
    if (!editing_)
        return true;
    const QVariantList& old = rows_[cursor_];
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < int(columns_.size()); ++i)
        if (buffer_[i] != old[i] || buffer_[i].isNull() != old[i].isNull()) {
            sets << QuoteName(columns_[i].name) + " = ?";
            values << buffer_[i];
        }
    // When no column changed, no query is run and the edit simply ends.
    if (!sets.isEmpty()) {
        QSqlQuery q(db_);
        q.prepare("UPDATE " + QuoteName(table_) + " SET " + sets.join(", ") + " WHERE rowid = ?");
        for (const auto& v : values)
            q.addBindValue(v);
        q.addBindValue(rowids_[cursor_]);
        if (!q.exec()) {
            SetError(q.lastError().text());
            return false;
        }
        // No affected row means the rowid no longer exists. As with any failure here, the edit
        // stays pending for another Post or a Cancel.
        if (q.numRowsAffected() != 1) {
            SetError("The record was not found in the database.");
            return false;
        }
    }
    // The cached row is replaced only after the database has accepted the update.
    rows_[cursor_] = buffer_;
    editing_ = false;
    buffer_.clear();
    return true;
}

void SqlDataSet::Cancel()
{
    // rows_ is untouched, so the record shows its last posted values.
    editing_ = false;
    buffer_.clear();
}

} // namespace nv::comp
