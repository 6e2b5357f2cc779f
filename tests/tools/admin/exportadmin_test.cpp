// tavrin-admin export: patients and their measurements into an Excel workbook, read back.
#include "admintool.h"
#include "core/optiondata.h"
#include "db/tbmarks.h"
#include "support/dbtest.h"
#include "support/xlsxbook.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tv::test {
namespace {

// Fixture with settings saved so the tool does not create the database. It holds P1 with two
// measurements and P2 with none.
class ExportCommand : public ReadyDbTest {
protected:
    void SetUp() override
    {
        ReadyDbTest::SetUp();
        // Stops before touching the database when the base setup has already failed.
        if (HasFatalFailure())
            return;
        options.createdb = 0;
        ASSERT_TRUE(save_settings(options));
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, num_m, b_date, sex) VALUES "
                           "('P1', 'Ann Berg', 2, '1950-01-01', 'W'), ('P2', 'Бор Иван', 0, '1990-01-01', 'M')"));
        // m1 stores mo 5.46, and m2 stores mo 0. Both are checked in column K of the export.
        raw(QStringLiteral("INSERT INTO admeas (id_m, id, d_m, time, maxk, mink, mo) VALUES "
                           "('m1','P1','2024-05-01','09:00',150,92,5.46), ('m2','P1','2024-05-02','19:15',130,84,0)"));
    }
    QString out() const { return folder.filePath(QStringLiteral("out.xlsx")); }
};

TEST_F(ExportCommand, WritesTheNamedPatientsWithTheirMeasurements)
{
    // Both named patients are exported in English. The summary line counts 2 measurements, all of
    // them P1's.
    const AdminRun r = admin(folder.path(), {QStringLiteral("export"), QStringLiteral("--patients"), QStringLiteral("P1"),
                                             QStringLiteral("P2"), QStringLiteral("--out"), out(),
                                             QStringLiteral("--language"), QStringLiteral("en")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("2 patients, 2 measurements"))) << r.out.toStdString();
    const XlsxBook book(out());
    // The workbook has a Patients sheet followed by one sheet per patient, named after the
    // patient, in the order shown.
    EXPECT_EQ(book.sheets(), (QStringList{QStringLiteral("Patients"), QStringLiteral("Ann Berg"),
                                          QStringLiteral("Бор Иван")}));
    const QString ann = QStringLiteral("Ann Berg");
    // The list order: oldest first.
    EXPECT_EQ(book.cell(ann, QStringLiteral("A2")).value.toDouble(),
              QDate(1899, 12, 30).daysTo(QDate(2024, 5, 1)));
    EXPECT_EQ(book.cell(ann, QStringLiteral("A2")).format, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(book.cell(ann, QStringLiteral("C2")).value.toDouble(), 150);
    EXPECT_EQ(book.cell(ann, QStringLiteral("C3")).value.toDouble(), 130);
    // The stored 5.46 must come out as 5.5.
    EXPECT_NEAR(book.cell(ann, QStringLiteral("K2")).value.toDouble(), 5.5, 1e-9);
    // m2's mo of 0 leaves K3 with no cell at all.
    EXPECT_FALSE(book.cell(ann, QStringLiteral("K3")).present);
}

TEST_F(ExportCommand, SelectionAndMistakes)
{
    // The marked patients of the main window ("pb").
    TBmarks marks;
    // The selection file holds only P2.
    marks.add(QStringLiteral("P2"));
    ASSERT_TRUE(save_selection(marks, options.programFolder, kPatientSelectionFile));
    AdminRun r = admin(folder.path(), {QStringLiteral("export"), QStringLiteral("--selection"), QStringLiteral("--out"),
                                       out()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Exporting that selection gives the Patients sheet plus one patient sheet: two sheets.
    EXPECT_EQ(XlsxBook(out()).sheets().size(), 2);

    // None of the failing runs below may create this file.
    const QString never = folder.filePath(QStringLiteral("x.xlsx"));
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--patients"), QStringLiteral("nobody"), QStringLiteral("--out"), never},
         "no patient \"nobody\""},
        {{QStringLiteral("--patients"), QStringLiteral("P1")}, "--out"},
        {{QStringLiteral("--out"), never}, "--patients"},
    };
    for (const auto& c : cases) {
        r = admin(folder.path(), QStringList{QStringLiteral("export")} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(never));
}

TEST_F(ExportCommand, FhirBundleOfOnePatient)
{
    const QString json = folder.filePath(QStringLiteral("p1.json"));
    // A FHIR export names a single patient with --patient instead of a --patients list.
    AdminRun r = admin(folder.path(), {QStringLiteral("export"), QStringLiteral("--fhir"), QStringLiteral("--patient"),
                                       QStringLiteral("P1"), QStringLiteral("--out"), json});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("1 patient, 2 measurements"))) << r.out.toStdString();
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray entries = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("entry")).toArray();
    // The patient and the two pressure panels (no mean pressure or heart rate was stored).
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0][QLatin1String("resource")][QLatin1String("resourceType")].toString(), QLatin1String("Patient"));
    // The first component of the first measurement's resource holds the systolic 150, with unit
    // code mm[Hg].
    const QJsonObject systolic =
        entries[1][QLatin1String("resource")][QLatin1String("component")][0][QLatin1String("valueQuantity")].toObject();
    EXPECT_EQ(systolic[QLatin1String("value")].toDouble(), 150);
    EXPECT_EQ(systolic[QLatin1String("code")].toString(), QLatin1String("mm[Hg]"));

    // --fhir without --patient must exit 2 and name the missing option.
    r = admin(folder.path(), {QStringLiteral("export"), QStringLiteral("--fhir"), QStringLiteral("--out"), json});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("--patient ID"))) << r.err.toStdString();
}

}
}
