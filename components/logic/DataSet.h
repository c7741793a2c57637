// TDataSet: the records the data-bound list components show and edit. A
// cursor over the rows of a query, with fields by name, values that can be
// null, bookmarks that stay valid across a re-query, Locate by one field and
// an edit buffer that is posted when the cursor leaves the record.
//
// Nothing here throws. An operation the data set refuses returns false and
// leaves its reason in LastError().
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace nv::comp {

// A bookmark names one record; an invalid QVariant names none.
using TBookmark = QVariant;

// The display hook of a field: the text shown for the stored value.
using TGetTextHook = std::function<QString(const QVariant& value)>;

class TDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit };

    using QObject::QObject;
    ~TDataSet() override = default;

    virtual bool Open() = 0;   // runs the query afresh; false when it fails
    virtual void Close() = 0;  // a pending edit is posted first (or dropped when refused)
    virtual bool Active() const = 0;
    virtual State DataState() const = 0;

    virtual QStringList FieldNames() const = 0;
    bool HasField(const QString& name) const { return FieldNames().contains(name, Qt::CaseInsensitive); }
    // A field that holds text (whatever value one record holds).
    virtual bool IsStringField(const QString& name) const = 0;

    virtual int RecordCount() const = 0;
    virtual bool First() = 0;
    virtual bool Next() = 0;
    virtual bool Eof() const = 0;

    // The current record's value; null (invalid QVariant) for a null field,
    // a field the data set lacks, or no current record.
    virtual QVariant FieldValue(const QString& name) const = 0;

    virtual TBookmark GetBookmark() const = 0;
    virtual bool GotoBookmark(const TBookmark& bookmark) = 0;
    // Moves to the first record whose field's text equals `value` exactly.
    virtual bool Locate(const QString& field, const QString& value) = 0;

    // The edit buffer of the current record.
    virtual bool Edit() = 0;
    virtual bool SetFieldText(const QString& name, const QString& text) = 0;
    virtual bool Post() = 0;
    virtual void Cancel() = 0;

    // Display hooks by field; a field with a hook shows derived text.
    void SetOnGetText(const QString& field, TGetTextHook hook);
    bool HasGetText(const QString& field) const;
    QString GetText(const QString& field, const QVariant& value) const;

    QString LastError() const { return lastError_; }

signals:
    // The cursor moved to another record (or the data set was reopened).
    void CursorMoved();

protected:
    void SetError(const QString& text) const { lastError_ = text; }

private:
    QList<QPair<QString, TGetTextHook>> hooks_;
    mutable QString lastError_;
};

} // namespace nv::comp
