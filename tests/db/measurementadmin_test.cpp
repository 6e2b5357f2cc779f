// tavrin-admin store / xml / delete as an administrator runs them.
#include "core/optiondata.h"
#include "db/patientstore.h"
#include "support/dbtest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace tv::test {
namespace {

struct AdminResult {
    int exitCode = -1;
    QString out, err;
};

// Starts the built tavrin-admin with --home and the data folder ahead of the given arguments,
// waits up to 180000 ms (three minutes) for it, and returns its exit code together with both
// output streams decoded as UTF-8.
AdminResult admin(const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The keyring variable is set and any inherited TAVRIN_HOME is dropped, so the tool's folder
    // comes from --home alone and not from the environment of whoever runs the tests.
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    env.remove(QStringLiteral("TAVRIN_HOME"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-admin"), QStringList{QStringLiteral("--home"), home} + args);
    AdminResult r;
    // A timeout or a crash leaves exitCode at -1, so every check that expects 0, 1 or 2 fails
    // instead of passing on a code the tool never returned.
    if (p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A cuff pumped up to 200 mmHg over 30 s with pulses riding on it.
QByteArray sga_signal(int n)
{
    // Each of the n samples is two little-endian int16 values, oscillation first and pressure
    // second, so 3000 samples make 12000 bytes; at i=0 the pair is (900, 0).
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        const auto osc = static_cast<int16_t>(900 + 300 * std::sin(i * 2 * M_PI / 80.0));
        // Integer division makes the pressure a ramp from 0 up to just under 200, e.g. i=1500 of
        // n=3000 gives 100.
        const auto press = static_cast<int16_t>(i * 200 / n);
        for (int16_t v : {osc, press}) {
            // Going through uint16_t keeps the two's-complement bits of a negative value when it
            // is split into its low and high bytes.
            bytes.append(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
            bytes.append(static_cast<char>(static_cast<uint16_t>(v) >> 8));
        }
    }
    return bytes;
}

class MeasurementAdmin : public DbTest {};

TEST_F(MeasurementAdmin, StoreXmlAndDeleteOneMeasurement)
{
    createDatabase();
    TPatient patient;
    patient.namp = QStringLiteral("Admin <Patient>");
    patient.b_date = QDate(1960, 1, 2);
    patient.sex = QStringLiteral("M");
    patient.height = 180;
    patient.weight = 80;
    ASSERT_TRUE(insert_patient(*db, patient));
    ASSERT_TRUE(save_settings(options));
    const QString file = folder.filePath("signal.sga");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sga_signal(3000));
    f.close();

    // store prints the stored row as a single JSON object on stdout, and the checks below read
    // their fields from it.
    const AdminResult stored = admin(folder.path(), {"store", "--patient", patient.id, file});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    const QJsonObject row = QJsonDocument::fromJson(stored.out.toUtf8()).object();
    ASSERT_FALSE(row.isEmpty()) << stored.out.toStdString();
    const QString idM = row.value("id_m").toString();
    EXPECT_EQ(idM.size(), 30);
    EXPECT_EQ(row.value("id").toString(), patient.id);
    EXPECT_EQ(row.value("measno").toInt(), 1);
    // The 3000 samples come back as 2999 points of 3 bytes each, with every byte written as two
    // text characters; the 1500-pair store test also loses one point.
    EXPECT_EQ(row.value("mdata").toString().size(), 2999 * 3 * 2);
    EXPECT_TRUE(row.value("mdata").toString().startsWith("308400"));  // oscillation 900, pressure 0
    EXPECT_EQ(row.value("serial").toString(), "111111");
    // 99 is the cap that the store tests apply to lperiod.
    EXPECT_EQ(row.value("lperiod").toInt(), 99);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);

    const AdminResult xml = admin(folder.path(), {"xml", "--patient", patient.id, "--measurement", idM});
    ASSERT_EQ(xml.exitCode, 0) << xml.err.toStdString();
    EXPECT_TRUE(xml.out.startsWith("<measurement><pid>" + patient.id + "</pid><mid>" + idM + "</mid>"));
    // The measurement's mdata text sits between </spvr> and <index_diast>, followed by eight
    // zeros, the width that the XML test gives to one raw reading.
    EXPECT_TRUE(xml.out.contains("</spvr>" + row.value("mdata").toString() + "00000000<index_diast>"));
    EXPECT_TRUE(xml.out.trimmed().endsWith("</measurement>"));

    // An unknown measurement id gives exit code 1, which is kept apart from the 2 given for
    // refused input in the next test.
    const AdminResult missing = admin(folder.path(), {"delete", "--patient", patient.id, "--measurement", "nothing"});
    EXPECT_EQ(missing.exitCode, 1);
    const AdminResult deleted = admin(folder.path(), {"delete", "--patient", patient.id, "--measurement", idM});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    EXPECT_EQ(rawValue("SELECT count(*) FROM admeas WHERE id=?", {patient.id}).toInt(), 0);
}

TEST_F(MeasurementAdmin, UnreadableInputIsRefusedBeforeConnecting)
{
    // Only the settings are written and no database is created, so the code 2 seen below comes
    // from checks that run before any connection is made.
    ASSERT_TRUE(save_settings(options));
    EXPECT_EQ(admin(folder.path(), {"store", "--patient", "P", folder.filePath("none.sga")}).exitCode, 2);
    // A missing input file is refused both with and without --patient, and xml without
    // --measurement is refused in the same way.
    EXPECT_EQ(admin(folder.path(), {"store", folder.filePath("none.sga")}).exitCode, 2);
    EXPECT_EQ(admin(folder.path(), {"xml", "--patient", "P"}).exitCode, 2);
}

}  // namespace
}  // namespace tv::test
