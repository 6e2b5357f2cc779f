// tavrin-measure --store: the measurement stored for a patient through the same path as the
// measurement window, on a database of the test's own, against the simulator program.
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "db/patientstore.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "support/simulatorprocess.h"
#include "tools/measure/measuretool.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv {
namespace {

// The fixture installs the factory files and saved settings into the test's folder. It inserts one
// patient, whose id every test measures against.
class MeasureStore : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        install_factory_files(folder.path());
        ASSERT_TRUE(save_settings(options));
        TPatient p;
        p.namp = QStringLiteral("O'Neil");
        p.b_date = QDate(1972, 3, 4);
        p.sex = QStringLiteral("M");
        p.weight = 82;
        p.height = 180;
        ASSERT_TRUE(insert_patient(*db, p));
        // insert_patient fills in the id, which the tests then pass to the tool.
        patientId = p.id;
    }

    // Starts a simulator with the given scenario on a link inside a fresh temporary directory. It
    // then runs tavrin-measure with --store and an automatic stop. The conditions text contains
    // quotes, to check they reach the stored row unchanged.
    test::ToolRun measure(const QString& scenario, const QString& patient)
    {
        // The directory and the simulator last only for this call, so each measurement gets its
        // own link and device.
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("cuff"));
        test::SimulatorProcess sim(link, {QStringLiteral("--scenario"), scenario}, 20.0);
        EXPECT_TRUE(sim.ready());
        return test::runMeasure({QStringLiteral("--home"), folder.path(), QStringLiteral("--patient"), patient,
                                 QStringLiteral("--store"), QStringLiteral("--port"), link, QStringLiteral("--stop"),
                                 QStringLiteral("auto"), QStringLiteral("--conditions"), QStringLiteral("lying \"quiet\"")});
    }

    // Counts the admeas rows stored for the fixture patient.
    int stored() { return rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id=?"), {patientId}).toInt(); }

    QString patientId;
};

}
}

using namespace tv;

// The printed row must carry the patient's id, pressures and rate near the simulated values, and
// the conditions as given. The database must hold it as measurement number 1 and raise the
// patient's count to 1.
TEST_F(MeasureStore, StoresTheAnalysedMeasurementAndPrintsItsRow)
{
    const test::ToolRun r = measure(QStringLiteral("normal"), patientId);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.json.value(QStringLiteral("id")).toString(), patientId);
    // The simulator's normal adult: 120/80, 70 beats a minute.
    EXPECT_NEAR(r.json.value(QStringLiteral("maxk")).toDouble(), 120, 15);
    EXPECT_NEAR(r.json.value(QStringLiteral("mink")).toDouble(), 80, 15);
    EXPECT_NEAR(r.json.value(QStringLiteral("m_p")).toDouble(), 70, 10);
    EXPECT_EQ(r.json.value(QStringLiteral("cond")).toString(), QStringLiteral("lying \"quiet\""));
    const QString idM = r.json.value(QStringLiteral("id_m")).toString();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT measno FROM admeas WHERE id=? AND id_m=?"), {patientId, idM}).toInt(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {patientId}).toInt(), 1);
}

TEST_F(MeasureStore, NothingIsStoredForAMissingPatientOrACuffThatNeverInflates)
{
    // An unknown patient ends with exit code 8 and names the id on standard error.
    const test::ToolRun missing = measure(QStringLiteral("normal"), QStringLiteral("nobody"));
    EXPECT_EQ(missing.exitCode, 8);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no patient nobody"))) << missing.err.toStdString();

    // A cuff that never inflates ends with exit code 3 and the cuff message. After both runs no
    // row exists for the patient.
    const test::ToolRun loose = measure(QStringLiteral("no-inflate"), patientId);
    EXPECT_EQ(loose.exitCode, 3);
    EXPECT_EQ(loose.json.value(QStringLiteral("message")).toString(), QStringLiteral("Check cuff connection"));
    EXPECT_EQ(stored(), 0);
}
