// A measurement that cannot be written is kept under recs/pending/ and stored later.
#include "db/patientstore.h"
#include "db/pendingstore.h"
#include "db/privateserver.h"
#include "support/dbtest.h"
#include "support/eventloop.h"

#include <QDir>
#include <QFileInfo>

namespace tv::test {
namespace {

std::vector<SamplePair> pairs_of(int n)
{
    std::vector<SamplePair> pairs;
    for (int i = 0; i < n; ++i)
        pairs.push_back({static_cast<int16_t>(i % 1800), static_cast<int16_t>(i % 300)});
    return pairs;
}

TParm record_with_readings()
{
    TParm parm;
    parm.ratio = QStringLiteral("2");
    parm.store_dt = true;
    parm.d_m = day_number(QDate(2026, 2, 1));
    parm.time = QStringLiteral("08:15");
    parm.timestart = 46054.123456789012;  // must come back to the last bit
    for (int i = 0; i <= 200; ++i)
        parm.adc.push_back(500000 - i * 17);
    parm.dcnt = 200;
    return parm;
}

void analyse(TParm& p)
{
    p.p_d = 81;
    p.mink = 50;
    p.maxk = 125;
    p.uo = 70.25;
}

void expect_stored(Tdbform& db, const QString& patientId, const QString& idM)
{
    TParm back;
    SignalScale scale;
    ASSERT_TRUE(read_measurement_signal(db, back, patientId, idM, true, scale));
    EXPECT_EQ(back.osc_series.Count, 2999);
    EXPECT_EQ(back.adc, record_with_readings().adc);
    EXPECT_DOUBLE_EQ(scale.kp, 70.5);
    const QVariantMap row = read_measurement_row(db, patientId, idM);
    EXPECT_EQ(row["p_d"].toInt(), 81);
    EXPECT_EQ(row["uo"].toDouble(), 70.25);
    EXPECT_EQ(row["timestart"].toDouble(), 46054.123456789012);
    EXPECT_EQ(row["critical"].toInt(), 1);
    EXPECT_EQ(row["ratio"].toInt(), 2);
    EXPECT_EQ(row["time"].toString(), "08:15");
}

class PendingStoreTest : public DbTest {};

TEST_F(PendingStoreTest, UnreachableServerKeepsMeasurementUntilNextConnection)
{
    createDatabase();
    TPatient patient;
    patient.namp = QStringLiteral("Kept");
    patient.c_dad_low = 60;
    ASSERT_TRUE(insert_patient(*db, patient));

    const QString reachable = options.Server_l;
    options.Server_l = QStringLiteral("127.0.0.1:%1").arg(free_port());
    db->disconnect();

    NewMeasurementContext ctx;
    ctx.patient = &patient;
    ctx.scale.kp = 70.5;
    ctx.steps = PatientProcessValues().roundingSteps;
    ctx.dataFolder = options.programFolder;
    ctx.analyse = analyse;
    TParm parm = record_with_readings();
    const StoreResult r = store_new_measurement(*db, parm, pairs_of(3000), ctx);
    EXPECT_FALSE(r.stored);
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages.first(), "Write failed");
    ASSERT_TRUE(QFileInfo::exists(r.pendingPath));
    EXPECT_TRUE(r.pendingPath.startsWith(folder.path() + "/recs/pending/"));

    // Still unreachable: the file stays.
    QStringList still;
    EXPECT_EQ(store_pending_measurements(*db, options.programFolder, &still), 0);
    EXPECT_EQ(still, QStringList{r.pendingPath});

    options.Server_l = reachable;
    ASSERT_EQ(db->check_database(), 0);
    EXPECT_EQ(store_pending_measurements(*db, options.programFolder), 1);
    EXPECT_FALSE(QFileInfo::exists(r.pendingPath));
    expect_stored(*db, patient.id, r.id_m);
    EXPECT_EQ(rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
}

TEST_F(PendingStoreTest, DamagedOrForeignFilesAreNotSent)
{
    createDatabase();
    const QString dir = pending_folder(options.programFolder);
    ASSERT_TRUE(QDir().mkpath(dir));
    PendingMeasurement p;
    p.patientId = QStringLiteral("P");
    p.idM = QStringLiteral("../escape");
    EXPECT_TRUE(save_pending(options.programFolder, p).isEmpty());

    QFile f(dir + "/evil.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format":"tavrin-pending-measurement","version":1,"patient":"P","id_m":"M",)"
            R"("assignments":[["p_d = 1, id",2]]})");
    f.close();
    PendingMeasurement loaded;
    EXPECT_FALSE(load_pending(dir + "/evil.json", loaded));
    QStringList still;
    EXPECT_EQ(store_pending_measurements(*db, options.programFolder, &still), 0);
    EXPECT_EQ(still.size(), 1);
    EXPECT_EQ(rawValue("SELECT count(*) FROM admeas").toInt(), 0);
}

// The server goes away between the first and the second write of the values. A server of
// its own, so that stopping it disturbs no other test.
TEST_F(PendingStoreTest, ServerStoppedWhileStoringLosesNothing)
{
    if (!PrivateServer::installed())
        GTEST_SKIP() << "no database server installed";
    PrivateServerConfig cfg;
    cfg.dataDir = folder.filePath("server");
    cfg.exportDir = folder.filePath("arc");
    cfg.extraServerArgs = test_server_args();
    PrivateServer server(cfg);
    QString error;
    const auto status = server.ensure_running(&error);
    ASSERT_TRUE(status == PrivateServer::Status::Started) << error.toStdString();
    ASSERT_TRUE(server.create_account("tv_pending", "pending-pass", &error)) << error.toStdString();

    options.Server_l = server.socketPath();
    options.Dbname_l = QStringLiteral("midstop");
    options.User_l = QStringLiteral("tv_pending");
    options.Pass_l = QStringLiteral("pending-pass");
    // The fixture's form now points at this server.
    db = std::make_unique<Tdbform>(options);
    db->create_database(options.Dbname_l);
    ASSERT_EQ(db->check_database(), 0);
    TPatient patient;
    patient.namp = QStringLiteral("Mid");
    patient.c_dad_low = 60;
    ASSERT_TRUE(insert_patient(*db, patient));

    NewMeasurementContext ctx;
    ctx.patient = &patient;
    ctx.scale.kp = 70.5;
    ctx.steps = PatientProcessValues().roundingSteps;
    ctx.dataFolder = options.programFolder;
    ctx.analyse = [&](TParm& p) {
        analyse(p);
        ASSERT_TRUE(server.stop());
    };
    TParm parm = record_with_readings();
    const StoreResult r = store_new_measurement(*db, parm, pairs_of(3000), ctx);
    EXPECT_FALSE(r.stored);
    ASSERT_TRUE(QFileInfo::exists(r.pendingPath));

    ASSERT_EQ(server.ensure_running(&error), PrivateServer::Status::Started) << error.toStdString();
    ASSERT_EQ(db->check_database(), 0);
    EXPECT_EQ(store_pending_measurements(*db, options.programFolder), 1);
    EXPECT_FALSE(QFileInfo::exists(r.pendingPath));
    expect_stored(*db, patient.id, r.id_m);
    ASSERT_TRUE(db->run_sql("SELECT control, num_m FROM adpatient WHERE id=?", true, {patient.id}));
    ASSERT_TRUE(db->query(WorkQuery::temp).next());
    EXPECT_EQ(db->query(WorkQuery::temp).value(0).toInt(), 1);
    EXPECT_EQ(db->query(WorkQuery::temp).value(1).toInt(), 1);
    db->disconnect();
    server.stop();
}

// A store broken off at every statement boundary (its connection killed there, as when the
// program ends) leaves the whole measurement or nothing, with counters that match the rows;
// the kept measurement is then stored exactly once. Both layouts: InnoDB rolls back, the
// older MyISAM one relies on the complete row being written in one statement.
class BrokenStore : public DbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenStore, EveryStatementBoundaryLeavesTheWholeMeasurementOrNothing)
{
    options.dbengine = QLatin1String(GetParam());
    const bool transactional = options.dbengine == QLatin1String("InnoDB");
    createDatabase();
    TPatient patient;
    patient.namp = QStringLiteral("Broken");
    patient.c_dad_low = 60; // the analysed diastolic 50 breaks it
    ASSERT_TRUE(insert_patient(*db, patient));
    const TPatient fresh = patient;

    NewMeasurementContext ctx;
    ctx.scale.kp = 70.5;
    ctx.steps = PatientProcessValues().roundingSteps;
    ctx.dataFolder = options.programFolder;
    ctx.analyse = analyse;

    // The statements of one undisturbed store, counted.
    QStringList statements;
    {
        TPatient counted = fresh;
        ctx.patient = &counted;
        TParm parm = record_with_readings();
        db->set_trace(&statements);
        ASSERT_TRUE(store_new_measurement(*db, parm, pairs_of(3000), ctx).stored);
        db->set_trace(nullptr);
        raw("DELETE FROM admeas");
        raw("UPDATE adpatient SET num_m=0, control=0");
    }
    ASSERT_GE(statements.size(), 5);

    for (qsizetype cut = 0; cut < statements.size(); ++cut) {
        SCOPED_TRACE(QStringLiteral("connection killed before: %1").arg(statements[cut]).toStdString());
        patient = fresh;
        ctx.patient = &patient;
        ASSERT_EQ(db->check_database(), 0);
        ASSERT_TRUE(db->run_sql(QStringLiteral("SELECT CONNECTION_ID()"), true));
        ASSERT_TRUE(db->query(WorkQuery::temp).next());
        const qlonglong connection = db->query(WorkQuery::temp).value(0).toLongLong();
        qsizetype sent = 0;
        db->set_before_statement([&](const QString&) {
            if (sent++ != cut)
                return;
            raw(QStringLiteral("KILL %1").arg(connection));
            // KILL returns before the server has ended the connection: until it is gone the
            // statement about to be sent may still reach it, as a program that has ended
            // never would.
            EXPECT_TRUE(wait_until([&] {
                return rawValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=?"),
                                {connection})
                           .toInt()
                       == 0;
            })) << "the killed connection is still there";
        });
        TParm parm = record_with_readings();
        const StoreResult r = store_new_measurement(*db, parm, pairs_of(3000), ctx);
        db->set_before_statement({});
        ASSERT_EQ(db->check_database(), 0); // a new connection, as at the next start

        const int rows = rawValue("SELECT COUNT(*) FROM admeas").toInt();
        ASSERT_LE(rows, 1);
        if (rows == 1)
            expect_stored(*db, patient.id, r.id_m); // every value, not a row of zeros
        if (transactional) {
            EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), rows);
        }
        if (!r.stored)
            EXPECT_TRUE(QFileInfo::exists(r.pendingPath)) << "a measurement not stored was not kept";
        else
            EXPECT_EQ(count_pending(options.programFolder), 0);

        // The next connection stores what was kept, once.
        store_pending_measurements(*db, options.programFolder);
        EXPECT_EQ(count_pending(options.programFolder), 0);
        EXPECT_EQ(rawValue("SELECT COUNT(*) FROM admeas").toInt(), 1);
        expect_stored(*db, patient.id, r.id_m);
        EXPECT_EQ(rawValue("SELECT measno FROM admeas").toInt(), 1);
        EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
        const int control = rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt();
        if (transactional)
            EXPECT_EQ(control, 1);
        else
            EXPECT_LE(control, 1); // MyISAM: a break between row and counters loses the +1
        raw("DELETE FROM admeas");
        raw("UPDATE adpatient SET num_m=0, control=0");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BrokenStore, ::testing::Values("InnoDB", "MyISAM"));

// An attempt whose answer was lost (the row may or may not be there) is repeated with the
// same key: the second write finds the row and stores nothing twice. A patient that does
// not exist is told apart from a server that does not answer.
TEST_F(PendingStoreTest, RetriedWriteDoesNotDuplicateAndAMissingPatientIsNamed)
{
    createDatabase();
    TPatient patient;
    patient.namp = QStringLiteral("Twice");
    ASSERT_TRUE(insert_patient(*db, patient));
    PendingMeasurement p;
    p.patientId = patient.id;
    p.idM = QStringLiteral("RETRY0000000000000000000000000");
    p.mdata = QByteArray(30, '\x01');
    p.assignments = {{QStringLiteral("p_d"), 80}, {QStringLiteral("critical"), 1}};
    p.controlPending = true;
    p.updatePatientRow = true;
    p.d_m = QDate(2026, 2, 1);
    p.time = QStringLiteral("08:15");
    int measno = 0;
    EXPECT_EQ(write_pending(*db, p, &measno), PendingWrite::Stored);
    EXPECT_EQ(measno, 1);
    EXPECT_EQ(write_pending(*db, p, &measno), PendingWrite::AlreadyStored);
    EXPECT_EQ(measno, 1);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM admeas").toInt(), 1);
    EXPECT_EQ(rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);

    p.patientId = QStringLiteral("nobody");
    p.idM = QStringLiteral("RETRY0000000000000000000000001");
    EXPECT_EQ(write_pending(*db, p), PendingWrite::NoPatient);
    options.Server_l = QStringLiteral("127.0.0.1:1");
    db->disconnect();
    EXPECT_EQ(write_pending(*db, p), PendingWrite::Failed);
    EXPECT_EQ(rawValue("SELECT COUNT(*) FROM admeas").toInt(), 1);
}

}
}
