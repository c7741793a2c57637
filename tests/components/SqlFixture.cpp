#include "SqlFixture.h"

#include <QSqlError>

void SqlFixture::SetUp()
{
    static int n = 0;
    name = QString("test%1").arg(++n);
    db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
}

void SqlFixture::TearDown()
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void SqlFixture::Exec(const QString& sql)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant SqlFixture::Value(const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}
