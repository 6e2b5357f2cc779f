/*
 * Tests the local copy of a workstation's data. refresh_local_copy copies the network patients
 * whose armcode is the awp code into a database named by local_copy_name. upload_local_copy moves
 * the local measurements to the network, sends their patients without overwriting network rows,
 * recounts num_m and empties the local measurement table. Rows are compared column by column as
 * text built on the server. A second fixture runs two test servers of its own and stops one of
 * them at a chosen statement of an upload. It then checks that a repeated upload leaves each
 * measurement on the network exactly once.
 */
#include "db/localcopy.h"
#include "db/privateserver.h"
#include "support/dbtest.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tv;
using namespace tv::test;

namespace {

// Every transferred column of a row as text (blobs as hex, dates as stored), for comparing
// a row with its copy on the other server.
QString row_text_sql(const QStringList& columns, const QString& table)
{
    QStringList parts;
    // mdata and adc go through HEX so their bytes compare as text, and every other column is cast
    // to CHAR. NULL becomes the word NULL, because CONCAT_WS skips NULL values and the remaining
    // fields would shift.
    for (const QString& c : columns)
        parts << (c == QLatin1String("mdata") || c == QLatin1String("adc")
                      ? QStringLiteral("IFNULL(HEX(`%1`),'NULL')").arg(c)
                      : QStringLiteral("IFNULL(CAST(`%1` AS CHAR),'NULL')").arg(c));
    // The table comes already qualified, as `db`.table, and the caller appends its own WHERE
    // clause.
    return QStringLiteral("SELECT CONCAT_WS('|',") + parts.join(QLatin1Char(',')) + QStringLiteral(") FROM ") + table;
}

QString unique_awp()
{
    // A nine-digit random number after "w" gives each test its own awp code, and with it its own
    // local-copy database.
    return QStringLiteral("w%1").arg(QRandomGenerator::global()->bounded(100000000, 999999999));
}

// One statement on a connection of the test's own; the rows of its first column.
QStringList column_of(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    // Values are bound to the ? marks in order. A failed exec is reported through EXPECT, and the
    // function still returns, with no rows.
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

// %1 takes the backquoted database name, so one statement serves both the network and the local
// side.
const QString kPatientInsert = QStringLiteral(
    "INSERT INTO %1.adpatient SET id=?, namp=?, armcode=?, b_date=?, cdate=?, weight=?, notes=?");
const QString kMeasInsert = QStringLiteral(
    "INSERT INTO %1.admeas SET id_m=?, id=?, measno=?, d_m=?, time=?, p_sy=?, p_d=?, uo=?, sent=?, mdata=?, adc=?, "
    "recomm=?, timestart=?");

QByteArray blob(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 31 + seed) & 0xff); // zero bytes and quotes included
    return b;
}

}

// The network database is the test's own, the local copy a second database on the same
// server named after a fresh AWP code.
class LocalCopy : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        if (HasFatalFailure())
            return;
        awp = unique_awp();
        copy = local_copy_name(awp);
        options.networking = 1;
        options.useawp = 1;
        options.Dbname_l = copy; // the local settings' database is not what the copy uses
    }
    void TearDown() override
    {
        // copy stays empty when SetUp stopped early, and then there is nothing to drop.
        if (!copy.isEmpty())
            raw(QStringLiteral("DROP DATABASE IF EXISTS `") + copy + QLatin1Char('`'));
        ReadyDbTest::TearDown();
    }
    // net and loc give backquoted database names to put before a table, so the fixture's one
    // connection can reach either database.
    QString net() const { return QLatin1Char('`') + dbName + QLatin1Char('`'); }
    QString loc() const { return QLatin1Char('`') + copy + QLatin1Char('`'); }
    void patient(const QString& where, const QString& id, const QString& name, const QString& armcode,
                 const QString& cdate = QStringLiteral("0000-00-00 00:00:00"))
    {
        // The notes carry single quotes and the weight a fraction, so both quoting and decimals
        // are exercised when the row is copied.
        raw(kPatientInsert.arg(where), {id, name, armcode, QStringLiteral("1950-03-04"), cdate, 71.25, name + QStringLiteral(" 'notes'")});
    }
    void measurement(const QString& where, const QString& idM, const QString& id, int sy)
    {
        // sy sets p_sy and also seeds both blobs (mdata 3000 bytes, adc 20000 bytes, seeds sy and
        // sy+1), so each measurement's blobs differ.
        raw(kMeasInsert.arg(where), {idM, id, 1, QStringLiteral("2026-05-06"), QStringLiteral("09:15"), sy, 80, 61.75,
                                     QStringLiteral("2026-05-06 09:16:17"), blob(3000, sy), blob(20000, sy + 1),
                                     QStringLiteral("it's \"fine\""), 12.5});
    }
    QString rowText(const QString& where, const QString& table, const QStringList& columns, const QString& cond)
    {
        return rawValue(row_text_sql(columns, where + QLatin1Char('.') + table) + QStringLiteral(" WHERE ") + cond).toString();
    }

    QString awp;
    QString copy;
};

TEST_F(LocalCopy, DownloadCopiesTheWorkstationsPatientsOnceAndKeepsLocalRows)
{
    // P1 and P3 carry this test's awp as armcode and P2 another code, so the copy should receive
    // two patients.
    patient(net(), QStringLiteral("P1"), QStringLiteral("O'Neill"), awp, QStringLiteral("2026-01-02 08:30:00"));
    patient(net(), QStringLiteral("P2"), QStringLiteral("Other"), QStringLiteral("elsewhere"));
    patient(net(), QStringLiteral("P3"), QStringLiteral("Zero dates"), awp);
    // P3's birth date is zeroed after the insert, because the helper always writes 1950-03-04.
    raw(QStringLiteral("UPDATE adpatient SET b_date='0000-00-00' WHERE id='P3'"));

    int began = 0, steps = 0, ended = 0;
    // The callbacks count begin, step and end. Begin must receive the total of 2, and there must
    // be one step per copied row.
    LocalCopyProgress progress{[&](const QString&, int total) { ++began; EXPECT_EQ(total, 2); },
                               [&](int) { ++steps; }, [&] { ++ended; }};
    const LocalCopyResult r = refresh_local_copy(*db, awp, progress);
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(ended, 1);

    const QStringList& cols = local_copy_patient_columns();
    // 41 patient columns are transferred; each copied row must match its network original in all
    // of them.
    ASSERT_EQ(cols.size(), 41);
    for (const char* id : {"P1", "P3"}) {
        const QString cond = QStringLiteral("id='%1'").arg(QLatin1String(id));
        const QString original = rowText(net(), QStringLiteral("adpatient"), cols, cond);
        EXPECT_FALSE(original.isEmpty());
        EXPECT_EQ(rowText(loc(), QStringLiteral("adpatient"), cols, cond), original) << id;
    }
    // Dates travel as dates: the self-control time and the zero date arrive unchanged.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT CAST(cdate AS CHAR) FROM %1.adpatient WHERE id='P1'").arg(loc())).toString(),
              QStringLiteral("2026-01-02 08:30:00"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT CAST(b_date AS CHAR) FROM %1.adpatient WHERE id='P3'").arg(loc())).toString(),
              QStringLiteral("0000-00-00"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM %1.adpatient WHERE id='P2'").arg(loc())).toInt(), 0);

    // A patient the local copy has keeps its local values; a new one arrives.
    raw(QStringLiteral("UPDATE %1.adpatient SET namp='edited here' WHERE id='P1'").arg(loc()));
    raw(QStringLiteral("UPDATE adpatient SET namp='edited there' WHERE id='P1'"));
    patient(net(), QStringLiteral("P4"), QStringLiteral("New"), awp);
    const LocalCopyResult again = refresh_local_copy(*db, awp);
    EXPECT_EQ(again.rows, 3);
    EXPECT_EQ(again.failed, 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM %1.adpatient WHERE id='P1'").arg(loc())).toString(),
              QStringLiteral("edited here"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM %1.adpatient").arg(loc())).toInt(), 3);
}

TEST_F(LocalCopy, UploadMovesEveryMeasurementOnceAndKeepsNetworkRows)
{
    // This first refresh only creates the local database and its tables.
    ASSERT_TRUE(refresh_local_copy(*db, awp).connected); // creates the local copy
    patient(loc(), QStringLiteral("P1"), QStringLiteral("Made offline"), awp);
    patient(loc(), QStringLiteral("P2"), QStringLiteral("Local name"), awp);
    // P2 is on both sides with different names, so the test can see the upload keep the network's
    // row.
    patient(net(), QStringLiteral("P2"), QStringLiteral("Network name"), awp);
    measurement(loc(), QStringLiteral("M1"), QStringLiteral("P1"), 120);
    measurement(loc(), QStringLiteral("M2"), QStringLiteral("P1"), 130);
    measurement(loc(), QStringLiteral("M3"), QStringLiteral("P2"), 140);
    // The network has M3 already (sent before, the answer lost): it keeps its row.
    measurement(net(), QStringLiteral("M3"), QStringLiteral("P2"), 99);

    const QStringList& cols = local_copy_measurement_columns();
    // 76 measurement columns travel. M1's text is taken now, because its local row is gone after
    // the upload.
    ASSERT_EQ(cols.size(), 76);
    const QString m1 = rowText(loc(), QStringLiteral("admeas"), cols, QStringLiteral("id_m='M1'"));

    const LocalCopyResult r = upload_local_copy(*db, awp);
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.copied, 3);
    EXPECT_EQ(r.failed, 0);
    // The count is 2 here although only P1 was missing from the network: both patients have
    // measurements that went up.
    EXPECT_EQ(r.patientsUploaded, 2);

    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM %1.admeas").arg(loc())).toInt(), 0);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM admeas").toInt(), 3);
    EXPECT_EQ(rowText(net(), QStringLiteral("admeas"), cols, QStringLiteral("id_m='M1'")), m1);
    // M3 counts as copied and leaves the local table, but the network keeps its own p_sy of 99.
    EXPECT_EQ(rawValue("SELECT p_sy FROM admeas WHERE id_m='M3'").toInt(), 99);
    // Columns outside the transfer stay behind.
    EXPECT_EQ(rawValue("SELECT timestart FROM admeas WHERE id_m='M1'").toDouble(), 0.0);
    EXPECT_EQ(rawValue("SELECT namp FROM adpatient WHERE id='P1'").toString(), QStringLiteral("Made offline"));
    EXPECT_EQ(rawValue("SELECT namp FROM adpatient WHERE id='P2'").toString(), QStringLiteral("Network name"));
    // num_m is recounted from the network's measurements: P1 has M1 and M2, P2 only M3.
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id='P1'").toInt(), 2);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id='P2'").toInt(), 1);

    // Nothing waiting: nothing goes, the patients neither.
    raw(QStringLiteral("UPDATE %1.adpatient SET namp='changed' WHERE id='P1'").arg(loc()));
    raw("DELETE FROM adpatient WHERE id='P1'");
    const LocalCopyResult idle = upload_local_copy(*db, awp);
    EXPECT_EQ(idle.rows, 0);
    EXPECT_EQ(idle.patientsUploaded, 0);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM adpatient WHERE id='P1'").toInt(), 0);
}

TEST_F(LocalCopy, TemporaryLocalCopyUploadsNothing)
{
    ASSERT_TRUE(refresh_local_copy(*db, awp).connected);
    patient(loc(), QStringLiteral("P1"), QStringLiteral("Offline"), awp);
    measurement(loc(), QStringLiteral("M1"), QStringLiteral("P1"), 120);
    options.tempLocalCopy = true;
    // With tempLocalCopy set, the upload reports not connected and moves nothing: the measurement
    // stays local, and the network gets neither it nor the patient.
    const LocalCopyResult r = upload_local_copy(*db, awp);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM %1.admeas").arg(loc())).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM admeas").toInt(), 0);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM adpatient").toInt(), 0);
}

TEST(LocalCopyName, OnlyCodesThatNameADatabase)
{
    // The code is trimmed before "lcopy_" is put in front. An empty code, or one carrying a
    // backquote, gives an empty name.
    EXPECT_EQ(local_copy_name(QStringLiteral(" 12a ")), QStringLiteral("lcopy_12a"));
    EXPECT_EQ(local_copy_name(QString()), QString());
    EXPECT_EQ(local_copy_name(QStringLiteral("x`; DROP")), QString());
}

// Network and local copy on two servers of the test's own, so either can be stopped in the
// middle of an upload as a network or a machine goes away. The upload is then repeated
// against the restarted servers: every measurement ends up on the network exactly once and
// none is left behind or lost.
class CutOffUpload : public ::testing::TestWithParam<std::tuple<const char*, int, bool>> {
protected:
    void SetUp() override
    {
        ensure_application();
        ASSERT_TRUE(folder.isValid());
        QString error;
        // Each server gets its own folder under dirs, and start_test_server fills its info with
        // the socket, user and password used below.
        netServer = start_test_server(dirs.path() + QStringLiteral("/net"), netInfo, &error);
        ASSERT_NE(netServer, nullptr) << error.toStdString();
        locServer = start_test_server(dirs.path() + QStringLiteral("/loc"), locInfo, &error);
        ASSERT_NE(locServer, nullptr) << error.toStdString();
        options.programFolder = folder.programFolder();
        options.networking = 1;
        options.useawp = 1;
        // The network settings point at one server and the _l settings at the other, so stopping
        // one leaves the other reachable.
        options.Server = netInfo.socket;
        options.User = netInfo.user;
        options.Pass = netInfo.password;
        options.Dbname = QStringLiteral("clinic");
        options.Server_l = locInfo.socket;
        options.User_l = locInfo.user;
        options.Pass_l = locInfo.password;
        options.Dbname_l = QStringLiteral("tavrin");
        db = std::make_unique<Tdbform>(options);
        // The network database clinic is created before the first check.
        db->create_database(options.Dbname);
        ASSERT_EQ(db->check_database(), 0);
    }
    void TearDown() override
    {
        // db is released first, then the named test connections are removed, and only then are the
        // servers stopped.
        db.reset();
        for (const char* c : {"cut_net", "cut_loc"})
            QSqlDatabase::removeDatabase(QLatin1String(c));
        if (netServer)
            netServer->stop();
        if (locServer)
            locServer->stop();
    }
    // An existing named connection is reused but closed first, so the socket and account set here
    // take effect on open; cut_loc is opened again after a restart.
    QSqlDatabase connect(const char* name, const TestServerInfo& info)
    {
        QSqlDatabase c = QSqlDatabase::contains(QLatin1String(name)) ? QSqlDatabase::database(QLatin1String(name), false)
                                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QLatin1String(name));
        c.close();
        c.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + info.socket);
        c.setUserName(info.user);
        c.setPassword(info.password);
        EXPECT_TRUE(c.open()) << c.lastError().text().toStdString();
        return c;
    }

    QTemporaryDir dirs{QDir::tempPath() + QStringLiteral("/tavrin-cut-XXXXXX")};
    TempDataFolder folder;
    TOptionData options;
    TestServerInfo netInfo, locInfo;
    std::unique_ptr<PrivateServer> netServer, locServer;
    std::unique_ptr<Tdbform> db;
};

TEST_P(CutOffUpload, RepeatedUploadLosesAndDuplicatesNothing)
{
    // The parameters are a statement prefix, which occurrence of it to cut at, and whether the
    // network server or the local one is stopped.
    const auto [statement, occurrence, stopNetwork] = GetParam();
    const QString awp = QStringLiteral("cut1");
    ASSERT_TRUE(refresh_local_copy(*db, awp).connected);
    {
        // The local rows are written through a connection of the test's own, and the block ends
        // before the upload starts.
        QSqlDatabase loc = connect("cut_loc", locInfo);
        QSqlQuery q(loc);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO lcopy_cut1.adpatient SET id='P1', namp='A', armcode='cut1'")));
        for (int i = 1; i <= 4; ++i) {
            q.prepare(kMeasInsert.arg(QStringLiteral("lcopy_cut1")));
            for (const QVariant& v : QVariantList{QStringLiteral("M%1").arg(i), QStringLiteral("P1"), i, QStringLiteral("2026-05-06"),
                                                  QStringLiteral("09:15"), 120 + i, 80, 61.75, QStringLiteral("2026-05-06 09:16:17"),
                                                  blob(3000, i), blob(20000, i), QString(), 0.0})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }

    int seen = 0;
    bool stopped = false;
    // The hook counts statements that start with the prefix and stops the chosen server just
    // before the chosen occurrence runs. stopped keeps it from firing twice.
    db->set_before_statement([&](const QString& sql) {
        if (stopped || !sql.startsWith(QLatin1String(statement)) || ++seen != occurrence)
            return;
        stopped = true;
        ASSERT_TRUE((stopNetwork ? netServer : locServer)->stop());
    });
    const LocalCopyResult broken = upload_local_copy(*db, awp);
    // The hook is removed so the repeated upload below runs uninterrupted.
    db->set_before_statement({});
    ASSERT_TRUE(stopped) << "the upload never reached the statement to cut at";
    // At least one failed row shows the upload noticed the lost server.
    EXPECT_GT(broken.failed, 0);

    // The next start: the server is back, the database checked, the upload runs again.
    QString error;
    // Started means the server had really been down and has been brought back.
    ASSERT_EQ((stopNetwork ? netServer : locServer)->ensure_running(&error), PrivateServer::Status::Started)
        << error.toStdString();
    // A fresh check reconnects db to both servers before the repeat.
    ASSERT_EQ(db->check_database(), 0);
    const LocalCopyResult repeated = upload_local_copy(*db, awp);
    EXPECT_EQ(repeated.failed, 0);

    QSqlDatabase net = connect("cut_net", netInfo);
    QSqlDatabase loc = connect("cut_loc", locInfo);
    EXPECT_EQ(column_of(net, QStringLiteral("SELECT id_m FROM clinic.admeas ORDER BY id_m")),
              (QStringList{"M1", "M2", "M3", "M4"}));
    EXPECT_EQ(column_of(loc, QStringLiteral("SELECT COUNT(*) FROM lcopy_cut1.admeas")), QStringList{"0"});
    // The server compares M3's adc with blob(20000, 3), the adc that M3 got in the loop above (i =
    // 3).
    EXPECT_EQ(column_of(net, QStringLiteral("SELECT HEX(adc) = HEX(?) FROM clinic.admeas WHERE id_m='M3'"), {blob(20000, 3)}),
              QStringList{"1"});
    // num_m is 4: each of M1 to M4 is counted once, none twice.
    EXPECT_EQ(column_of(net, QStringLiteral("SELECT num_m FROM clinic.adpatient WHERE id='P1'")), QStringList{"4"});
}

std::string cut_point_name(const ::testing::TestParamInfo<CutOffUpload::ParamType>& info)
{
    // The names are picked by the parameter's position, so this list must stay in the same order
    // as the Values below.
    static const char* const names[] = {"BeforePatient", "BeforeThirdMeasurement", "BeforeSecondLocalDelete",
                                        "BeforeSecondLocalCommit"};
    return names[info.index];
}

// Where the upload is cut: before the patient goes up, before the third measurement reaches
// the network, and on the local side after the network has the second one (before its
// local delete, before that delete's commit).
INSTANTIATE_TEST_SUITE_P(Points, CutOffUpload,
                         ::testing::Values(std::make_tuple("INSERT INTO `adpatient`", 1, true),
                                           std::make_tuple("INSERT INTO `admeas`", 3, true),
                                           std::make_tuple("DELETE FROM `admeas`", 2, false),
                                           std::make_tuple("COMMIT", 2, false)),
                         cut_point_name);
