// The review window ("Results") offscreen on a private database: a patient with three
// measurements stored as a live measurement stores them, opened from the main window,
// moved through with its buttons and keys, corrected, recomputed and deleted through its widgets.
#include "core/version.h"
#include "core/textfile.h"
#include "db/patientstore.h"
#include "db/tbmarks.h"
#include "report/oscillogrampicture.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "support/storedmeasurement.h"
#include "ui/correctionpanels.h"
#include "ui/mainwindow.h"
#include "ui/oscillogramview.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/playbackpanel.h"
#include "ui/questionwindow.h"
#include "ui/reviewwindow.h"
#include "uitestapp.h"

#include <QLineEdit>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QRadioButton>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tv;

namespace {

class ReviewWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
        TPatient p;
        p.namp = QStringLiteral("Review Patient");
        p.b_date = QDate(1970, 5, 1);
        p.sex = QStringLiteral("M");
        p.weight = 80;
        p.height = 178;
        ASSERT_TRUE(insert_patient(*db, p));
        patientId = p.id;
        ASSERT_TRUE(load_patient_by_id(session.patient, patientId, *db, session.patientValues));
    }
    void TearDown() override
    {
        main.reset();
        DbTest::TearDown();
    }

    QString store(const char* file, const QDate& date, const char* time)
    {
        const StoreResult r =
            test::store_recorded_measurement(*db, options, session, file, date, time, QDate::currentDate());
        EXPECT_TRUE(r.stored) << file << ": " << r.messages.join(';').toStdString();
        return r.id_m;
    }
    void storeThree()
    {
        ids << store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00")
            << store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00")
            << store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    }

    // The main window on the test database, with the patient under the cursor.
    MainWindow& openMain()
    {
        main = std::make_unique<MainWindow>(session);
        main->attach(*db, options, nullptr, QStringLiteral("A0001"));
        main->resize(1000, 680);
        main->show();
        main->model()->waitForKeys();
        main->grid()->setCurrentRow(main->model()->rowOfId(patientId));
        return *main;
    }

    // Answers the next question window with Yes or No (a message with its one button) and
    // returns its text.
    void answerNext(bool yes, QString* text = nullptr)
    {
        QTimer::singleShot(0, [yes, text] {
            if (auto* q = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget())) {
                if (text)
                    *text = q->text();
                QPushButton* b = yes || q->noButton()->isHidden() ? q->yesButton() : q->noButton();
                (b->isHidden() ? q->noButton() : b)->click();
            }
        });
    }
    // A click on the oscillogram at a sample position.
    static void clickChartAt(ReviewWindow& review, int sample)
    {
        OscillogramView* chart = review.chart();
        const QPoint at(static_cast<int>(std::lround(chart->xOf(sample))), chart->height() / 2);
        QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    }

    QString patientId;
    QStringList ids;
    WorkstationSession session;
    std::unique_ptr<MainWindow> main;
};

}  // namespace

TEST_F(ReviewWindowTest, EnterOnThePatientOpensTheLastMeasurementAndTheButtonsAndKeysMove)
{
    storeThree();
    MainWindow& w = openMain();
    QTest::keyClick(w.grid(), Qt::Key_Return);
    ReviewWindow* review = w.reviewWindow();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->windowTitle().toStdString(), "Results");
    EXPECT_FALSE(w.button(QStringLiteral("results"))->isEnabled());
    // A second press while the review is open does nothing.
    EXPECT_EQ(w.openResults(), nullptr);

    // The last measurement, on the analysis page, with its result, version and oscillogram.
    EXPECT_FALSE(review->onListPage());
    EXPECT_EQ(review->positionText().toStdString(), "3 of 3");
    EXPECT_EQ(review->logic().record().id_m.toStdString(), ids[2].toStdString());
    EXPECT_TRUE(review->pressureText().contains(QString::number(review->logic().record().maxk)));
    EXPECT_TRUE(review->versionText().contains(QString::fromLatin1(version()))) << review->versionText().toStdString();
    const OscillogramPicture& pic = review->chart()->picture();
    ASSERT_FALSE(pic.empty());
    EXPECT_EQ(pic.markers[3], review->logic().record().p_syk);
    EXPECT_EQ(pic.pressureAt(pic.markers[3]), review->logic().record().p_sy);
    EXPECT_FALSE(review->button(QStringLiteral("next"))->isEnabled());
    // "Protocol" previews the shown measurement's protocol (tests/ui/ui_protocol_test.cpp).
    EXPECT_TRUE(review->button(QStringLiteral("protocol"))->isEnabled());
    // The results table holds every parameter; the systolic row agrees with the big figure.
    EXPECT_EQ(review->resultTable()->item(0, 1)->text(), QString::number(review->logic().record().maxk));

    // "Play" sweeps the recorded oscillation across the strip one sample per tick (ticked
    // here rather than waited for); it wraps at the strip's edge and moving on stops it.
    review->button(QStringLiteral("play"))->click();
    PlaybackPanel* playback = review->playback();
    ASSERT_TRUE(playback->playing());
    EXPECT_TRUE(playback->isVisible());
    EXPECT_EQ(review->button(QStringLiteral("play"))->text().toStdString(), "Stop");
    ASSERT_EQ(playback->sweep().length(), review->logic().record().osc_series.Count);
    for (int i = 0; i < PlaybackSweep::kStripWidth + 50; ++i)
        playback->tick();
    EXPECT_EQ(playback->sweep().column(), 50);
    EXPECT_GT(playback->progress()->value(), 0);
    EXPECT_EQ(playback->progress()->value(), playback->sweep().progressPercent());
    const std::vector<double>& strip = playback->sweep().strip();
    EXPECT_TRUE(std::all_of(strip.begin(), strip.end(), [](double v) { return v >= 0.0 && v <= 1.0; }));
    EXPECT_LT(*std::min_element(strip.begin(), strip.end()), *std::max_element(strip.begin(), strip.end()));

    // Keys reach the window's shortcuts only while it is the active window.
    review->windowHandle()->requestActivate();
    ASSERT_TRUE(test::wait_until([&] { return QApplication::activeWindow() == review; }));
    review->chart()->setFocus();
    QTest::keyClick(review->chart(), Qt::Key_Left);
    EXPECT_EQ(review->positionText().toStdString(), "2 of 3");
    EXPECT_FALSE(playback->playing());
    EXPECT_FALSE(playback->isVisible());
    EXPECT_EQ(review->button(QStringLiteral("play"))->text().toStdString(), "Play");
    EXPECT_EQ(review->logic().record().id_m.toStdString(), ids[1].toStdString());
    review->button(QStringLiteral("first"))->click();
    EXPECT_EQ(review->positionText().toStdString(), "1 of 3");
    EXPECT_FALSE(review->button(QStringLiteral("prior"))->isEnabled());
    QTest::keyClick(review->chart(), Qt::Key_Left);  // nothing before the first
    EXPECT_EQ(review->positionText().toStdString(), "1 of 3");
    QTest::keyClick(review->chart(), Qt::Key_Right);
    EXPECT_EQ(review->logic().record().id_m.toStdString(), ids[1].toStdString());
    review->button(QStringLiteral("last"))->click();
    EXPECT_EQ(review->logic().record().id_m.toStdString(), ids[2].toStdString());

    // The table page lists all three in date order; a double click shows that row.
    review->pages()->setCurrentIndex(0);
    QTableWidget* list = review->measurementTable();
    QApplication::processEvents();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 1)->text().toStdString(), "01.01.2026");
    EXPECT_EQ(list->item(2, 2)->text().toStdString(), "08:00");
    const QRect cell = list->visualItemRect(list->item(0, 3));
    // A double click is a click followed by the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(review->onListPage());
    EXPECT_EQ(review->positionText().toStdString(), "1 of 3");
    EXPECT_EQ(review->logic().record().id_m.toStdString(), ids[0].toStdString());

    // "Back" closes it and gives the main window its "Results" again.
    review->button(QStringLiteral("back"))->click();
    ASSERT_TRUE(test::wait_until([&] { return w.reviewWindow() == nullptr; }));
    EXPECT_TRUE(w.button(QStringLiteral("results"))->isEnabled());
}

TEST_F(ReviewWindowTest, CorrectedPointsShowRedAndRecomputeAllKeepsThemWhileDeleteAsksFirst)
{
    storeThree();
    // The second measurement's diastolic point was moved by hand, 40 samples on.
    const int automatic = rawValue(QStringLiteral("SELECT p_dk FROM admeas WHERE id_m=?"), {ids[1]}).toInt();
    raw(QStringLiteral("UPDATE admeas SET p_dk=?, prz_k=1 WHERE id_m=?"), {automatic + 40, ids[1]});
    raw(QStringLiteral("UPDATE admeas SET sw_version='0.0.1' WHERE id_m<>?"), {ids[1]});

    ReviewWindow review(*db, options, session);
    ASSERT_TRUE(review.open());
    review.show();
    review.button(QStringLiteral("prior"))->click();
    ASSERT_EQ(review.logic().record().id_m.toStdString(), ids[1].toStdString());
    // Red on the chart, red in the table with its "M".
    EXPECT_TRUE(review.chart()->picture().corrected[0]);
    EXPECT_FALSE(review.chart()->picture().corrected[3]);
    EXPECT_EQ(review.chart()->picture().markers[0], automatic + 40);
    EXPECT_EQ(review.resultTable()->item(1, 1)->foreground().color(), QColor(230, 0, 0));
    EXPECT_EQ(review.resultTable()->item(0, 1)->foreground().color(), review.palette().color(QPalette::Text));
    EXPECT_TRUE(review.pressureText().contains(QLatin1String(">M<"))) << review.pressureText().toStdString();

    // Recompute all: the two automatic rows get this version, the corrected one keeps its point.
    review.recomputeAll();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT sw_version FROM admeas WHERE id_m=?"), {ids[0]}).toString(),
              QString::fromLatin1(version()));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT p_dk FROM admeas WHERE id_m=?"), {ids[1]}).toInt(), automatic + 40);
    EXPECT_EQ(review.positionText().toStdString(), "2 of 3");
    EXPECT_TRUE(review.button(QStringLiteral("next"))->isEnabled());

    // "Confirm deleting": No keeps the row, Yes deletes it and shows its neighbour.
    QString asked;
    answerNext(false, &asked);
    review.button(QStringLiteral("delete"))->click();
    EXPECT_EQ(asked.toStdString(), "Confirm deleting");
    EXPECT_EQ(review.logic().count(), 3);
    answerNext(true);
    review.button(QStringLiteral("delete"))->click();
    EXPECT_EQ(review.logic().count(), 2);
    EXPECT_FALSE(rawValue(QStringLiteral("SELECT id_m FROM admeas WHERE id_m=?"), {ids[1]}).isValid());
    EXPECT_EQ(review.positionText().toStdString(), "2 of 2");
    EXPECT_EQ(review.logic().record().id_m.toStdString(), ids[2].toStdString());
    EXPECT_EQ(review.measurementTable()->rowCount(), 2);
    // Closing brings the patient row's count up to date.
    review.close();
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id=?"), {patientId}).toInt(), 2);
}

TEST_F(ReviewWindowTest, APatientWithoutMeasurementsOpensOnAnEmptyTable)
{
    MainWindow& w = openMain();
    w.button(QStringLiteral("results"))->click();
    ReviewWindow* review = w.reviewWindow();
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->onListPage());
    EXPECT_EQ(review->measurementTable()->rowCount(), 0);
    EXPECT_EQ(review->positionText().toStdString(), "No measurements");
    for (const char* name : {"first", "prior", "next", "last", "delete", "recompute"})
        EXPECT_FALSE(review->button(QLatin1String(name))->isEnabled()) << name;
    review->pages()->setCurrentIndex(1);
    EXPECT_TRUE(review->chart()->picture().empty());
    review->close();
}

TEST_F(ReviewWindowTest, MarkersAndPressuresAreCorrectedThroughThePanels)
{
    storeThree();
    ReviewWindow review(*db, options, session);
    ASSERT_TRUE(review.open());
    review.resize(1200, 760);
    review.show();
    QApplication::processEvents();
    const TParm before = review.logic().record();
    const int sik = before.p_sik, syk = before.p_syk;

    review.button(QStringLiteral("correct"))->click();
    ASSERT_TRUE(review.corrections()->correctionPanel()->isVisible());
    EXPECT_FALSE(review.button(QStringLiteral("useCorrection"))->isEnabled());  // no marker chosen yet
    EXPECT_EQ(review.corrections()->markerBox(4)->text(), QString::number(before.p_sy));
    review.corrections()->markerChoice(4)->click();
    EXPECT_EQ(review.chart()->picture().cursor, syk);

    // The systolic point only moves beyond the lateral one: a click before it changes nothing.
    clickChartAt(review, sik - 40);
    EXPECT_EQ(review.chart()->picture().cursor, syk);
    EXPECT_EQ(review.corrections()->markerBox(4)->text(), QString::number(before.p_sy));
    // 30 samples later: the cursor follows and the box shows the cuff pressure there.
    clickChartAt(review, syk + 30);
    const int candidate = review.logic().markerEdit().candidate;
    EXPECT_NEAR(candidate, syk + 30, 2);
    EXPECT_EQ(review.chart()->picture().cursor, candidate);
    EXPECT_EQ(review.corrections()->markerBox(4)->text(), QString::number(review.chart()->picture().pressureAt(candidate)));

    review.button(QStringLiteral("useCorrection"))->click();
    EXPECT_FALSE(review.corrections()->correctionPanel()->isVisible());
    EXPECT_EQ(review.logic().record().p_syk, candidate);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT p_syk FROM admeas WHERE id_m=?"), {ids[2]}).toInt(), candidate);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT prz_k FROM admeas WHERE id_m=?"), {ids[2]}).toInt(), 1);
    // Moved more than 10 samples: red on the chart, "M" beside the systolic figure.
    EXPECT_TRUE(review.chart()->picture().corrected[3]);
    EXPECT_EQ(review.chart()->picture().markers[3], candidate);
    EXPECT_TRUE(review.pressureText().contains(QLatin1String(">M<")));

    // Typed pressures: a rate that is not a number is refused with its message, the rest stays.
    review.button(QStringLiteral("manual"))->click();
    ASSERT_TRUE(review.corrections()->manualPanel()->isVisible());
    review.corrections()->manualBox(0)->setText(QStringLiteral("120"));
    review.corrections()->manualBox(1)->clear();
    review.corrections()->manualBox(2)->setText(QStringLiteral("fast"));
    QString told;
    answerNext(true, &told);
    review.button(QStringLiteral("useManual"))->click();
    EXPECT_EQ(told.toStdString(), "Please provide valid input");
    // The systolic point now lies where the cuff first reached the pressure that gives 120.
    EXPECT_GE(review.chart()->picture().pressureAt(review.logic().record().p_syk), 134);
    EXPECT_LT(review.chart()->picture().pressureAt(review.logic().record().p_syk - 1), 134);

    // Leaving the analysis page asks "Save changes?"; "Cancel correction" first puts the
    // automatic points back, all black.
    review.button(QStringLiteral("correct"))->click();
    review.button(QStringLiteral("cancelCorrection"))->click();
    EXPECT_EQ(review.logic().record().p_syk, review.logic().automatic().p_syk);
    EXPECT_EQ(review.chart()->picture().corrected, (std::array<bool, 4>{}));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT prz_k FROM admeas WHERE id_m=?"), {ids[2]}).toInt(), 0);
    QString asked;
    answerNext(false, &asked);
    review.pages()->setCurrentIndex(0);
    EXPECT_EQ(asked.toStdString(), "Save changes?");
    EXPECT_TRUE(review.onListPage());
}

TEST_F(ReviewWindowTest, ConditionsAveragingAndQueueWorkFromTheWindowAndTheMainSelectionSurvives)
{
    storeThree();
    // The main window's measurement selection before the review opens.
    session.selections.measurements.add(QStringLiteral("kept-from-main"));
    ASSERT_TRUE(save_selection(session.selections.measurements, options.programFolder, kMeasurementSelectionFile));
    auto review = std::make_unique<ReviewWindow>(*db, options, session);
    ASSERT_TRUE(review->open());
    review->show();

    // A condition typed and committed with Enter is written to the shown row and kept in the list file.
    auto* conditions = review->findChild<QComboBox*>(QStringLiteral("conditions"));
    ASSERT_NE(conditions, nullptr);
    conditions->setFocus();
    conditions->lineEdit()->selectAll();
    QTest::keyClicks(conditions->lineEdit(), QStringLiteral("after exercise"));
    QTest::keyClick(conditions->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT cond FROM admeas WHERE id_m=?"), {ids[2]}).toString().toStdString(),
              "after exercise");
    EXPECT_TRUE(read_text_lines(folder.filePath(QStringLiteral("system/cbcond"))).contains(QStringLiteral("after exercise")));
    EXPECT_EQ(conditions->findText(QStringLiteral("after exercise")), 0);

    // A date typed with Enter moves the measurement in the date-ordered list.
    auto* date = review->findChild<QLineEdit*>(QStringLiteral("date"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text().toStdString(), "01.03.2026");
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("05.01.2026"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(review->logic().record().id_m.toStdString(), ids[2].toStdString());
    EXPECT_EQ(review->positionText().toStdString(), "2 of 3");
    EXPECT_EQ(rawValue(QStringLiteral("SELECT d_m FROM admeas WHERE id_m=?"), {ids[2]}).toDate(), QDate(2026, 1, 5));

    // The averaging square: lime and counted when the shown measurement is in; its table row too.
    auto* square = review->findChild<QPushButton*>(QStringLiteral("averageSquare"));
    ASSERT_NE(square, nullptr);
    EXPECT_FALSE(square->styleSheet().contains(QLatin1String("#00ff00")));
    square->click();
    EXPECT_TRUE(square->styleSheet().contains(QLatin1String("#00ff00")));
    EXPECT_EQ(review->measurementTable()->item(1, 0)->background().color(), QColor(0, 255, 0));
    EXPECT_NE(review->measurementTable()->item(2, 0)->background().color(), QColor(0, 255, 0));
    review->button(QStringLiteral("clearSelection"))->click();
    EXPECT_FALSE(square->styleSheet().contains(QLatin1String("#00ff00")));
    square->click();

    // "Передать данные": the measurement's XML lands in the queue folder and the time is told.
    QString told;
    answerNext(true, &told);
    review->button(QStringLiteral("queue"))->click();
    EXPECT_TRUE(told.startsWith(QLatin1String("Put to queue at "))) << told.toStdString();
    const QStringList queued = QDir(folder.filePath(QStringLiteral("system/queue"))).entryList(QDir::Files);
    ASSERT_EQ(queued.size(), 1);
    QFile xml(folder.filePath(QStringLiteral("system/queue/")) + queued.first());
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains(ids[2].toUtf8()));

    // Closing gives the main window its own selection back.
    review->close();
    TBmarks after;
    ASSERT_TRUE(load_selection(after, options.programFolder, kMeasurementSelectionFile));
    EXPECT_TRUE(after.contains(QStringLiteral("kept-from-main")));
    EXPECT_FALSE(after.contains(ids[2]));
}
