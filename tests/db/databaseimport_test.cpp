// Database import between two databases of this program on the test server.
#include "db/databaseimport.h"
#include "support/dbtest.h"

namespace tv::test {
namespace {

// Builds two databases on the test server. One is the fixture's open database; the other, named
// with an "_src" suffix, is the one import_database reads from. TearDown drops the second one.
class DatabaseImport : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // After a fatal failure in the base setup there is no database to fill, so the rest is
        // skipped.
        if (HasFatalFailure())
            return;
        source = dbName + QStringLiteral("_src");
        TOptionData other = options;
        other.Dbname_l = other.Dbname = source;
        // sourceDb is a separate Tdbform on a copy of the options pointed at the source name. It
        // only creates and checks that database, so the fixture's db stays on its own one.
        Tdbform sourceDb(other);
        sourceDb.create_database(source);
        ASSERT_EQ(sourceDb.check_database(), 0) << sourceDb.last_connect_error().toStdString();

        // The open database: Ann with one measurement.
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, b_date, sex, diagnoz, num_m) VALUES "
                           "('P1', 'Ann Berg', '1950-01-01', 'W', 'I10', 1)"));
        raw(QStringLiteral("INSERT INTO admeas (id_m, id, measno, d_m, time, maxk) VALUES "
                           "('m1', 'P1', 1, '2024-05-01', '09:00', 150)"));
        // The other one: Ann again with that measurement and an earlier one, and Boris new.
        into(QStringLiteral("INSERT INTO %1.adpatient (id, namp, b_date, sex, diagnoz, num_m) VALUES "
                            "('P1', 'Ann Berg', '1950-01-01', 'W', 'I10', 2), "
                            "('P2', 'Борис Ив', '1971-07-07', 'M', '', 1)"));
        into(QStringLiteral("INSERT INTO %1.admeas (id_m, id, measno, d_m, time, maxk) VALUES "
                            "('m1', 'P1', 1, '2024-05-01', '09:00', 150), ('m3', 'P2', 1, '2023-02-02', '08:00', 120)"));
        // The ten bytes include a zero byte, so they go as a bound value. The explicit length
        // keeps the QByteArray constructor from stopping at the first zero.
        raw(QStringLiteral("INSERT INTO `%1`.admeas (id_m, id, measno, d_m, time, maxk, mdata) VALUES "
                           "('m0', 'P1', 1, '2024-04-01', '10:00', 160, ?)")
                .arg(source),
            {QByteArray("\x00\x01\xff\x10signal", 10)});
        into(QStringLiteral("INSERT INTO %1.hwhist (hw_id, hw_date, hw_height, hw_weight) VALUES ('P2', '2023-02-02', 180, 90)"));
        into(QStringLiteral("INSERT INTO %1.schemes SET sch_id='s1', sch_pid='P2', sch_datebeg='2023-02-02', "
                            "sch_dateend='2023-02-02', sch_desc='amlodipine', sch_findate='0000-00-00 00:00:00'"));
    }
    void TearDown() override
    {
        raw(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(source));
        ReadyDbTest::TearDown();
    }
    // into puts the backquoted source name in place of %1, so the statements above are written
    // once with a placeholder.
    void into(const QString& sql) { raw(sql.arg(QLatin1Char('`') + source + QLatin1Char('`'))); }
    int count(const char* sql) { return rawValue(QString::fromUtf8(sql)).toInt(); }

    // Clears the recorded conflicts, then imports from the source on the same server (no server,
    // user or password given). Each conflict is recorded in asked and answered with the given
    // choice.
    ImportSummary run(ConflictChoice answer = ConflictChoice::Keep)
    {
        asked.clear();
        return import_database(*db, {source, {}, {}, {}}, [&](const PatientConflict& c) {
            asked << c;
            return answer;
        });
    }

    QString source;
    QList<PatientConflict> asked;
};

TEST_F(DatabaseImport, TwiceGivesOneCopyOfEachWithCountersRecounted)
{
    // First run: P2 is new and P1 is present. m0 and m3 are added and m1 is already there. P2's
    // height row and scheme come along: 1, 1, 2, 1, 1, 1 as checked.
    ImportSummary s = run();
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.patientsAdded, 1);
    EXPECT_EQ(s.patientsPresent, 1);
    EXPECT_EQ(s.measurementsAdded, 2);
    EXPECT_EQ(s.measurementsPresent, 1);
    EXPECT_EQ(s.historyAdded, 1);
    EXPECT_EQ(s.schemesAdded, 1);
    EXPECT_EQ(s.failedRows, 0);
    EXPECT_TRUE(asked.isEmpty());

    // The second run finds everything present: 2 patients and 3 measurements, so nothing is added
    // and no row doubles.
    s = run();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.patientsAdded + s.measurementsAdded + s.historyAdded + s.schemesAdded, 0);
    EXPECT_EQ(s.patientsPresent, 2);
    EXPECT_EQ(s.measurementsPresent, 3);

    EXPECT_EQ(count("SELECT COUNT(*) FROM adpatient"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admeas"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM hwhist"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM schemes"), 1);
    // num_m follows the measurements now stored: P1 has m0 and m1, so 2; P2 has m3, so 1.
    EXPECT_EQ(count("SELECT num_m FROM adpatient WHERE id='P1'"), 2);
    EXPECT_EQ(count("SELECT num_m FROM adpatient WHERE id='P2'"), 1);
    // The patient's d_m is expected to be the date of P2's only measurement.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT d_m FROM adpatient WHERE id='P2'")).toDate(), QDate(2023, 2, 2));
    // The earlier measurement takes number 1; its signal came across byte for byte.
    EXPECT_EQ(count("SELECT measno FROM admeas WHERE id_m='m0'"), 1);
    // m1, dated 2024-05-01, moves from number 1 to 2, because m0 of 2024-04-01 is earlier; numbers
    // follow date order.
    EXPECT_EQ(count("SELECT measno FROM admeas WHERE id_m='m1'"), 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT mdata FROM admeas WHERE id_m='m0'")).toByteArray(),
              QByteArray("\x00\x01\xff\x10signal", 10));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id='P2'")).toString(), QStringLiteral("Борис Ив"));
    // The first summary line is the added-patients count, 0 after the second run.
    EXPECT_EQ(s.lines().first(), QStringLiteral("Patients added: 0"));
}

TEST_F(DatabaseImport, ChangedCardIsReplacedOnlyWhenTheUserSaysSo)
{
    // The source's P1 now differs in name and diagnosis. The callback gets the open database's
    // name, the imported name, and the differing columns in the order namp, diagnoz.
    into(QStringLiteral("UPDATE %1.adpatient SET diagnoz='I11.9', namp='Ann Berg-Lind' WHERE id='P1'"));
    ImportSummary s = run(ConflictChoice::Keep);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].id, QStringLiteral("P1"));
    EXPECT_EQ(asked[0].name, QStringLiteral("Ann Berg"));
    EXPECT_EQ(asked[0].importedName, QStringLiteral("Ann Berg-Lind"));
    EXPECT_EQ(asked[0].columns, (QStringList{QStringLiteral("namp"), QStringLiteral("diagnoz")}));
    // Keep leaves I10 in place and counts the patient as kept.
    EXPECT_EQ(s.patientsKept, 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT diagnoz FROM adpatient WHERE id='P1'")).toString(), QStringLiteral("I10"));

    // The kept card still differs, so the second run meets the same conflict. Replace takes the
    // source's diagnosis and name.
    s = run(ConflictChoice::Replace);
    EXPECT_EQ(s.patientsReplaced, 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT diagnoz FROM adpatient WHERE id='P1'")).toString(), QStringLiteral("I11.9"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id='P1'")).toString(),
              QStringLiteral("Ann Berg-Lind"));
}

TEST_F(DatabaseImport, ReachesANamedServerWithItsOwnAccount)
{
    // The server named on purpose (here the same one through its socket) with an account.
    ImportSummary s = import_database(*db, {source, server->socket, server->user, QStringLiteral("wrong")}, {});
    // The wrong password must give the "cannot be opened" text, and the password itself must not
    // appear in the message.
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.error.contains(QLatin1String("cannot be opened"))) << s.error.toStdString();
    EXPECT_FALSE(s.error.contains(QLatin1String("wrong")));
    // With the right account the import reaches the same source and adds what a first run adds: 1
    // patient and 2 measurements.
    s = import_database(*db, {source, server->socket, server->user, server->password}, {});
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.patientsAdded, 1);
    EXPECT_EQ(s.measurementsAdded, 2);
}

TEST_F(DatabaseImport, RefusesWhatIsNotAnotherDatabaseOfOurs)
{
    const QString empty = dbName + QStringLiteral("_empty");
    raw(QStringLiteral("CREATE DATABASE `%1`").arg(empty));
    const struct {
        QString name;
        const char* error;
    } cases[] = {
        {QStringLiteral("x`; DROP DATABASE y"), "letters, digits"},
        {dbName, "into itself"},
        {dbName + QStringLiteral("_none"), "cannot be opened"},
        {empty, "not a database of the program"},
    };
    // Each refusal is recognised by a piece of its message: a name with a backquote and a
    // semicolon, the open database itself, a database that does not exist, and an empty database
    // without the program's tables.
    for (const auto& c : cases) {
        const ImportSummary s = import_database(*db, {c.name, {}, {}, {}}, {});
        EXPECT_FALSE(s.ok) << c.error;
        EXPECT_TRUE(s.error.contains(QLatin1String(c.error))) << s.error.toStdString();
    }
    raw(QStringLiteral("DROP DATABASE `%1`").arg(empty));
    // The open database still holds its one patient and one measurement, so none of the refused
    // imports wrote anything.
    EXPECT_EQ(count("SELECT COUNT(*) FROM adpatient"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admeas"), 1);
}

}
}
