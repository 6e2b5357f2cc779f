// The FHIR bundle of a measurement stored as a live measurement stores it, loaded as the
// export loads it: the stored values and their UCUM units, in the structure FHIR R4 JSON asks for.
#include "analysis/parametertable.h"
#include "analysis/roundtostep.h"
#include "core/datafolder.h"
#include "db/patientstore.h"
#include "report/excelexportjob.h"
#include "report/fhirbundle.h"
#include "reporttesting.h"
#include "support/dbtest.h"
#include "support/storedmeasurement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// A fixed day is passed as today when storing and loading, so the results do not depend on the day
// the test runs.
const QDate kToday(2026, 12, 13);

QString str(const QJsonValue& v)
{
    // Returns an empty string for a value that is not a string, so an absent field compares
    // unequal to any expected text.
    return v.toString();
}

// The codings of a CodeableConcept as "system|code".
QString coded(const QJsonObject& codeable)
{
    const QJsonArray codings = codeable.value(QLatin1String("coding")).toArray();
    // Only a concept with exactly one coding yields "system|code". Zero or several codings give "N
    // codings", which no expected code matches.
    return codings.size() == 1 ? str(codings[0][QLatin1String("system")]) + '|' + str(codings[0][QLatin1String("code")])
                               : QStringLiteral("%1 codings").arg(codings.size());
}

class FhirBundle : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::report_application();
        ReadyDbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so this check keeps
        // the rest from running without a database.
        if (HasFatalFailure())
            return;
        install_factory_files(folder.path());
        TPatient p;
        p.namp = QStringLiteral("Smirnova Olga");
        p.b_date = QDate(1968, 9, 14);
        // The recorded sex letter, which the bundle must report as female.
        p.sex = QStringLiteral("Ж");
        p.weight = 68;
        p.height = 165;
        p.ncart = QStringLiteral("A-1042");
        ASSERT_TRUE(insert_patient(*db, p));
        WorkstationSession session;
        // insert_patient sets p.id, and this line uses it to load the patient into the session.
        ASSERT_TRUE(load_patient_by_id(session.patient, p.id, *db, session.patientValues, kToday));
        // Stores the recorded signal file the way a live measurement is stored, with the time
        // 09:05 that effectiveDateTime must carry.
        const StoreResult r = test::store_recorded_measurement(*db, options, session, "devsim-classic-normal.sga",
                                                               QDate(2026, 2, 1), "09:05", kToday);
        ASSERT_TRUE(r.stored) << r.messages.join(';').toStdString();
        QString missing;
        // Loads through the same function the Excel export uses, so the bundle sees what an export
        // would see.
        ASSERT_TRUE(load_excel_patients(*db, options, {p.id}, loaded, &missing)) << missing.toStdString();
        ASSERT_EQ(loaded.size(), 1);
        // There must be exactly one patient and one measurement, because the tests index both as
        // [0].
        ASSERT_EQ(loaded[0].measurements.size(), 1);
    }

    // The bundle as a receiver reads it: written to a file and parsed back.
    QJsonObject written(const ExcelPatient& patient)
    {
        const QString path = folder.filePath(QStringLiteral("bundle.json"));
        QString error;
        // A failed write or a parse error is reported, but the test goes on with whatever object
        // came back, which is empty if the parse failed.
        EXPECT_TRUE(write_fhir_bundle(patient, path, &error)) << error.toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
        EXPECT_EQ(parse.error, QJsonParseError::NoError) << parse.errorString().toStdString();
        return doc.object();
    }

    // The observations of a bundle by their code ("system|code").
    static QMap<QString, QJsonObject> observations(const QJsonObject& bundle)
    {
        QMap<QString, QJsonObject> found;
        // Walks every entry and skips those that are not observations, such as the patient.
        for (const QJsonValue& e : bundle[QLatin1String("entry")].toArray()) {
            const QJsonObject r = e[QLatin1String("resource")].toObject();
            if (str(r[QLatin1String("resourceType")]) == QLatin1String("Observation"))
                found.insert(coded(r[QLatin1String("code")].toObject()), r);
        }
        return found;
    }

    QList<ExcelPatient> loaded;
};

} // namespace

TEST_F(FhirBundle, FollowsTheStructureOfFhirJson)
{
    const QJsonObject bundle = written(loaded[0]);
    EXPECT_EQ(str(bundle[QLatin1String("resourceType")]), QLatin1String("Bundle"));
    EXPECT_EQ(str(bundle[QLatin1String("type")]), QLatin1String("collection"));
    const QJsonArray entries = bundle[QLatin1String("entry")].toArray();
    ASSERT_EQ(entries.size(), 4); // the patient, the panel, the mean pressure, the heart rate

    // Lower-case hexadecimal in 8-4-4-4-12 groups after "urn:uuid:".
    const QRegularExpression uuid(QStringLiteral("^urn:uuid:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"));
    // FHIR's dateTime: a time of day always with its zone.
    const QRegularExpression dateTime(
        QStringLiteral("^2026-02-01T09:05:00(Z|[+-]((0[0-9]|1[0-3]):[0-5][0-9]|14:00))$"));
    // Collects the URLs so the end of the test can check that no two entries share a fullUrl.
    QSet<QString> urls;
    QString patientUrl;
    for (const QJsonValue& e : entries) {
        const QJsonObject entry = e.toObject();
        const QString url = str(entry[QLatin1String("fullUrl")]);
        EXPECT_TRUE(uuid.match(url).hasMatch()) << url.toStdString();
        urls.insert(url);
        const QJsonObject r = entry[QLatin1String("resource")].toObject();
        const QString type = str(r[QLatin1String("resourceType")]);
        if (type == QLatin1String("Patient")) {
            patientUrl = url;
            EXPECT_EQ(str(r[QLatin1String("gender")]), QLatin1String("female"));
            EXPECT_EQ(str(r[QLatin1String("birthDate")]), QLatin1String("1968-09-14"));
            EXPECT_EQ(str(r[QLatin1String("name")][0][QLatin1String("text")]), QLatin1String("Smirnova Olga"));
            EXPECT_EQ(str(r[QLatin1String("identifier")][0][QLatin1String("value")]), loaded[0].patient.id);
            // The patient has no status, category or quantities, so it skips the observation
            // checks below.
            continue;
        }
        // Every resource other than the patient must be an observation; otherwise the test stops
        // here.
        ASSERT_EQ(type, QLatin1String("Observation"));
        EXPECT_EQ(str(r[QLatin1String("status")]), QLatin1String("final"));
        EXPECT_EQ(coded(r[QLatin1String("category")][0].toObject()),
                  QLatin1String("http://terminology.hl7.org/CodeSystem/observation-category|vital-signs"));
        const QString effective = str(r[QLatin1String("effectiveDateTime")]);
        EXPECT_TRUE(dateTime.match(effective).hasMatch()) << effective.toStdString();
        // Each observation carries the stored measurement's id_m as its identifier.
        EXPECT_EQ(str(r[QLatin1String("identifier")][0][QLatin1String("value")]), loaded[0].measurements[0].id_m);
        // A quantity names its UCUM unit by system and code; the panel carries its values in
        // components, each with a code of its own.
        QJsonArray quantities;
        if (r.contains(QLatin1String("valueQuantity")))
            quantities.append(r[QLatin1String("valueQuantity")]);
        for (const QJsonValue& c : r[QLatin1String("component")].toArray()) {
            // A code ending in '|' would be a coding with a system but an empty code.
            EXPECT_FALSE(coded(c[QLatin1String("code")].toObject()).endsWith(QLatin1Char('|')));
            quantities.append(c[QLatin1String("valueQuantity")]);
        }
        EXPECT_FALSE(quantities.isEmpty());
        for (const QJsonValue& q : quantities) {
            EXPECT_TRUE(q[QLatin1String("value")].isDouble());
            // Zero stands for a value that was not measured, so no quantity may carry it.
            EXPECT_NE(q[QLatin1String("value")].toDouble(), 0);
            EXPECT_EQ(str(q[QLatin1String("system")]), QLatin1String("http://unitsofmeasure.org"));
            EXPECT_FALSE(str(q[QLatin1String("code")]).isEmpty());
            EXPECT_FALSE(str(q[QLatin1String("unit")]).isEmpty());
        }
    }
    EXPECT_EQ(urls.size(), entries.size());
    ASSERT_FALSE(patientUrl.isEmpty());
    // Every observation must refer to the patient by the patient entry's fullUrl.
    for (const QJsonObject& o : observations(bundle))
        EXPECT_EQ(str(o[QLatin1String("subject")][QLatin1String("reference")]), patientUrl);
}

TEST_F(FhirBundle, CarriesTheStoredValuesWithTheirUnits)
{
    const TParm& m = loaded[0].measurements[0];
    // Checks that the recording produced these values, so the rounded comparisons here and the
    // leaving-out of zeros later actually test something.
    ASSERT_GT(m.maxk, 0);
    ASSERT_GT(m.mo, 0);
    const QMap<QString, QJsonObject> obs = observations(written(loaded[0]));
    ASSERT_TRUE(obs.contains(QStringLiteral("http://loinc.org|85354-9")));

    // The panel's components by code, with the stored values rounded to their display steps.
    QMap<QString, QJsonObject> components;
    for (const QJsonValue& c : obs[QStringLiteral("http://loinc.org|85354-9")][QLatin1String("component")].toArray())
        components.insert(coded(c[QLatin1String("code")].toObject()), c[QLatin1String("valueQuantity")].toObject());
    // The program's own code system for parameters without a LOINC code, joined to each code as
    // "system|code".
    const QString own = QString::fromLatin1(kFhirParameterSystem) + '|';
    const struct {
        QString code;
        double stored;
        int parameter;
        const char* ucum;
    } cases[] = {
        {QStringLiteral("http://loinc.org|8480-6"), static_cast<double>(m.maxk), kSBP, "mm[Hg]"},
        {QStringLiteral("http://loinc.org|8462-4"), static_cast<double>(m.mink), kDBP, "mm[Hg]"},
        {own + QStringLiteral("CO"), m.mo, kCO, "L/min"},
        {own + QStringLiteral("SVC"), m.ccc, kSVC, "mL/mm[Hg]"},
        {own + QStringLiteral("BPa"), static_cast<double>(m.v_izgn), kBPa, "mm[Hg]/s"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(components.contains(c.code)) << c.code.toStdString();
        const QJsonObject q = components[c.code];
        // The panel's values are rounded with RoundToStep to each parameter's display step before
        // they are exported.
        EXPECT_DOUBLE_EQ(q[QLatin1String("value")].toDouble(), RoundToStep(c.parameter, c.stored)) << c.code.toStdString();
        EXPECT_EQ(str(q[QLatin1String("code")]), QLatin1String(c.ucum)) << c.code.toStdString();
    }
    // Mean pressure and heart rate stand as observations of their own.
    const QJsonObject map = obs[QStringLiteral("http://loinc.org|8478-0")][QLatin1String("valueQuantity")].toObject();
    // Mean pressure and heart rate are compared with the stored values as they are, without
    // RoundToStep.
    EXPECT_EQ(map[QLatin1String("value")].toDouble(), m.p_m);
    EXPECT_EQ(str(map[QLatin1String("code")]), QLatin1String("mm[Hg]"));
    const QJsonObject hr = obs[QStringLiteral("http://loinc.org|8867-4")][QLatin1String("valueQuantity")].toObject();
    EXPECT_EQ(hr[QLatin1String("value")].toDouble(), m.m_p);
    EXPECT_EQ(str(hr[QLatin1String("code")]), QLatin1String("/min"));
}

TEST_F(FhirBundle, ValuesNotMeasuredAreLeftOut)
{
    // Works on a copy, so zeroing values here leaves the fixture's loaded data as stored.
    ExcelPatient patient = loaded[0];
    TParm& m = patient.measurements[0];
    m.m_p = 0; // heart rate
    m.mo = 0;  // cardiac output
    m.maxk = 0;
    m.mink = 0;
    const QMap<QString, QJsonObject> obs = observations(written(patient));
    // A zero heart rate drops its whole observation, while mean pressure, which is left unchanged,
    // stays.
    EXPECT_FALSE(obs.contains(QStringLiteral("http://loinc.org|8867-4")));
    EXPECT_TRUE(obs.contains(QStringLiteral("http://loinc.org|8478-0")));
    QStringList codes;
    for (const QJsonValue& c : obs[QStringLiteral("http://loinc.org|85354-9")][QLatin1String("component")].toArray())
        codes << coded(c[QLatin1String("code")].toObject());
    EXPECT_FALSE(codes.contains(QStringLiteral("http://loinc.org|8480-6")));
    EXPECT_FALSE(codes.contains(QStringLiteral("http://loinc.org|8462-4")));
    EXPECT_FALSE(codes.contains(QString::fromLatin1(kFhirParameterSystem) + QStringLiteral("|CO")));
    // SVC was not zeroed and remains, so only the zeroed components are dropped.
    EXPECT_TRUE(codes.contains(QString::fromLatin1(kFhirParameterSystem) + QStringLiteral("|SVC")));
    // A time the record does not hold leaves the date alone.
    m.time.clear();
    const QJsonObject map = observations(written(patient))[QStringLiteral("http://loinc.org|8478-0")];
    // Without a time, the effective value is the plain date with no time or zone.
    EXPECT_EQ(str(map[QLatin1String("effectiveDateTime")]), QLatin1String("2026-02-01"));
}

TEST_F(FhirBundle, UnwritableFileIsReported)
{
    QString error;
    // The folders do not exist, so the write must fail and leave a message in error.
    EXPECT_FALSE(write_fhir_bundle(loaded[0], folder.filePath(QStringLiteral("no/such/folder/b.json")), &error));
    EXPECT_FALSE(error.isEmpty());
}
