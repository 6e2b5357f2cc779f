// Storing, reading back, counting, deleting and exporting measurements on a real server.
#include "db/measurementstore.h"
#include "db/measurementxml.h"
#include "db/patientstore.h"
#include "support/dbtest.h"

#include <QRegularExpression>

#include <algorithm>

namespace tv::test {
namespace {

// Oscillation cycles through 0..1799 in steps of 53, and pressure starts at 20 and climbs by 1
// every 40 points up to 279 before it wraps; for example i=9849 gives 20 + 246 = 266.
std::vector<SamplePair> synthetic_pairs(int n)
{
    std::vector<SamplePair> pairs;
    for (int i = 0; i < n; ++i)
        pairs.push_back({static_cast<int16_t>((i * 53) % 1800), static_cast<int16_t>(20 + (i / 40) % 260)});
    return pairs;
}

// Each test starts with one fresh patient already inserted and a context that points at it, so
// tests that store measurements share one patient record.
class MeasurementStoreTest : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // If the base setup failed there is no usable database, so the patient insert is skipped.
        if (HasFatalFailure())
            return;
        patient.namp = QStringLiteral("Test Patient");
        patient.b_date = QDate(1970, 5, 1);
        patient.sex = QStringLiteral("M");
        ASSERT_TRUE(insert_patient(*db, patient));
        ctx.patient = &patient;
        // k 68.25 and offset -1234 are what the stored rows and the signal reads must give back.
        ctx.scale = SignalScale{68.25, -1234, 150.0 / 68.25, 100};
        ctx.steps = PatientProcessValues().roundingSteps;
        ctx.dataFolder = options.programFolder;
    }

    // A fresh record as the live measurement hands it over.
    TParm fresh_record(int readings, const char* ratio)
    {
        // The readings stay within 1000000-2000 and 1001800, so neighbouring values differ by at
        // most a few thousand; the delta test below uses a larger jump to force the other
        // encoding.
        TParm parm;
        parm.ratio = QString::fromLatin1(ratio);
        parm.lperiod = 120;
        parm.store_dt = true;
        parm.d_m = day_number(QDate(2026, 3, 7));
        parm.time = QStringLiteral("09:41:07");
        parm.cond = QStringLiteral("sitting");
        for (int i = 0; i < readings; ++i)
            parm.adc.push_back(1000000 + (i % 7) * 300 - (i % 3) * 1000);
        // dcnt is the index of the last reading, one less than the count.
        parm.dcnt = readings - 1;
        return parm;
    }

    TPatient patient;
    NewMeasurementContext ctx;
};

TEST_F(MeasurementStoreTest, StoresNewMeasurementWithAnalysisAndCriticalTest)
{
    patient.c_dad_low = 60;  // the analysed diastolic 55 breaks it
    auto pairs = synthetic_pairs(1500);
    TParm parm = fresh_record(5002, "");
    parm.dcnt = 5001;  // odd: stored as 5000 with 5001 readings
    int analysedPoints = -1;
    // The hook receives the record after the pairs have been turned into series, so analysedPoints
    // records the series length the analysis saw, and the values it sets are what the row must
    // store.
    ctx.analyse = [&](TParm& p) {
        analysedPoints = p.press_series.Count;
        p.p_d = 70;
        p.mink = 55;
        p.maxk = 120;
        p.m_p = 64;
        p.uo = 71.6;
        p.mo = 5.25;   // step 0.1, half to even: 5.2
        p.fs = 0.12345;
    };
    const StoreResult r = store_new_measurement(*db, parm, pairs, ctx);
    ASSERT_TRUE(r.stored) << r.messages.join(';').toStdString();
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_TRUE(r.pendingPath.isEmpty());
    // 1500 pairs yield 1499 analysed points.
    EXPECT_EQ(analysedPoints, 1499);
    EXPECT_EQ(r.id_m.size(), 30);
    EXPECT_EQ(patient.num_m, 1);

    const QVariantMap row = read_measurement_row(*db, patient.id, r.id_m);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["measno"].toInt(), 1);
    EXPECT_EQ(row["mdata"].toByteArray().size(), 1499 * 3);
    EXPECT_EQ(row["dcnt"].toInt(), 5000);
    EXPECT_EQ(row["adc"].toByteArray().size(), 5001 * 8);  // encoding 1: the empty ratio
    EXPECT_EQ(row["ratio"].toInt(), 1);
    EXPECT_EQ(row["serial"].toString(), "111111");
    EXPECT_EQ(row["lperiod"].toInt(), 99);  // 120 capped
    EXPECT_EQ(row["critical"].toInt(), 1);
    EXPECT_EQ(row["p_d"].toInt(), 70);
    EXPECT_DOUBLE_EQ(row["uo"].toDouble(), 71.6);
    // mo 5.25 lies exactly halfway between steps, and half to even gives 5.2.
    EXPECT_DOUBLE_EQ(row["mo"].toDouble(), 5.2);
    // fs is rounded at step 0.001, so 0.12345 becomes 0.123.
    EXPECT_DOUBLE_EQ(row["fs"].toDouble(), 0.123);
    EXPECT_DOUBLE_EQ(row["kp"].toDouble(), 68.25);
    EXPECT_EQ(row["offset"].toInt(), -1234);
    EXPECT_EQ(row["d_m"].toDate(), QDate(2026, 3, 7));
    // Only hours and minutes of "09:41:07" are kept, both in the measurement and in the patient
    // row.
    EXPECT_EQ(row["time"].toString(), "09:41");

    // The critical mark on the new measurement also raises the patient's control value.
    EXPECT_EQ(rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT time FROM adpatient WHERE id=?", {patient.id}).toString(), "09:41");

    // Read back through the record: the stroke volume is a whole number there.
    TParm back;
    int lperiod = 100;
    ASSERT_TRUE(parm_from_row(back, row, {}, lperiod));
    EXPECT_DOUBLE_EQ(back.uo, 72.0);
    EXPECT_EQ(lperiod, 100);  // 99 reads back as 100
}

TEST_F(MeasurementStoreTest, NoCriticalMarkWithoutReactionOrWithinLimits)
{
    // Pass 0 has a limit of 60 that 55 breaks but no reaction enabled; pass 1 reacts, but 55 stays
    // above the limit of 40. Both leave critical at 0.
    for (int react : {0, 1}) {
        patient.c_dad_low = react ? 40 : 60;
        ctx.critical_react = react;
        ctx.analyse = [](TParm& p) { p.mink = 55; };
        TParm parm = fresh_record(10, "2");
        const StoreResult r = store_new_measurement(*db, parm, synthetic_pairs(100), ctx);
        ASSERT_TRUE(r.stored);
        EXPECT_EQ(read_measurement_row(*db, patient.id, r.id_m)["critical"].toInt(), 0) << react;
    }
    EXPECT_EQ(rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt(), 0);
    // Each of the two passes adds a measurement, so num_m ends at 2 even though control stays 0.
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 2);
}

TEST_F(MeasurementStoreTest, SignalRoundTripsInBothEncodings)
{
    for (const char* ratio : {"1", "2"}) {
        SCOPED_TRACE(ratio);
        auto pairs = synthetic_pairs(10000);
        // Sensor noise just after the zero finding: a cuff below 0 mmHg is stored as 0.
        for (std::size_t i = 2; i < 5; ++i)
            pairs[i].press = -1;
        TParm parm = fresh_record(10001, ratio);
        // parm is passed by reference and the store may change it (dcnt, for one), so the copy
        // keeps the readings as they were handed over.
        const TParm original = parm;
        const StoreResult r = store_new_measurement(*db, parm, pairs, ctx);
        ASSERT_TRUE(r.stored);

        TParm back;
        SignalScale scale;
        SignalReadInfo info;
        ASSERT_TRUE(read_measurement_signal(*db, back, patient.id, r.id_m, true, scale, &info));
        EXPECT_EQ(back.ratio, QString::fromLatin1(ratio));
        // 10000 is already even, so it is stored as given.
        EXPECT_EQ(back.dcnt, 10000);
        ASSERT_EQ(back.adc.size(), original.adc.size());
        for (std::size_t i = 0; i < back.adc.size(); ++i)
            ASSERT_EQ(back.adc[i], original.adc[i]) << i;
        EXPECT_DOUBLE_EQ(scale.kp, 68.25);
        EXPECT_EQ(scale.offset, -1234);
        EXPECT_EQ(back.cond, "sitting");
        ASSERT_EQ(back.osc_series.Count, 9999);
        ASSERT_EQ(back.press_series.Count, 9999);
        for (int i = 0; i < 9999; ++i) {
            ASSERT_EQ(back.osc_series.Get(i), pairs[static_cast<std::size_t>(i)].osc) << i;
            // Every point except the last of the 10000 pairs comes back, with negative pressures
            // raised to 0.
            ASSERT_EQ(back.press_series.Get(i), std::max<int>(pairs[static_cast<std::size_t>(i)].press, 0)) << i;
        }
        EXPECT_EQ(back.press_series.Get(3), 0);
        EXPECT_TRUE(info.end_above_100);  // pressure 266 at point 9849
        // 20 is the pressure of the first 40 pairs; the three -1 points written at indexes 2..4 do
        // not change the zero level.
        EXPECT_DOUBLE_EQ(info.zero_level, 20.0);
    }
}

TEST_F(MeasurementStoreTest, LongRawSignalIsStoredWhole)
{
    // 8191 readings in encoding "1" fill a BLOB; a new table's column is wide enough for 10001.
    EXPECT_EQ(rawValue("SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=? "
                       "AND TABLE_NAME='admeas' AND COLUMN_NAME='adc'", {dbName}).toString(), "mediumblob");
    TParm parm = fresh_record(10001, "1");
    ASSERT_TRUE(store_new_measurement(*db, parm, synthetic_pairs(20), ctx).stored);
    EXPECT_EQ(rawValue("SELECT length(adc) FROM admeas WHERE id_m=?", {parm.id_m}).toInt(), 10001 * 8);
}

TEST_F(MeasurementStoreTest, DeltaEncodingThatCannotHoldAJumpIsStoredWhole)
{
    TParm parm = fresh_record(4, "2");
    // Encoding "2" is requested, but the 0 to 40000 step cannot be held as a delta, so the row
    // falls back to encoding "1".
    parm.adc = {0, 40000, 40001, 40002};
    const StoreResult r = store_new_measurement(*db, parm, synthetic_pairs(10), ctx);
    ASSERT_TRUE(r.stored);
    TParm back;
    SignalScale scale;
    ASSERT_TRUE(read_measurement_signal(*db, back, patient.id, r.id_m, true, scale));
    EXPECT_EQ(back.ratio, "1");
    EXPECT_EQ(back.adc, (std::vector<int32_t>{0, 40000, 40001}));  // dcnt 3 stored as 2
}

TEST_F(MeasurementStoreTest, ReadingSignalLimitsAndZeroScale)
{
    const QString idM = QStringLiteral("LIMITS00000000000000000000000A");
    ASSERT_TRUE(insert_measurement_row(*db, patient.id, 1, idM));
    SignalScale scale{1.5, 7, 2.5, 100};
    TParm parm;

    // An mdata of 50001 bytes is refused, but kp is still read into the scale first.
    raw("UPDATE admeas SET mdata=?, kp=0, `offset`=99 WHERE id_m=?", {QByteArray(50001, '\0'), idM});
    EXPECT_FALSE(read_measurement_signal(*db, parm, patient.id, idM, false, scale));
    EXPECT_EQ(scale.kp, 0.0);
    EXPECT_EQ(scale.offset, 7);  // a zero scale leaves the others as they were

    // The second read stores raw readings as text, eight hex digits per reading, and leaves mdata
    // empty.
    raw("UPDATE admeas SET mdata=?, kp=70, `offset`=99, kamp=3, dcnt=6, ratio=1, adc=? WHERE id_m=?",
        {QByteArray(), QByteArray("00000001000000020000000300000004000000050000000600000007"), idM});
    ASSERT_TRUE(read_measurement_signal(*db, parm, patient.id, idM, true, scale));
    EXPECT_EQ(scale.offset, 99);
    EXPECT_EQ(parm.adc, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    // 18 = dcnt 6 times 3 bytes per pair, reserved for the pairs that are rebuilt from the
    // readings.
    EXPECT_EQ(parm.mdata.size(), 18u);  // room for the recomputed pairs
    // An id that no row has makes the read fail.
    EXPECT_FALSE(read_measurement_signal(*db, parm, patient.id, QStringLiteral("missing"), true, scale));
}

TEST_F(MeasurementStoreTest, StatementValuesFollowRoundingStepsAgeAndCaps)
{
    const RoundingSteps adult = PatientProcessValues().roundingSteps;
    TPatient infant;
    infant.age = 0;
    PatientProcessValues infantValues;
    // An infant's age values carry their own rounding steps; the table below compares them with
    // the adult ones.
    apply_age_values(infant, QDate(2026, 1, 1), infantValues);
    const RoundingSteps& baby = infantValues.roundingSteps;
    const struct {
        const char* name;
        const RoundingSteps* steps;
        void (*set)(TParm&);
        const char* column;
        double expected;
    } cases[] = {
        {"mo, step 8: 0.1", &adult, [](TParm& p) { p.mo = 0.125; }, "mo", 0.1},
        {"mo, infant step 8: 0.01, half to even", &baby, [](TParm& p) { p.mo = 0.125; }, "mo", 0.12},
        {"ui, step 11: 1, half to even", &adult, [](TParm& p) { p.ui = 12.5; }, "ui", 12.0},
        {"ui, infant step 11: 0.1", &baby, [](TParm& p) { p.ui = 12.5; }, "ui", 12.5},
        {"fs, step 20: 0.001", &adult, [](TParm& p) { p.fs = 0.12345; }, "fs", 0.123},
        {"ba rounded half to even", &adult, [](TParm& p) { p.ba = 2.5; }, "ba", 2.0},
        {"lperiod 120 capped at 99", &adult, [](TParm& p) { p.lperiod = 120; }, "lperiod", 99.0},
        {"lperiod 100 (a replayed rate) capped at 99", &adult, [](TParm& p) { p.lperiod = 100; }, "lperiod", 99.0},
        {"lperiod 99 kept", &adult, [](TParm& p) { p.lperiod = 99; }, "lperiod", 99.0},
        {"lperiod 98 kept", &adult, [](TParm& p) { p.lperiod = 98; }, "lperiod", 98.0},
    };
    for (const auto& c : cases) {
        TParm parm = fresh_record(2, "1");
        c.set(parm);
        const ColumnAssignments a = measurement_assignments(parm, {}, *c.steps);
        const auto it = std::find_if(a.begin(), a.end(), [&](const auto& entry) { return entry.first == c.column; });
        ASSERT_NE(it, a.end()) << c.name;
        EXPECT_DOUBLE_EQ(it->second.toDouble(), c.expected) << c.name;
    }
    TParm parm = fresh_record(2, "1");
    // Without store_dt the date column is left out of the assignments completely.
    parm.store_dt = false;
    for (const auto& entry : measurement_assignments(parm, {}, adult))
        EXPECT_NE(entry.first, "d_m");
}

TEST_F(MeasurementStoreTest, DeleteRenumbersAndCountersFollowRows)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        TParm parm = fresh_record(2, "1");
        // Distinct times 10:00, 10:01 and 10:02 keep the three rows apart.
        parm.time = QStringLiteral("10:0%1").arg(i);
        const StoreResult r = store_new_measurement(*db, parm, synthetic_pairs(5), ctx);
        ASSERT_TRUE(r.stored);
        ids << r.id_m;
    }
    // Deleting the middle row moves the one after it down to measno 2, so the numbers stay
    // gapless.
    ASSERT_TRUE(delete_measurement(*db, patient.id, ids[1]));
    EXPECT_EQ(rawValue("SELECT measno FROM admeas WHERE id_m=?", {ids[0]}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT measno FROM admeas WHERE id_m=?", {ids[2]}).toInt(), 2);
    EXPECT_EQ(rawValue("SELECT count(*) FROM admeas WHERE id=?", {patient.id}).toInt(), 2);

    // Recomputing the last one against limits it now breaks.
    TParm parm;
    parm.maxk = 200;
    parm.d_m = day_number(QDate(2026, 3, 8));
    patient.c_sad_hi = 180;
    // maxk 200 is above c_sad_hi 180, so the recount returns 1, writes the mark to the row and to
    // parm, and takes the patient's d_m from parm.
    EXPECT_EQ(update_patient_counters(*db, parm, patient, ids[2]), 1);
    EXPECT_EQ(parm.critical, 1);
    EXPECT_EQ(rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 2);
    EXPECT_EQ(rawValue("SELECT d_m FROM adpatient WHERE id=?", {patient.id}).toDate(), QDate(2026, 3, 8));
    EXPECT_EQ(rawValue("SELECT critical FROM admeas WHERE id_m=?", {ids[2]}).toInt(), 1);

    // Within limits the mark is cleared; without limits only the caller sets it.
    parm.maxk = 150;
    EXPECT_EQ(update_patient_counters(*db, parm, patient, ids[2]), 0);
    patient.c_sad_hi = 0;
    // With c_sad_hi at 0 there is no upper limit to test, so only the final true argument produces
    // the mark.
    EXPECT_EQ(update_patient_counters(*db, parm, patient, ids[2], true), 1);
    EXPECT_EQ(rawValue("SELECT control FROM adpatient WHERE id=?", {patient.id}).toInt(), 2);

    raw("UPDATE adpatient SET num_m=0, d_m='2000-01-01' WHERE id=?", {patient.id});
    // recount_patients rebuilds num_m and d_m from the stored rows, which still hold the 7 March
    // date that fresh_record gives them.
    ASSERT_TRUE(recount_patients(*db));
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 2);
    EXPECT_EQ(rawValue("SELECT d_m FROM adpatient WHERE id=?", {patient.id}).toDate(), QDate(2026, 3, 7));
}

TEST(MeasurementXml, ElementsInOrderWithEscapedTexts)
{
    TParm p;
    p.id_m = QStringLiteral("MID");
    p.p_sy = 131;
    p.p_d = 80;
    p.uo = 72;
    p.mo = 5.2;
    p.mdata = {0x71, 0x07, 0x2C};
    p.adc = {1, -1, 5};
    p.dcnt = 1;
    p.add3 = QStringLiteral("BP < 140 & HR > 60");
    p.cond = QStringLiteral("sitting");
    // A free function that needs no database, so this test uses plain TEST without a fixture.
    const QString xml = measurement_xml(p, QStringLiteral("P1"), SignalScale{68.25, -3, 2.5, 100});
    EXPECT_TRUE(xml.startsWith("<measurement><pid>P1</pid><mid>MID</mid><k>68.25</k><offset>-3</offset>"
                               "<kamp>2.5</kamp><p_syst_i>131</p_syst_i><p_diast_i>80</p_diast_i>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<co>5.2</co><ci>0</ci><sv>72</sv>"));
    // mdata bytes are written as uppercase hex, followed by dcnt+1 readings of eight hex digits
    // each: 1 becomes 00000001, -1 becomes FFFFFFFF, and 5 is dropped. This text stands outside
    // any element.
    EXPECT_TRUE(xml.contains("<spvr>0</spvr>71072C00000001FFFFFFFF<index_diast>0</index_diast>"));
    EXPECT_TRUE(xml.endsWith("<conclusion>BP &lt; 140 &amp; HR &gt; 60</conclusion>"
                             "<conditions>sitting</conditions></measurement>"));
    // Every element is closed by its own tag, in the fixed order.
    static const QRegularExpression tag("<([a-z_0-9]+)>[^<]*</\\1>");
    QStringList tags;
    for (auto it = tag.globalMatch(xml); it.hasNext();)
        tags << it.next().captured(1);
    // 27 elements up to and including spvr and 19 after it.
    EXPECT_EQ(tags.size(), 27 + 19);
    EXPECT_EQ(tags.first(), "pid");
    EXPECT_EQ(tags[26], "spvr");
    EXPECT_EQ(tags[27], "index_diast");
    EXPECT_EQ(tags.last(), "conditions");
}

}  // namespace
}  // namespace tv::test
