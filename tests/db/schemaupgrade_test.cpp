// The raw-readings column `adc` of older layouts: a BLOB cuts texts past 65535 bytes
// without an error, so new databases make it a MEDIUMBLOB and the database check widens an
// existing one.
#include "core/tpatient.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "support/dbtest.h"

#include <QFile>

namespace tv::test {
namespace {

const QString kWiden = QStringLiteral("ALTER TABLE `admeas` MODIFY `adc` MEDIUMBLOB");

class AdcColumn : public ReadyDbTest {
protected:
    QString adcType()
    {
        return rawValue(QStringLiteral("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=? "
                                       "AND TABLE_NAME='admeas' AND COLUMN_NAME='adc'"),
                        {dbName})
            .toString();
    }
    QStringList tracedCheck()
    {
        QStringList trace;
        db->set_trace(&trace);
        EXPECT_EQ(db->check_database(), 0);
        db->set_trace(nullptr);
        return trace;
    }
    // Turns the ready database into one the previous layout left: everything current but
    // `adc` a BLOB.
    void createOlderLayout()
    {
        raw(QStringLiteral("ALTER TABLE admeas MODIFY adc BLOB"));
        ASSERT_EQ(adcType(), QStringLiteral("blob"));
        patient.namp = QStringLiteral("Long Signal");
        patient.b_date = QDate(1960, 2, 3);
        patient.sex = QStringLiteral("W");
        ASSERT_TRUE(insert_patient(*db, patient));
        ctx.patient = &patient;
        ctx.scale = SignalScale{68.25, -1234, 150.0 / 68.25, 100};
        ctx.steps = PatientProcessValues().roundingSteps;
        ctx.dataFolder = options.programFolder;
    }
    // `readings` raw readings in encoding "1" (eight hex digits each).
    TParm record(int readings)
    {
        TParm parm;
        parm.ratio = QStringLiteral("1");
        parm.store_dt = true;
        parm.d_m = day_number(QDate(2026, 3, 7));
        parm.time = QStringLiteral("10:00");
        for (int i = 0; i < readings; ++i)
            parm.adc.push_back(1000000 + (i * 7919) % 65536 - 30000);
        parm.dcnt = readings - 1;
        return parm;
    }
    std::vector<SamplePair> pairs()
    {
        std::vector<SamplePair> p;
        for (int i = 0; i < 20; ++i)
            p.push_back({static_cast<int16_t>(i * 50), static_cast<int16_t>(30 + i)});
        return p;
    }

    TPatient patient;
    NewMeasurementContext ctx;
};

TEST_F(AdcColumn, CheckWidensAnOlderBlobOnceAndALongTextSurvivesTheRoundTrip)
{
    createOlderLayout();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(tracedCheck().count(kWiden), 1);
    EXPECT_EQ(adcType(), QStringLiteral("mediumblob"));
    EXPECT_EQ(tracedCheck().count(kWiden), 0); // up to date: nothing more to widen
    EXPECT_FALSE(QFile::exists(db->error_log().path())) << "a statement of the check failed";

    TParm parm = record(10001); // 80008 bytes of text
    const StoreResult r = store_new_measurement(*db, parm, pairs(), ctx);
    ASSERT_TRUE(r.stored);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT LENGTH(adc) FROM admeas WHERE id_m=?"), {r.id_m}).toInt(), 10001 * 8);
    TParm back;
    SignalScale scale;
    ASSERT_TRUE(read_measurement_signal(*db, back, patient.id, r.id_m, true, scale));
    EXPECT_EQ(back.adc, record(10001).adc);
}

// Should the widening have failed, a text the column cannot hold is not stored cut: the
// write fails and the measurement is kept in the pending store.
TEST_F(AdcColumn, LongTextIsRefusedWhileTheColumnIsStillABlob)
{
    createOlderLayout();
    if (HasFatalFailure())
        return;
    TParm longOne = record(8200); // past the 8191 readings a BLOB holds
    const StoreResult refused = store_new_measurement(*db, longOne, pairs(), ctx);
    EXPECT_FALSE(refused.stored);
    EXPECT_FALSE(refused.pendingPath.isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE LENGTH(adc) > 0")).toInt(), 0);

    TParm shortOne = record(8191); // exactly 65528 bytes fit
    const StoreResult stored = store_new_measurement(*db, shortOne, pairs(), ctx);
    ASSERT_TRUE(stored.stored);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT LENGTH(adc) FROM admeas WHERE id_m=?"), {stored.id_m}).toInt(), 8191 * 8);
}

TEST_F(AdcColumn, NewAndOldestLayoutsGetAMediumBlobWithoutAWidening)
{
    EXPECT_EQ(adcType(), QStringLiteral("mediumblob"));

    raw(QStringLiteral("DROP TABLE admeas"));
    QFile sql(QStringLiteral(TAVRIN_SOURCE_DIR "/tests/fixtures/db/oldest_layout.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QString& line : QString::fromUtf8(sql.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("CREATE TABLE admeas")))
            raw(line);
    const QStringList trace = tracedCheck();
    EXPECT_EQ(trace.filter(QStringLiteral(", ADD `adc` MEDIUMBLOB  ,")).size(), 1);
    EXPECT_EQ(trace.count(kWiden), 0);
    EXPECT_EQ(adcType(), QStringLiteral("mediumblob"));
}

}
}
