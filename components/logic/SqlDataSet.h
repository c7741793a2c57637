// SqlDataSet: a TDataSet over one table of an SQL database (Qt Sql; the
// package uses SQLite). The rows of the query are read whole at Open; a
// bookmark is the row's rowid, so it survives a re-query. An edit is written
// with one UPDATE of the record's rowid when it is posted.
#pragma once

#include "DataSet.h"

#include <QSqlDatabase>

#include <vector>

namespace nv::comp {

class SqlDataSet : public TDataSet {
    Q_OBJECT
public:
    // `table`: the table the records come from and edits go to;
    // `where` and `orderBy`: optional SQL clauses of the program's own
    // (never outside input).
    SqlDataSet(QSqlDatabase db, QString table, QString where = {}, QString orderBy = {}, QObject* parent = nullptr);
    ~SqlDataSet() override;

    bool Open() override;
    void Close() override;
    bool Active() const override { return active_; }
    State DataState() const override;

    QStringList FieldNames() const override { return fields_; }
    bool IsStringField(const QString& name) const override;

    int RecordCount() const override { return int(rows_.size()); }
    bool First() override;
    bool Next() override;
    bool Eof() const override { return !active_ || cursor_ >= int(rows_.size()); }

    QVariant FieldValue(const QString& name) const override;

    TBookmark GetBookmark() const override;
    bool GotoBookmark(const TBookmark& bookmark) override;
    bool Locate(const QString& field, const QString& value) override;

    bool Edit() override;
    bool SetFieldText(const QString& name, const QString& text) override;
    bool Post() override;
    void Cancel() override;

    static QString QuoteName(const QString& name);

private:
    struct Column {
        QString name;
        QString type; // declared type, upper case
        bool notNull = false;
    };
    bool LoadColumns();
    int FieldIndex(const QString& name) const;
    bool LeaveRecord();
    bool MoveTo(int row);

    QSqlDatabase db_;
    QString table_, where_, orderBy_;
    bool active_ = false;
    QStringList fields_;
    std::vector<Column> columns_;
    std::vector<qint64> rowids_;
    std::vector<QVariantList> rows_;
    int cursor_ = 0;
    bool editing_ = false;
    QVariantList buffer_;
};

} // namespace nv::comp
