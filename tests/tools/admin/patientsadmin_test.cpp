// tavrin-admin patients: the patient list as JSON lines.
#include "core/optiondata.h"
#include "db/filterfile.h"
#include "admintool.h"
#include "support/dbtest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tv::test {
namespace {

// Fixture for the patients command: on top of ReadyDbTest it saves the settings and seeds two
// patients and two measurements, so each test runs the command against the same known rows.
class PatientsCommand : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // A fatal failure in the base setup leaves no usable database, so the settings and inserts
        // are skipped.
        if (HasFatalFailure())
            return;
        // The settings are written with createdb cleared before any run, because the command reads
        // the saved settings, not this in-memory copy; the second test saves them again after
        // changing the filter options.
        options.createdb = 0;
        ASSERT_TRUE(save_settings(options));
        // P1's name holds double quotes to exercise JSON escaping and carries two measurements
        // with a last date and time; P2 has a Cyrillic name, no measurements and the date
        // '0000-00-00' with a NULL time, which the test expects to come out as a JSON null.
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, num_m, d_m, time, b_date) VALUES "
                           "('P1', 'Ann \"Q\"', 2, '2024-05-01', '19:00', '1950-01-01'), ('P2', 'Бор', 0, "
                           "'0000-00-00', NULL, '1990-01-01')"));
        // Both measurements belong to P1, with maxk 150 and 130, so the 140 filter in the first
        // test keeps one of them.
        raw(QStringLiteral("INSERT INTO admeas (id_m, id, d_m, time, maxk) VALUES ('m1','P1','2024-05-01','09:00',150), "
                           "('m2','P1','2024-05-01','19:00',130)"));
    }
    // Runs the admin tool with "patients" plus args in the test folder, passes the exit code back
    // through the pointer and turns each non-empty stdout line into one JSON object. A line that
    // is not an object fails the test but still adds an empty object, so the row counts stay
    // comparable.
    QList<QJsonObject> run(const QStringList& args, int* exitCode)
    {
        const AdminRun r = admin(folder.path(), QStringList{QStringLiteral("patients")} + args);
        *exitCode = r.exitCode;
        QList<QJsonObject> rows;
        for (const QByteArray& line : r.out.toUtf8().split('\n')) {
            // The output ends with a newline, so splitting it leaves an empty last piece that must
            // not become a row.
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            EXPECT_TRUE(doc.isObject()) << line.toStdString();
            rows << doc.object();
        }
        return rows;
    }
};

TEST_F(PatientsCommand, PrintsTheListWithAndWithoutAFilter)
{
    int exitCode = -1;
    const QList<QJsonObject> all = run({}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].value(QStringLiteral("id")).toString(), QStringLiteral("P1")); // name order
    EXPECT_EQ(all[0].value(QStringLiteral("namp")).toString(), QStringLiteral("Ann \"Q\""));
    EXPECT_EQ(all[0].value(QStringLiteral("num_m")).toInt(), 2);
    EXPECT_EQ(all[0].value(QStringLiteral("d_m")).toString(), QStringLiteral("2024-05-01"));
    EXPECT_EQ(all[0].value(QStringLiteral("time")).toString(), QStringLiteral("19:00"));
    // With no filter, no mcnt field is written at all.
    EXPECT_FALSE(all[0].contains(QStringLiteral("mcnt")));
    EXPECT_EQ(all[1].value(QStringLiteral("namp")).toString(), QStringLiteral("Бор"));
    EXPECT_TRUE(all[1].value(QStringLiteral("d_m")).isNull());

    TFilterLists f;
    // A measurement filter with the value 140: the expectations below keep only P1, with a count
    // of 1, which matches the maxk 150 measurement passing and the 130 one failing.
    f.measurements = {TXFilter{0, 0, 0, QStringLiteral("140")}};
    ASSERT_TRUE(save_filter(filter_file_path(options.programFolder, QStringLiteral("high.f")), f));
    const QList<QJsonObject> high = run({QStringLiteral("--filter"), QStringLiteral("high.f")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(high.size(), 1);
    EXPECT_EQ(high[0].value(QStringLiteral("id")).toString(), QStringLiteral("P1"));
    EXPECT_EQ(high[0].value(QStringLiteral("mcnt")).toInt(), 1);

    // A filter name that reaches outside the filter folder ends the command with exit code 2.
    run({QStringLiteral("--filter"), QStringLiteral("../config")}, &exitCode);
    EXPECT_EQ(exitCode, 2);
}

TEST_F(PatientsCommand, SavedFilterIsUsedWhenTheSettingsSaySo)
{
    TFilterLists f;
    // A patient filter with the lowercase text "бо": only P2, named 'Бор', is expected to pass.
    f.patients = {TXFilter{0, 0, 4, QStringLiteral("бо")}};
    ASSERT_TRUE(save_filter(filter_file_path(options.programFolder, QStringLiteral("current")), f));
    // Both options are saved, so a run given no --filter has to pick up the stored filter file by
    // itself.
    options.usefilter = 1;
    options.filterfile = QStringLiteral("current");
    ASSERT_TRUE(save_settings(options));
    int exitCode = -1;
    const QList<QJsonObject> rows = run({}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("id")).toString(), QStringLiteral("P2"));
}

}
}
