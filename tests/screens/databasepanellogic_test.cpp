// The database panel: listing, connecting, creating and deleting databases.
#include "core/optiondata.h"
#include "core/reqs.h"
#include "screens/databasepanellogic.h"
#include "support/dbtest.h"

#include <QRandomGenerator>

namespace tv::test {
namespace {

class DatabasePanel : public ReadyDbTest {
protected:
    // Databases created by a test are dropped before the base teardown runs, including any a test
    // failed to delete.
    void TearDown() override
    {
        for (const QString& name : extra)
            raw(QStringLiteral("DROP DATABASE IF EXISTS `") + name + QLatin1Char('`'));
        DbTest::TearDown();
    }
    // A database name of the letters-and-digits kind, unique on the shared server.
    QString newName()
    {
        // The name is "pl", a random number, "x" and the list's size, so it starts with a letter,
        // uses only letters and digits, and differs within one test.
        const QString name = QStringLiteral("pl%1x%2").arg(QRandomGenerator::global()->bounded(1000000)).arg(extra.size());
        extra << name;
        return name;
    }
    // The workstation password is stored in the requisites saved in the program folder, where the
    // delete checks read it.
    void setPassword(const QString& password)
    {
        TReqs reqs;
        reqs.password = password;
        ASSERT_TRUE(save_requisites(reqs, options.programFolder));
    }
    QStringList extra;
};

TEST_F(DatabasePanel, ListsUserDatabasesOnly)
{
    const QString copy = QStringLiteral("lcopy_") + newName();
    // The copy is added to `extra` so the teardown drops it.
    extra << copy;
    raw(QStringLiteral("CREATE DATABASE `") + copy + QLatin1Char('`'));
    DatabasePanelLogic panel(*db, options);
    const QStringList names = panel.refresh();
    EXPECT_TRUE(names.contains(dbName));
    for (const char* hidden : {"information_schema", "mysql", "test", "art"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(hidden))) << hidden;
    // Databases named with the "lcopy_" prefix are left out, like the system databases.
    EXPECT_FALSE(names.contains(copy));
    EXPECT_EQ(panel.currentName(), dbName);
}

TEST_F(DatabasePanel, CreateChecksTheNameAndConnects)
{
    DatabasePanelLogic panel(*db, options);
    using R = DatabasePanelLogic::CreateResult;
    // Refused names: empty, starting with a digit, holding an underscore or a space, or using
    // non-Latin letters.
    for (const char* bad : {"", "9lives", "with_underscore", "space d", "Ёлка"})
        EXPECT_EQ(panel.create(QString::fromUtf8(bad)), R::badName) << bad;

    const QString name = newName();
    EXPECT_EQ(panel.create(name), R::created);
    // A created database becomes the current local database and is connected at once.
    EXPECT_EQ(options.Dbname_l, name);
    EXPECT_TRUE(db->connected());
    EXPECT_EQ(db->databaseName(), name);
    EXPECT_TRUE(panel.names().contains(name));
    // Creation also sets up the four tables admeas, adpatient, messages and hwhist.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema=? AND "
                                      "table_name IN ('admeas','adpatient','messages','hwhist')"),
                       {name})
                  .toInt(),
              4);
    // The settings were saved with the new name.
    TOptionData reread;
    load_settings(reread, options.programFolder);
    EXPECT_EQ(reread.Dbname_l, name);
    // Creating the same name again reports that it exists.
    EXPECT_EQ(panel.create(name), R::exists);

    // Connecting back to the first database.
    EXPECT_TRUE(panel.connectTo(dbName));
    EXPECT_EQ(db->databaseName(), dbName);
}

TEST_F(DatabasePanel, DeleteNeedsTheWorkstationPassword)
{
    DatabasePanelLogic panel(*db, options);
    using R = DatabasePanelLogic::DeleteResult;
    const QString victim = newName();
    raw(QStringLiteral("CREATE DATABASE `") + victim + QLatin1Char('`'));
    EXPECT_TRUE(DatabasePanelLogic::deleteQuestion(victim).endsWith(QLatin1Char('\n') + victim));

    // With an empty stored password, deletion stops before asking for one.
    setPassword(QString());
    ASSERT_EQ(panel.confirmDelete(), R::noPassword);
    EXPECT_EQ(DatabasePanelLogic::message(R::noPassword), QStringLiteral("Нет пароля"));

    setPassword(QStringLiteral("58241"));
    ASSERT_EQ(panel.confirmDelete(), R::askPassword);
    // A password text with a quote is refused as badPasswordText before any comparison, while the
    // near miss 58240 gives wrongPassword.
    EXPECT_EQ(panel.deleteWithPassword(victim, QStringLiteral("x' OR 1")), R::badPasswordText);
    EXPECT_EQ(panel.deleteWithPassword(victim, QStringLiteral("58240")), R::wrongPassword);
    EXPECT_EQ(DatabasePanelLogic::message(R::wrongPassword), QStringLiteral("База не удалена, неверный пароль"));
    // After the wrong password the database is still on the server.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name=?"), {victim})
                  .toInt(),
              1);
    // Only a database of the list can go, whatever the combo holds.
    EXPECT_EQ(panel.deleteWithPassword(QStringLiteral("mysql"), QStringLiteral("58241")), R::failed);

    // The current local name is set to the test database before the deletion, and afterwards it is
    // expected to read "tavrin".
    options.Dbname_l = dbName;
    EXPECT_EQ(panel.deleteWithPassword(victim, QStringLiteral("58241")), R::deleted);
    EXPECT_EQ(DatabasePanelLogic::message(R::deleted), QStringLiteral("База удалена"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name=?"), {victim})
                  .toInt(),
              0);
    EXPECT_FALSE(panel.names().contains(victim));
    EXPECT_EQ(options.Dbname_l, QStringLiteral("tavrin"));
}

}
}
