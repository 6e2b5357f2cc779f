// tavrin-admin store / xml / delete / recompute as an administrator runs them.
#include "core/optiondata.h"
#include "core/signalcodec.h"
#include "core/textfile.h"
#include "core/tparm.h"
#include "core/version.h"
#include "db/patientstore.h"
#include "devsim/signalgenerator.h"
#include "device/measurementsession.h"
#include "device/repeatinterval.h"
#include "device/servicefiles.h"
#include "admintool.h"
#include "support/dbtest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

#include <sys/stat.h>

namespace tv::test {
namespace {

// A cuff pumped up to 200 mmHg over 30 s with pulses riding on it.
QByteArray sga_signal(int n)
{
    // Writes n samples as little-endian 16-bit pairs, oscillation first. The oscillation is 900 ±
    // 300 with an 80-sample period, and the pressure rises from 0 to 199 (i·200/n).
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        const auto osc = static_cast<int16_t>(900 + 300 * std::sin(i * 2 * M_PI / 80.0));
        const auto press = static_cast<int16_t>(i * 200 / n);
        for (int16_t v : {osc, press}) {
            bytes.append(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
            bytes.append(static_cast<char>(static_cast<uint16_t>(v) >> 8));
        }
    }
    return bytes;
}

// The raw readings of a cuff pumped up over a simulated patient, as a live measurement
// keeps them in its ".rec" service file.
RecFile simulated_rec(int readings)
{
    // Every reading comes from the generator's next() after the valve and pump settings are made.
    devsim::SignalGenerator generator(devsim::Scenario{}, 135, 85, 72, devsim::SensorCalibration{}, 11);
    generator.cuff().setValve(0x00);
    generator.cuff().setPumpRate(20);
    RecFile rec;
    // The start and write times are 48 s apart. They reappear as the stored timestart and timeend.
    rec.started = QDateTime(QDate(2026, 2, 3), QTime(10, 15, 0));
    rec.written = QDateTime(QDate(2026, 2, 3), QTime(10, 15, 48));
    rec.rate = 30;
    // The sensor's zero offset and scale travel in the file and are later compared with the offset
    // and kp columns.
    rec.zero_offset = generator.sensor().zeroOffset;
    rec.scale = generator.sensor().scale;
    for (int i = 0; i < readings; ++i)
        rec.readings.push_back(generator.next().reading);
    return rec;
}

// The live measurement's service replay of a ".rec" file in this process.
LiveMeasurement replayed(const QString& path)
{
    RepeatInterval repeat;
    // Replays the file in this process and waits up to two minutes for the finished signal. result
    // starts at -1, so any code emitted ends the wait, and the replay must end with 0.
    MeasurementSession session(nullptr, MeasurementSettings{}, repeat);
    int result = -1;
    QObject::connect(&session, &MeasurementSession::finished, [&](int r) { result = r; });
    EXPECT_TRUE(session.replay(path, 0));
    EXPECT_TRUE(wait_until([&] { return result >= 0; }, std::chrono::minutes(2)));
    EXPECT_EQ(result, 0);
    return session.output();
}

// Fixture whose prepare() creates the database, inserts one patient with the given card and saves
// the settings for the tool.
class MeasurementAdmin : public DbTest {
protected:
    // A database with one patient, and the settings the tool reads saved in the data folder.
    void prepare(const QString& name, const QDate& birth, const QString& sex, int height = 0, double weight = 0)
    {
        createDatabase();
        patient.namp = name;
        patient.b_date = birth;
        patient.sex = sex;
        patient.height = height;
        patient.weight = weight;
        ASSERT_TRUE(insert_patient(*db, patient));
        ASSERT_TRUE(save_settings(options));
    }
    TPatient patient;
};

TEST_F(MeasurementAdmin, StoreXmlAndDeleteOneMeasurement)
{
    prepare(QStringLiteral("Admin <Patient>"), QDate(1960, 1, 2), QStringLiteral("M"), 180, 80);
    ASSERT_FALSE(HasFatalFailure());
    const QString file = folder.filePath("signal.sga");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sga_signal(3000));
    f.close();

    // store prints the stored row as one JSON object on stdout.
    const AdminRun stored = admin(folder.path(), {"store", "--patient", patient.id, file});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    const QJsonObject row = QJsonDocument::fromJson(stored.out.toUtf8()).object();
    ASSERT_FALSE(row.isEmpty()) << stored.out.toStdString();
    const QString idM = row.value("id_m").toString();
    EXPECT_EQ(idM.size(), 30);
    EXPECT_EQ(row.value("id").toString(), patient.id);
    EXPECT_EQ(row.value("measno").toInt(), 1);
    // 3000 pairs were written and the storage keeps all but the last. That gives 2999 pairs at six
    // characters each, 2999 × 3 × 2 characters.
    EXPECT_EQ(row.value("mdata").toString().size(), 2999 * 3 * 2);
    EXPECT_TRUE(row.value("mdata").toString().startsWith("308400"));  // oscillation 900, pressure 0
    EXPECT_EQ(row.value("serial").toString(), "111111");
    EXPECT_EQ(row.value("lperiod").toInt(), 99);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);

    // The xml command looks the measurement up by patient and measurement id.
    const AdminRun xml = admin(folder.path(), {"xml", "--patient", patient.id, "--measurement", idM});
    ASSERT_EQ(xml.exitCode, 0) << xml.err.toStdString();
    EXPECT_TRUE(xml.out.startsWith("<measurement><pid>" + patient.id + "</pid><mid>" + idM + "</mid>"));
    // The XML must carry the same mdata text as the stored row, followed by eight zeros before
    // index_diast.
    EXPECT_TRUE(xml.out.contains("</spvr>" + row.value("mdata").toString() + "00000000<index_diast>"));
    EXPECT_TRUE(xml.out.trimmed().endsWith("</measurement>"));

    // An unknown measurement id must exit 1. Deleting the real one leaves the patient without
    // measurements.
    const AdminRun missing = admin(folder.path(), {"delete", "--patient", patient.id, "--measurement", "nothing"});
    EXPECT_EQ(missing.exitCode, 1);
    const AdminRun deleted = admin(folder.path(), {"delete", "--patient", patient.id, "--measurement", idM});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.toStdString();
    EXPECT_EQ(rawValue("SELECT count(*) FROM admeas WHERE id=?", {patient.id}).toInt(), 0);
}

// A store the database refuses keeps the measurement and says so on standard error: how many
// wait and that they will be stored when the database answers. The next command stores it once.
TEST_F(MeasurementAdmin, MeasurementThatCannotBeStoredIsKeptToldAndStoredLater)
{
    prepare(QStringLiteral("Kept Patient"), QDate(1960, 1, 2), QStringLiteral("M"), 180, 80);
    ASSERT_FALSE(HasFatalFailure());
    options.createdb = 0; // the database exists: the tool does not make the table again
    ASSERT_TRUE(save_settings(options));
    const QString file = folder.filePath("signal.sga");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sga_signal(3000));
    f.close();
    // Renaming the measurement table away makes the database refuse the store while the patient is
    // still found.
    raw("RENAME TABLE admeas TO admeas_away");
    const AdminRun refused = admin(folder.path(), {"store", "--patient", patient.id, file});
    // The refused store exits 1, says the write failed, and tells how many measurements wait in
    // recs/pending.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Write failed")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("1 measurement(s) not yet in the database wait in recs/pending; "
                                     "they will be stored when the database answers."))
        << refused.err.toStdString();
    // The message must not claim the patient is missing, since only the measurement table is gone.
    EXPECT_FALSE(refused.err.contains("no patient")) << refused.err.toStdString();
    // Told again by any command while it waits.
    const AdminRun told = admin(folder.path(), {"patients"});
    EXPECT_TRUE(told.err.contains("wait in recs/pending")) << told.err.toStdString();

    // Once the table is back, the next command stores the waiting measurement and no longer warns.
    // The row count and num_m of 1 show it was stored exactly once.
    raw("RENAME TABLE admeas_away TO admeas");
    const AdminRun next = admin(folder.path(), {"patients"});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_FALSE(next.err.contains("recs/pending")) << next.err.toStdString();
    EXPECT_EQ(rawValue("SELECT count(*) FROM admeas WHERE id=?", {patient.id}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 1);
}

TEST_F(MeasurementAdmin, ImpossibleResultIsStoredAsAFailedAnalysisWithItsReason)
{
    // A recorded signal played backwards: its points give SBP 59 below DBP 192.
    prepare(QStringLiteral("Reversed Signal"), QDate(1972, 3, 15), QStringLiteral("M"), 176, 78);
    ASSERT_FALSE(HasFatalFailure());
    const AdminRun stored =
        admin(folder.path(), {"store", "--patient", patient.id, QStringLiteral(TAVRIN_FIXTURES "/faults/reversed.sga")});
    // Exit 3 with the analysis reason on stderr, yet the row is still stored and printed.
    ASSERT_EQ(stored.exitCode, 3) << stored.err.toStdString();
    EXPECT_TRUE(stored.err.contains(QLatin1String("analysis result -3: implausible result"))) << stored.err.toStdString();
    const QJsonObject row = QJsonDocument::fromJson(stored.out.toUtf8()).object();
    ASSERT_FALSE(row.isEmpty()) << stored.out.toStdString();
    // Every result column of the failed analysis is stored as zero.
    for (const char* column : {"maxk", "mink", "p_m", "m_p", "mo"})
        EXPECT_EQ(row.value(QLatin1String(column)).toDouble(), 0.0) << column;
}

TEST_F(MeasurementAdmin, RecFileIsStoredAsTheLiveReplayOfItsReadingsWouldBe)
{
    prepare(QStringLiteral("Rec Patient"), QDate(1965, 4, 5), QStringLiteral("W"), 168, 66);
    ASSERT_FALSE(HasFatalFailure());
    // An odd count: the stored text then holds recorded readings only (with an even one
    // it ends on the empty slot after the last reading, which no 16-bit difference reaches).
    const RecFile rec = simulated_rec(4801);
    const QString recPath = folder.filePath("cuff.rec");
    ASSERT_TRUE(write_rec_file(recPath, rec));
    // The in-process replay is the reference that the tool's store of the same file must match.
    const LiveMeasurement live = replayed(recPath);
    ASSERT_GE(live.samples(), MeasurementSession::kMinimumSamples);
    // The service replay leaves its output beside the source; the import must not.
    ASSERT_TRUE(QFile::remove(recPath + "1"));

    const AdminRun stored = admin(folder.path(), {"store", "--patient", patient.id, recPath});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    // The tool's import of the .rec file must leave no such output file beside it.
    EXPECT_FALSE(QFile::exists(recPath + "1"));
    const QJsonObject row = QJsonDocument::fromJson(stored.out.toUtf8()).object();
    ASSERT_FALSE(row.isEmpty()) << stored.out.toStdString();

    // The signal columns are the replay's, value for value.
    const std::vector<uint8_t> mdata = pack_mdata(live.pairs);
    // mdata must be the hex text of the replay's pairs, packed as the storage packs them.
    EXPECT_EQ(row.value("mdata").toString().toStdString(), to_hex(mdata.data(), mdata.size()));
    EXPECT_EQ(row.value("dcnt").toInt(), even_dcnt(live.dcnt));
    // The ratio must be "2", because the same text picks the encoding used to decode adc below.
    ASSERT_EQ(live.ratio, "2");
    EXPECT_EQ(row.value("ratio").toVariant().toString(), live.ratio);
    const std::string adc = row.value("adc").toString().toStdString();
    // Decoding adc with the stored dcnt gives even_dcnt + 1 readings. They must equal the start of
    // the replay's readings, and the first must be the file's first reading.
    const std::vector<int32_t> readings =
        decode_adc(adc, row.value("dcnt").toInt(), adc_encoding_from_ratio(live.ratio.toStdString()));
    ASSERT_EQ(readings.size(), static_cast<std::size_t>(even_dcnt(live.dcnt)) + 1);
    EXPECT_TRUE(std::equal(readings.begin(), readings.end(), live.readings.begin()));
    EXPECT_EQ(readings.front(), rec.readings.front());
    // The calibration columns are checked against the file's scale and zero offset and against the
    // replay's gain.
    EXPECT_DOUBLE_EQ(row.value("kp").toDouble(), rec.scale);
    EXPECT_EQ(row.value("offset").toInt(), rec.zero_offset);
    EXPECT_DOUBLE_EQ(row.value("kamp").toDouble(), live.gain);
    EXPECT_EQ(live.sampleRate, 100);
    EXPECT_EQ(row.value("lperiod").toInt(), 99);
    EXPECT_DOUBLE_EQ(row.value("timestart").toDouble(), day_number(rec.started));
    EXPECT_DOUBLE_EQ(row.value("timeend").toDouble(), day_number(rec.written));

    // The analysed values are those of the same samples stored from a signal file.
    QByteArray sga;
    // The replay's pairs are written out as a signal file in the same little-endian oscillation,
    // pressure layout as sga_signal.
    for (const SamplePair& p : live.pairs)
        for (int16_t v : {p.osc, p.press}) {
            sga.append(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
            sga.append(static_cast<char>(static_cast<uint16_t>(v) >> 8));
        }
    QFile f(folder.filePath("same.sga"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sga);
    f.close();
    const AdminRun fromSga = admin(folder.path(), {"store", "--patient", patient.id, f.fileName()});
    ASSERT_EQ(fromSga.exitCode, 0) << fromSga.err.toStdString();
    const QJsonObject sgaRow = QJsonDocument::fromJson(fromSga.out.toUtf8()).object();
    // This guard shows the analysis found real pressures, so the column-by-column match below does
    // not compare zeros with zeros.
    EXPECT_GT(row.value("maxk").toInt(), row.value("mink").toInt()) << "the analysis found the pressures";
    EXPECT_GT(row.value("mink").toInt(), 0);
    for (const char* column : {"p_sy", "p_d", "p_m", "p_si", "maxk", "mink", "m_p", "p_syk", "p_dk", "uo", "mo", "cpw"})
        EXPECT_EQ(row.value(column), sgaRow.value(column)) << column;
    // Both stores, from the .rec file and from the .sga file, count for the patient, so num_m is
    // 2.
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 2);
}

TEST_F(MeasurementAdmin, DamagedOrShortRecFileStoresNothing)
{
    prepare(QStringLiteral("Short Rec"), QDate(1970, 1, 1), QStringLiteral("M"));
    ASSERT_FALSE(HasFatalFailure());
    // A valid file of 1500 readings is written once, read back and split on CRLF. Each damaged
    // case is built from those lines.
    const RecFile full = simulated_rec(1500);
    QString whole;
    ASSERT_TRUE(write_rec_file(folder.filePath("whole.rec"), full));
    ASSERT_TRUE(read_text_file(folder.filePath("whole.rec"), whole));
    const QStringList lines = whole.split(QStringLiteral("\r\n"));
    RecFile tooShort = full;
    // Shortened to 800 readings, a count the tool rejects as no measurement.
    tooShort.readings.resize(800);

    const struct {
        const char* name;
        QString text;
        const char* message;
    } cases[] = {
        {"cut.rec", lines.mid(0, 6 + 1200).join(QStringLiteral("\r\n")), "1200 of 1500 readings"},
        {"garbled.rec", QStringList(lines.mid(0, 300) + QStringList{"12x4"} + lines.mid(301)).join(QStringLiteral("\r\n")),
         "294 of 1500 readings"},
        {"header.rec", QStringList(lines.mid(0, 5) + lines.mid(6)).join(QStringLiteral("\r\n")), "header"},
        {"scale.rec", QStringList(lines.mid(0, 4) + QStringList{"nan"} + lines.mid(5)).join(QStringLiteral("\r\n")),
         "scale nan is not a sensor scale"},
        {"count.rec", QStringList(lines.mid(0, 1) + QStringList{"130080"} + lines.mid(2)).join(QStringLiteral("\r\n")),
         "reading count 130080 is more than a measurement holds"},
        {"short.rec", QString(), "800 readings are no measurement"},
    };
    for (const auto& c : cases) {
        const QString path = folder.filePath(c.name);
        // An empty text marks the case that is written as a shortened rec file rather than as
        // edited text.
        if (c.text.isEmpty())
            ASSERT_TRUE(write_rec_file(path, tooShort));
        else
            ASSERT_TRUE(write_text_file(path, c.text));
        const AdminRun r = admin(folder.path(), {"store", "--patient", patient.id, path});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << c.name << ": " << r.err.toStdString();
        // A refused file prints nothing on stdout.
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }
    // No refused file stored a measurement, and the patient's count stays 0.
    EXPECT_EQ(rawValue("SELECT count(*) FROM admeas").toInt(), 0);
    EXPECT_EQ(rawValue("SELECT num_m FROM adpatient WHERE id=?", {patient.id}).toInt(), 0);
}

TEST_F(MeasurementAdmin, UnreadableInputIsRefusedBeforeConnecting)
{
    // Only the settings are saved and no database is created. Each of these calls must fail with
    // exit 2 on its arguments or input alone: a missing .sga, a missing .rec, a .txt file, store
    // without --patient, and xml without --measurement.
    ASSERT_TRUE(save_settings(options));
    EXPECT_EQ(admin(folder.path(), {"store", "--patient", "P", folder.filePath("none.sga")}).exitCode, 2);
    EXPECT_EQ(admin(folder.path(), {"store", "--patient", "P", folder.filePath("none.rec")}).exitCode, 2);
    EXPECT_EQ(admin(folder.path(), {"store", "--patient", "P", folder.filePath("signal.txt")}).exitCode, 2);
    EXPECT_EQ(admin(folder.path(), {"store", folder.filePath("none.sga")}).exitCode, 2);
    EXPECT_EQ(admin(folder.path(), {"xml", "--patient", "P"}).exitCode, 2);

    // Special files are refused at once with the reason, never read until memory runs out
    // or waited on for a writer: signal, service and filter files alike.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.sga")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.rec")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.f")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath("zero.sga")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath("zero.rec")));
    const struct {
        QStringList args;
        const char* message;
    } special[] = {
        {{"store", "--patient", "P", folder.filePath("pipe.sga")}, "not a regular file (a FIFO)"},
        {{"store", "--patient", "P", folder.filePath("pipe.rec")}, "not a regular file (a FIFO)"},
        {{"store", "--patient", "P", folder.filePath("zero.sga")}, "not a regular file (a device)"},
        {{"store", "--patient", "P", folder.filePath("zero.rec")}, "not a regular file (a device)"},
        {{"patients", "--filter", folder.filePath("pipe.f")}, "cannot read the filter file"},
    };
    // Each special file must exit 2 with its own reason on stderr.
    for (const auto& c : special) {
        const AdminRun r = admin(folder.path(), c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
}

// tavrin-admin recompute: the review window's recompute-all run from the command line.
struct RecomputeRun {
    // Exit code of a run, with stdout split into non-empty lines, one JSON object per line.
    int exitCode = -1;
    QStringList lines;
};

RecomputeRun run_admin(const QString& home, const QStringList& args)
{
    const AdminRun r = admin(home, args);
    return {r.exitCode, r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

// Fixture with two patients identical except for their names, and the settings saved for the tool.
class RecomputeAdmin : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        createDatabase();
        for (TPatient* p : {&first, &second}) {
            p->namp = p == &first ? QStringLiteral("First") : QStringLiteral("Second");
            p->b_date = QDate(1965, 3, 4);
            p->sex = QStringLiteral("W");
            p->height = 165;
            p->weight = 60;
            ASSERT_TRUE(insert_patient(*db, *p));
        }
        ASSERT_TRUE(save_settings(options));
    }

    // A signal whose analysis fails is stored without results and says so with exit 3.
    QString store(const TPatient& p, const char* file, int exitCode = 0)
    {
        // Stores one fixture file and reads id_m from the last output line. If nothing was
        // printed, it returns an empty string.
        const RecomputeRun r = run_admin(folder.path(), {"store", "--patient", p.id,
                                                     QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(file)});
        EXPECT_EQ(r.exitCode, exitCode) << file;
        const QJsonObject row = r.lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(r.lines.last().toUtf8()).object();
        return row.value(QStringLiteral("id_m")).toString();
    }

    // Returns the first output line whose id_m matches, or an empty object.
    QJsonObject line(const RecomputeRun& r, const QString& idM)
    {
        for (const QString& l : r.lines) {
            const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
            if (o.value(QStringLiteral("id_m")).toString() == idM)
                return o;
        }
        return {};
    }

    // Reads key from the nested object named side, such as "old" or "new". A missing object yields
    // an undefined value.
    static QJsonValue part(const QJsonObject& o, const char* side, const char* key)
    {
        return o.value(QLatin1String(side)).toObject().value(QLatin1String(key));
    }

    TPatient first, second;
};

TEST_F(RecomputeAdmin, RecomputesAsTheWindowAndPrintsOneLinePerMeasurement)
{
    const QString a = store(first, "devsim-classic-normal.sga");
    const QString b = store(first, "devsim-hypertensive.sga");
    // The flat oscillation cannot be analysed, so its store exits 3.
    const QString bad = store(first, "flat-oscillation.sga", 3);
    const QString other = store(second, "synthetic-adult.sga");
    ASSERT_FALSE(HasFatalFailure());
    const QString v = QString::fromLatin1(version());
    EXPECT_EQ(rawValue("SELECT sw_version FROM admeas WHERE id_m=?", {a}).toString(), v);  // stored analysed
    // As an older program left them; b corrected by hand.
    raw("UPDATE admeas SET sw_version='old', maxk=1, measno=measno+5");
    raw("UPDATE admeas SET prz_k=1 WHERE id_m=?", {b});

    const RecomputeRun r = run_admin(folder.path(), {"recompute", "--patient", first.id});
    // Exit 1 because one row failed.
    EXPECT_EQ(r.exitCode, 1);  // a row failed: the flat oscillation cannot be analysed
    // Three lines, one for each of the first patient's measurements.
    ASSERT_EQ(r.lines.size(), 3) << r.lines.join('\n').toStdString();
    const QJsonObject la = line(r, a);
    EXPECT_EQ(la["outcome"].toString(), "recomputed");
    // a's measno comes back from 6 to 1.
    EXPECT_EQ(la["measno"].toInt(), 1);
    // The old values show the maxk of 1 written above as sbp.
    EXPECT_EQ(part(la, "old", "sbp").toInt(), 1);
    EXPECT_EQ(part(la, "old", "sw_version").toString(), "old");
    EXPECT_EQ(part(la, "new", "code").toInt(), 0);
    EXPECT_EQ(part(la, "new", "sw_version").toString(), v);
    EXPECT_GT(part(la, "new", "sbp").toInt(), part(la, "new", "dbp").toInt());
    EXPECT_GT(part(la, "new", "hr").toInt(), 20);
    // The new sbp is what the recompute wrote into maxk.
    EXPECT_EQ(part(la, "new", "sbp").toInt(), rawValue("SELECT maxk FROM admeas WHERE id_m=?", {a}).toInt());
    EXPECT_EQ(line(r, b)["outcome"].toString(), "kept-corrected");
    EXPECT_EQ(line(r, bad)["outcome"].toString(), "failed");
    EXPECT_NE(part(line(r, bad), "new", "code").toInt(), 0);
    // The corrected row b keeps its old version, its maxk of 1 and its raised measno of 7.
    EXPECT_EQ(rawValue("SELECT sw_version FROM admeas WHERE id_m=?", {b}).toString(), "old");
    EXPECT_EQ(rawValue("SELECT maxk FROM admeas WHERE id_m=?", {b}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT measno FROM admeas WHERE id_m=?", {a}).toInt(), 1);
    EXPECT_EQ(rawValue("SELECT measno FROM admeas WHERE id_m=?", {b}).toInt(), 7);
    // Only the named patient was touched.
    EXPECT_EQ(rawValue("SELECT sw_version FROM admeas WHERE id_m=?", {other}).toString(), "old");

    // --all-patients covers all four stored measurements, including the second patient's.
    const RecomputeRun all = run_admin(folder.path(), {"recompute", "--all-patients"});
    EXPECT_EQ(all.lines.size(), 4);
    EXPECT_EQ(line(all, other)["outcome"].toString(), "recomputed");
    EXPECT_EQ(rawValue("SELECT sw_version FROM admeas WHERE id_m=?", {other}).toString(), v);

    // recompute without --patient or --all-patients must exit 2.
    EXPECT_EQ(run_admin(folder.path(), {"recompute"}).exitCode, 2);
}

}  // namespace
}  // namespace tv::test
