// tavrin-admin device-import against the simulated device on a pseudo-terminal: the
// device's measurements land in the database as "Write to PC" stores them.
#include "analysis/measurementanalysis.h"
#include "core/optiondata.h"
#include "core/signalcodec.h"
#include "core/tparm.h"
#include "db/patientstore.h"
#include "device/devicereplay.h"
#include "devsim/devicememory.h"
#include "admintool.h"
#include "support/dbtest.h"
#include "support/simulatorprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QProcess>

namespace tv::test {
namespace {

// stdout lines of one device-import run.
QStringList device_import(const QString& home, const QString& port, AdminRun& run)
{
    // Runs device-import with --devtype 2 on the given port. The whole run is returned through
    // run, and only the non-empty stdout lines are returned.
    run = admin(home, {QStringLiteral("device-import"), QStringLiteral("--port"), port, QStringLiteral("--devtype"),
                       QStringLiteral("2")});
    return run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonObject json(const QString& line)
{
    // A line that is not a JSON object yields an empty object, so lookups on it give defaults.
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// Fixture that creates the database, saves the settings, and writes a preloaded device memory to
// memory.json for the simulator. The device's first patient is also put into the database.
class DeviceImport : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        createDatabase();
        ASSERT_TRUE(save_settings(options));
        // Two patients of two measurements each, taken by the simulated device itself; the
        // first is already in the database.
        memory.preload(2, 2, devsim::Scenario{}, 17);
        // preload must have produced exactly two patients for the counts in the tests below.
        ASSERT_EQ(memory.patients.size(), 2u);
        memoryFile = folder.filePath("memory.json");
        QString error;
        ASSERT_TRUE(memory.save(memoryFile, &error)) << error.toStdString();
        TPatient known;
        known.namp = QStringLiteral("Known Patient");
        known.b_date = QDate(1970, 5, 6);
        known.sex = QStringLiteral("M");
        known.height = 176;
        known.weight = 81;
        // The card is stored under the device's own id for that patient. The import therefore
        // matches it, which is why the summary counts one new patient, not two.
        ASSERT_TRUE(insert_patient_under(*db, known, QString::fromLatin1(memory.patients[0].id)));
    }

    devsim::DeviceMemory memory;
    QString memoryFile;
};

TEST_F(DeviceImport, StoresEveryMeasurementOnceWithTheValuesOfItsReadings)
{
    const QString port = folder.filePath("dev0");
    // The simulator serves the saved memory on the pseudo-terminal at this path for as long as sim
    // lives.
    SimulatorProcess sim(port, {QStringLiteral("--memory"), memoryFile});

    AdminRun first;
    const QStringList lines = device_import(folder.path(), port, first);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Five lines are expected: one per stored measurement (2 patients × 2) and a summary as the
    // last line.
    ASSERT_EQ(lines.size(), 5) << first.out.toStdString();
    const QJsonObject summary = json(lines.last());
    EXPECT_EQ(summary.value("stored").toInt(), 4);
    EXPECT_EQ(summary.value("newPatients").toInt(), 1);
    EXPECT_TRUE(summary.value("complete").toBool());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 4);
    // The second patient did not exist before, so the import created its card under the device's
    // id with the device's name.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id=?"), {QString::fromLatin1(memory.patients[1].id)})
                  .toString(),
              QString::fromLatin1(memory.patients[1].name));
    // The known patient's two measurements are counted in transferred.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT transferred FROM adpatient WHERE id=?"),
                       {QString::fromLatin1(memory.patients[0].id)})
                  .toInt(),
              2);

    // Each stored measurement holds what analysing the device's readings directly gives.
    const double scale = memory.scale100 / 100.0;
    for (const devsim::DevicePatient& p : memory.patients) {
        for (const devsim::StoredMeasurement& m : p.measurements) {
            const QString idM = QString::fromLatin1(m.id);
            QJsonObject found;
            // Searches every output line for this measurement's id_m. If several match, the last
            // one is kept.
            for (const QString& line : lines)
                if (json(line).value("id_m").toString() == idM)
                    found = json(line);
            const QJsonObject* row = &found;
            ASSERT_FALSE(row->isEmpty()) << idM.toStdString();
            EXPECT_EQ(row->value("id").toString(), QString::fromLatin1(p.id));
            EXPECT_EQ(row->value("readings").toInt(), static_cast<int>(m.readings.size()));

            // The device readings are turned into pairs, the last pair is dropped, and the rest is
            // packed and decoded. This gives exactly the samples the stored mdata holds, including
            // any change that packing makes.
            std::vector<SamplePair> pairs = replay_device_readings(m.readings, scale, memory.zeroOffset);
            ASSERT_GT(pairs.size(), 2u);
            pairs.pop_back();  // the storage keeps all but the last
            const MdataSignal s = decode_mdata(pack_mdata(pairs));
            TParm direct;
            // TParm is filled as the analysis expects: the measurement day number plus both
            // series, sized and copied from the decoded signal.
            direct.d_m = day_number(m.time.date());
            direct.osc_series.Create(static_cast<int>(s.osc.size()));
            direct.press_series.Create(static_cast<int>(s.press.size()));
            std::copy(s.osc.begin(), s.osc.end(), direct.osc_series.Data.begin());
            std::copy(s.press.begin(), s.press.end(), direct.press_series.Data.begin());
            // Comparing addresses picks out the first patient. Its body values come from the card
            // inserted in SetUp, not from the device memory.
            const bool isKnown = &p == &memory.patients[0];
            PatientBody body;
            body.birthDate = isKnown ? day_number(QDate(1970, 5, 6)) : p.birthDayNumber;
            // The known card is M. A device patient gets "M" only when its sex is 1, and an empty
            // string otherwise.
            body.sex = isKnown || p.sex == 1 ? "M" : "";
            body.height = isKnown ? 176 : p.height;
            body.weight = isKnown ? 81 : p.weight;
            const int age = AgeAt(body, direct.d_m);
            // The index inputs depend on the current date as well as on the measurement day and
            // age, as the import computes them.
            const IndexInputs in = IndexInputs::FromPatient(body, direct.d_m, day_number(QDate::currentDate()), age);
            OscillogramAnalysis analysis;
            const MeasurementComputation c = AnalyzeMeasurement(analysis, direct.osc_series, direct.press_series, direct,
                                                                OscillogramSettings{}, age, in);
            // The direct analysis must succeed before its pressures are compared with the stored
            // ones.
            ASSERT_EQ(c.code, 0) << idM.toStdString();
            // The stored row must report analysis code 0, as the direct analysis did.
            EXPECT_EQ(row->value("analysis").toInt(), 0);
            EXPECT_EQ(row->value("p_sy").toInt(), direct.p_sy) << idM.toStdString();
            EXPECT_EQ(row->value("p_d").toInt(), direct.p_d) << idM.toStdString();
            EXPECT_EQ(row->value("p_m").toInt(), direct.p_m) << idM.toStdString();
        }
    }

    // The same measurements again: nothing new, one row each.
    AdminRun second;
    const QStringList again = device_import(folder.path(), port, second);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // A second run stores nothing and prints only its summary line. That line counts all 4
    // measurements as skipped.
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(json(again[0]).value("skipped").toInt(), 4);
    // The row count is unchanged, so no measurement was stored twice.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 4);
}

TEST_F(DeviceImport, ADeviceThatDoesNotAnswerEndsWithExitOne)
{
    // The classic simulator stays silent on this path, while no-such-port names no file at all.
    // Both must fail the same way.
    const QString silent = folder.filePath("classic0");
    // The classic device knows no memory commands and stays silent.
    SimulatorProcess sim(silent, {QStringLiteral("--protocol"), QStringLiteral("classic")});
    for (const QString& port : {silent, folder.filePath("no-such-port")}) {
        AdminRun r;
        // Nothing is printed on stdout, the exit code is 1, and the same connection message
        // appears on stderr.
        EXPECT_TRUE(device_import(folder.path(), port, r).isEmpty());
        EXPECT_EQ(r.exitCode, 1) << port.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("Check connection, power and port number"))) << r.err.toStdString();
    }
    // No measurement reached the database from either failed run.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 0);
}

// to-device: the checks first (nothing is sent for a patient without an AWP code), then the
// card in the device's memory and no transfers left to add.
TEST_F(DeviceImport, ToDeviceLoadsTheCheckedPatientsIntoTheDevice)
{
    const QString port = folder.filePath("dev0");
    // Held in a unique_ptr so that reset() can end the simulator mid-test. With --save-memory it
    // then writes its memory back to memoryFile.
    auto sim = std::make_unique<SimulatorProcess>(
        port, QStringList{QStringLiteral("--memory"), memoryFile, QStringLiteral("--save-memory")});
    TPatient ready;
    ready.namp = QStringLiteral("Ready For Home");
    ready.b_date = QDate(1955, 7, 8);
    ready.sex = QStringLiteral("W");
    ready.height = 158;
    ready.weight = 61;
    ready.armcode_s = QStringLiteral("1001");
    ASSERT_TRUE(insert_patient_under(*db, ready, QStringLiteral("HOME-1")));
    TPatient noCode = ready;
    noCode.namp = QStringLiteral("Without Code");
    noCode.armcode_s = QStringLiteral("0");
    ASSERT_TRUE(insert_patient_under(*db, noCode, QStringLiteral("HOME-2")));
    // LIKE 'HOME-%' gives both new patients the same cdate and 4 transfers to add.
    raw(QStringLiteral("UPDATE adpatient SET cdate='2026-09-01', transfers_to_add=4 WHERE id LIKE 'HOME-%'"));

    const QStringList base{QStringLiteral("to-device"), QStringLiteral("--port"), port, QStringLiteral("--devtype"),
                           QStringLiteral("2")};
    // Naming both patients must block the whole run with exit 3, because HOME-2 carries AWP code
    // 0.
    const AdminRun blocked =
        admin(folder.path(), base + QStringList{"--patient", "HOME-1", "--patient", "HOME-2"});
    EXPECT_EQ(blocked.exitCode, 3);
    EXPECT_TRUE(blocked.err.contains(QLatin1String("Set AWP code in requisites and patient cards:\nWithout Code")))
        << blocked.err.toStdString();
    // Empty stdout shows that nothing was loaded, not even HOME-1.
    EXPECT_TRUE(blocked.out.isEmpty());

    // With only HOME-1 named, the load goes through. Its transfers_to_add drops to 0, while HOME-2
    // keeps its 4.
    const AdminRun loaded = admin(folder.path(), base + QStringList{"--patient", "HOME-1"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_EQ(json(loaded.out.trimmed()).value("result").toString(), QStringLiteral("loaded"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT transfers_to_add FROM adpatient WHERE id='HOME-1'")).toInt(), 0);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT transfers_to_add FROM adpatient WHERE id='HOME-2'")).toInt(), 4);

    sim.reset(); // the simulator writes its memory back as it ends
    QFile saved(memoryFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonArray patients = QJsonDocument::fromJson(saved.readAll()).object().value("patients").toArray();
    // Three patients: the two preloaded ones plus HOME-1, appended last.
    ASSERT_EQ(patients.size(), 3);
    const QJsonObject home = patients.last().toObject();
    EXPECT_EQ(home.value("id").toString(), QStringLiteral("HOME-1"));
    EXPECT_EQ(home.value("name").toString(), QStringLiteral("Ready For Home"));
    EXPECT_EQ(home.value("awp").toString(), QStringLiteral("1001"));
    EXPECT_EQ(home.value("birth").toString(), QStringLiteral("1955-07-08"));
}

}  // namespace
}  // namespace tv::test
