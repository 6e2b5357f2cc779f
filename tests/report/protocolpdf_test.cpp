// The protocols of measurements stored as a live measurement stores them, read back and
// analysed as the review window shows them, written to PDF and read with pdftotext.
#include "core/datafolder.h"
#include "core/signalcodec.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "report/protocoljob.h"
#include "report/protocolreport.h"
#include "reporttesting.h"
#include "screens/baseselectionlogic.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/storedmeasurement.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// A fixed "today" is passed to patient loading, protocol settings and storage, so ages and stored
// records do not depend on the day the tests run.
const QDate kToday(2026, 12, 13);

// Fixture with a database, factory files and one inserted patient loaded into the session. Its
// protocol settings have estimations on and two requisites that the single-protocol test looks for
// in the PDF text.
class ProtocolPdf : public test::DbTest {
protected:
    void SetUp() override
    {
        // report_application reuses an existing application only if it is a QGuiApplication. It
        // must therefore run before DbTest::SetUp can create a core application.
        test::report_application();
        DbTest::SetUp();
        createDatabase();
        install_factory_files(folder.path());
        TPatient p;
        p.namp = QStringLiteral("Smirnova Olga");
        p.b_date = QDate(1968, 9, 14);
        p.sex = QStringLiteral("Ж");
        p.weight = 68;
        p.height = 165;
        p.ncart = QStringLiteral("A-1042");
        ASSERT_TRUE(insert_patient(*db, p));
        ASSERT_TRUE(load_patient_by_id(session.patient, p.id, *db, session.patientValues, kToday));
        settings = protocol_settings(options, kToday);
        settings.options.est_on = 1;
        settings.reqs.nm = QStringLiteral("City Hospital No. 3");
        settings.reqs.docnm = QStringLiteral("Hemodynamic examination protocol");
    }

    // Stores the named recorded file at the given date and time, fails the test with the store's
    // messages if nothing was stored, and returns the new id_m.
    QString store(const char* file, const QDate& date, const char* time)
    {
        const StoreResult r = test::store_recorded_measurement(*db, options, session, file, date, time, kToday);
        EXPECT_TRUE(r.stored) << r.messages.join(';').toStdString();
        return r.id_m;
    }

    // Writes the job's report to a PDF in the temporary folder. It checks that the file exceeds
    // 1000 bytes and that pdfinfo counts the same pages write_pdf reported, keeps PNG copies, and
    // returns the path.
    QString pdf(const ProtocolJob& job, const QString& name)
    {
        const QString path = folder.filePath(name + QStringLiteral(".pdf"));
        QString error;
        int pages = 0;
        EXPECT_TRUE(report::write_pdf(job.report(), path, &error, &pages)) << error.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 1000);
        EXPECT_EQ(test::pdf_pages(path), pages);
        test::keep_pages_as_png(path, name);
        return path;
    }

    WorkstationSession session;
    ProtocolSettings settings;
};

} // namespace

// Of two stored measurements, the review shows the later one (current() is 2). The protocol takes
// its date and builds its pressure as maxk/mink, fits on one page, and its PDF text carries the
// requisites, patient, sections, date and time.
TEST_F(ProtocolPdf, SingleProtocolOfTheShownMeasurement)
{
    store("devsim-classic-normal.sga", QDate(2026, 2, 1), "09:00");
    store("devsim-hypertensive.sga", QDate(2026, 3, 1), "10:15");
    ReviewLogic review(*db, options, session, kToday);
    ASSERT_TRUE(review.openPatient());
    ASSERT_EQ(review.count(), 2);

    ProtocolJob job;
    ASSERT_TRUE(review_protocol(review, session, settings, job));
    const TParm& shown = review.record();
    EXPECT_EQ(job.content.date, QStringLiteral("01.03.2026"));
    EXPECT_EQ(job.content.bp, QString::number(shown.maxk) + QLatin1Char('/') + QString::number(shown.mink));
    const QString path = pdf(job, QStringLiteral("single"));
    EXPECT_EQ(test::pdf_pages(path), 1);
    const QString text = test::pdf_text(path);
    for (const char* expected : {"City Hospital No. 3", "Hemodynamic examination protocol", "Smirnova Olga",
                                 "A-1042", "Examination results", "Arterial Blood Pressure", "Cardiac Activity",
                                 "Vascular parameters", "Medical Conclusion", "Measured by TAVRIN",
                                 "Normatives apply with conditions: While in rest", "01.03.2026", "10:15"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    // Only a 20-character prefix of the first conclusion line must appear in the text.
    EXPECT_TRUE(text.contains(job.content.conclusion.first().left(20))) << text.toStdString();
    // The shown measurement stays shown.
    EXPECT_EQ(review.current(), 2);
}

// Of three stored measurements, the first and third are selected. That gives an averaged protocol
// whose period runs from the first to the third, with a total of 2.
TEST_F(ProtocolPdf, SelectionOfTwoOrMorePrintsTheAveragedProtocol)
{
    const QString a = store("devsim-classic-normal.sga", QDate(2026, 2, 1), "09:00");
    store("synthetic-adult.sga", QDate(2026, 2, 2), "09:00");
    const QString c = store("devsim-hypertensive.sga", QDate(2026, 2, 3), "09:00");
    ReviewLogic review(*db, options, session, kToday);
    ASSERT_TRUE(review.openPatient());
    session.selections.measurements.add(a);
    session.selections.measurements.add(c);

    ProtocolJob job;
    ASSERT_TRUE(review_protocol(review, session, settings, job));
    EXPECT_EQ(job.content.kind, ProtocolKind::Averaged);
    // Indexes 0 and 2 are taken as the selected measurements, so the session list is expected in
    // storage order.
    const TParm& first = session.measurements.at(0);
    const TParm& third = session.measurements.at(2);
    EXPECT_TRUE(job.content.period.startsWith(QLatin1String("From 01.02.2026 09:00 till 03.02.2026 09:00")))
        << job.content.period.toStdString();
    EXPECT_TRUE(job.content.period.endsWith(QLatin1String(" total: 2")));
    const QString text = test::pdf_text(pdf(job, QStringLiteral("averaged")));
    const ProtocolRow& sbp = job.content.sections.first().rows.first();
    EXPECT_EQ(sbp.parameter, kSBP);
    // The mean of the two stored pressures (a half rounds to even).
    const double mean = (first.maxk + third.maxk) / 2.0;
    // std::nearbyint uses the default rounding mode, which rounds a .5 mean to the even integer.
    EXPECT_EQ(sbp.actual, QString::number(std::nearbyint(mean)));
    EXPECT_TRUE(text.contains(QLatin1String("total: 2")));
    // The averaged form has no per-measurement date caption.
    EXPECT_FALSE(text.contains(QLatin1String("Msmnt date")));
}

// With the first of three weekly measurements as the base, the other two are compared. The SBP
// change is (v - b) / b * 100 to one decimal, so a base of 120 and a value of 135 give "12.5".
TEST_F(ProtocolPdf, DynamicProtocolComparesWithTheBase)
{
    store("devsim-classic-normal.sga", QDate(2026, 2, 1), "09:00");
    store("synthetic-adult.sga", QDate(2026, 2, 8), "09:00");
    const QString third = store("devsim-hypertensive.sga", QDate(2026, 2, 15), "09:00");
    // Sets the third measurement's conditions in the table before the review loads the
    // measurements, so the loaded record carries them.
    raw(QStringLiteral("UPDATE admeas SET cond='after exercise' WHERE id_m=?"), {third});
    ReviewLogic review(*db, options, session, kToday);
    ASSERT_TRUE(review.openPatient());
    const BaseSelectionLogic base(session.measurements, {});
    const BaseSelectionLogic::Outcome chosen = base.choose({0});
    ASSERT_TRUE(chosen.accepted);
    ASSERT_EQ(chosen.compared.size(), 2);
    const ProtocolJob job = dynamic_protocol(chosen, session.patient, settings);
    ASSERT_EQ(job.content.dynamicColumns.size(), 2);
    const double b = session.measurements.at(0).maxk;
    const double v = session.measurements.at(2).maxk;
    const QString change = QString::number((v - b) / b * 100, 'f', 1);
    EXPECT_TRUE(job.content.dynamicColumns[1].change[kSBP].contains(change));
    const QString text = test::pdf_text(pdf(job, QStringLiteral("dynamic")));
    EXPECT_TRUE(text.contains(QLatin1String("08.02.2026")));
    EXPECT_TRUE(text.contains(QLatin1String("15.02.2026")));
    EXPECT_TRUE(text.contains(change + QStringLiteral(" %")));
    // Every compared measurement has its numbered conditions line, an empty one included.
    EXPECT_EQ(job.content.conditionsLines, (QStringList{QStringLiteral(" 1 - "), QStringLiteral(" 2 - after exercise")}));
    EXPECT_TRUE(text.contains(QLatin1String("2 - after exercise")));
}
