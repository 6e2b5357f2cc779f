#pragma once

#include "core/optiondata.h"
#include "db/tdbform.h"
#include "support/tempdatafolder.h"
#include "support/testserver.h"

#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace tv::test {

// Base of database tests: a temporary data folder, settings that point the local
// connection at the shared test server, a database of this test's own (dropped at the end)
// and a database form on it. The database itself is not created: call createDatabase().
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // create_database + check_database with the test's settings; fails the test on error.
    void createDatabase();
    // Runs one statement on a separate connection to the test database (set-up and
    // inspection that must not go through the code under test); fails the test on error.
    QSqlQuery raw(const QString& sql, const QVariantList& values = {});
    // The first column of the first row of a query, or an invalid value.
    QVariant rawValue(const QString& sql, const QVariantList& values = {});

    TempDataFolder folder;
    TOptionData options;
    QString dbName;
    const TestServerInfo* server = nullptr;
    std::unique_ptr<Tdbform> db;

private:
    QString m_rawConn;
};

// The usual start of a database test: the test's database already created and checked
// (the program's own schema) before the test body runs.
class ReadyDbTest : public DbTest {
protected:
    void SetUp() override;
};

}
