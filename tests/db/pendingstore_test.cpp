// A measurement that cannot be written is kept under recs/pending/ and stored later.
#include "db/patientstore.h"
#include "db/pendingstore.h"
#include "db/privateserver.h"
#include "support/dbtest.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>

namespace tv::test {
namespace {

int unused_port()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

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
    options.Server_l = QStringLiteral("127.0.0.1:%1").arg(unused_port());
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
    cfg.port = unused_port();
    cfg.extraServerArgs = test_server_args();
    PrivateServer server(cfg);
    QString error;
    const auto status = server.ensure_running(&error);
    ASSERT_TRUE(status == PrivateServer::Status::Started) << error.toStdString();
    ASSERT_TRUE(server.create_account("tv_pending", "pending-pass", &error)) << error.toStdString();

    options.Server_l = QStringLiteral("127.0.0.1:%1").arg(cfg.port);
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
    ASSERT_FALSE(db->exec_sql("SELECT control, num_m FROM adpatient WHERE id=?", true, {patient.id}));
    ASSERT_TRUE(db->query(WorkQuery::temp).next());
    EXPECT_EQ(db->query(WorkQuery::temp).value(0).toInt(), 1);
    EXPECT_EQ(db->query(WorkQuery::temp).value(1).toInt(), 1);
    db->disconnect();
    server.stop();
}

}  // namespace
}  // namespace tv::test
