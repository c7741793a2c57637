// A real in-memory SQLite database per test, and queries that look at it
// apart from the data set under test.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in test messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class SqlFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Exec(const QString& sql);
    // The single value a query gives (null when no row).
    QVariant Value(const QString& sql);

    QSqlDatabase db;
    QString name;
};
