// tavrin-admin import: another database of this program merged into the open one.
#include "admintool.h"
#include "core/optiondata.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

// Fixture with a second database, dbName_old, made with the same tables. P1 sits in both with
// different diagnoses, while P2 and its one measurement exist only in the source.
class ImportCommand : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        if (HasFatalFailure())
            return;
        options.createdb = 0;
        ASSERT_TRUE(save_settings(options));
        source = dbName + QStringLiteral("_old");
        TOptionData other = options;
        // Both database names point at the source, so the Tdbform below creates and checks that
        // database.
        other.Dbname_l = other.Dbname = source;
        Tdbform sourceDb(other);
        sourceDb.create_database(source);
        // The test goes on only if check_database returns 0 for the new source.
        ASSERT_EQ(sourceDb.check_database(), 0);
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, diagnoz) VALUES ('P1', 'Ann Berg', 'I10')"));
        raw(QStringLiteral("INSERT INTO `%1`.adpatient (id, namp, diagnoz) VALUES ('P1', 'Ann Berg', 'I11'), "
                           "('P2', 'Boris', '')").arg(source));
        raw(QStringLiteral("INSERT INTO `%1`.admeas (id_m, id, d_m, time, maxk) VALUES "
                           "('m1','P2','2024-05-01','09:00',150)").arg(source));
    }
    void TearDown() override
    {
        // The source database is dropped at the end of each test.
        raw(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(source));
        ReadyDbTest::TearDown();
    }
    QString source;
};

TEST_F(ImportCommand, MergesKeepsChangedCardsAndSaysWhatCameIn)
{
    // A plain import adds P2 and m1, keeps P1's own diagnosis I10, and names the column that
    // differed.
    AdminRun r = admin(folder.path(), {QStringLiteral("import"), QStringLiteral("--from-database"), source});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* line : {"Patients added: 1", "Patient cards kept unchanged: 1", "Measurements added: 1",
                             "kept: P1 Ann Berg: diagnoz"})
        EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << '\n' << r.out.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT diagnoz FROM adpatient WHERE id='P1'")).toString(), QStringLiteral("I10"));
    // P2's measurement count becomes 1 once m1 comes in with it.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id='P2'")).toInt(), 1);

    // With --replace-changed, P1 takes the source's I11. m1 is already present, so no measurement
    // is added and the table still holds one row.
    r = admin(folder.path(), {QStringLiteral("import"), QStringLiteral("--from-database"), source,
                              QStringLiteral("--replace-changed")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("Measurements added: 0"))) << r.out.toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT diagnoz FROM adpatient WHERE id='P1'")).toString(), QStringLiteral("I11"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 1);

    // A run without --from-database and a run with the name a-b both must exit 2.
    for (const QStringList& bad : {QStringList{}, QStringList{QStringLiteral("--from-database"), QStringLiteral("a-b")}}) {
        r = admin(folder.path(), QStringList{QStringLiteral("import")} + bad);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    }
}

}
}
