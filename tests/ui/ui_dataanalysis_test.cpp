// The data-analysis window and the graphs and distribution windows offscreen on a private
// database: opened from the main window's "Analysis" on stored measurements, driven through
// their widgets and keys.
#include "analysis/parametertable.h"
#include "core/textfile.h"
#include "db/patientstore.h"
#include "screens/mainwindowlogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/storedmeasurement.h"
#include "ui/analysisflow.h"
#include "ui/dataanalysiswindow.h"
#include "ui/distributionwindow.h"
#include "ui/graphswindow.h"
#include "ui/mainwindow.h"
#include "ui/oscillogramview.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/questionwindow.h"
#include "uitestapp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// Each test starts with one stored patient, loaded into the session as the current patient.
// Measurements are stored per test, and the main window is opened only when a test asks for it.
class DataAnalysisWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
        TPatient p;
        p.namp = QStringLiteral("Analysis Patient");
        p.b_date = QDate(1970, 5, 1);
        p.sex = QStringLiteral("M");
        p.weight = 80;
        p.height = 178;
        // insert_patient fills p.id, which is kept for finding the patient's row and for loading
        // the patient back into the session.
        ASSERT_TRUE(insert_patient(*db, p));
        patientId = p.id;
        ASSERT_TRUE(load_patient_by_id(session.patient, patientId, *db, session.patientValues));
    }
    void TearDown() override
    {
        // The main window, attached to the database, is destroyed before the base class tears the
        // database down.
        main.reset();
        DbTest::TearDown();
    }

    QString store(const char* file, const QDate& date, const char* time)
    {
        // Stores a recorded file as a measurement of the session's patient at the given date and
        // time and returns its id; a failure lists the store's messages joined by ';'.
        const StoreResult r =
            test::store_recorded_measurement(*db, options, session, file, date, time, QDate::currentDate());
        EXPECT_TRUE(r.stored) << file << ": " << r.messages.join(';').toStdString();
        return r.id_m;
    }

    MainWindow& openMain()
    {
        // Attaches to the database as workstation "A0001" and waits for the patient keys. It then
        // puts the grid's cursor on the fixture's patient, whose measurements the analysis opens.
        main = std::make_unique<MainWindow>(session);
        main->attach(*db, options, nullptr, QStringLiteral("A0001"));
        main->resize(1000, 680);
        main->show();
        main->model()->waitForKeys();
        main->grid()->setCurrentRow(main->model()->rowOfId(patientId));
        return *main;
    }

    void answerNext(bool yes)
    {
        // The lambda runs inside the next modal question's event loop. The text goes to the static
        // asked because the lambda captures only yes.
        QTimer::singleShot(0, [yes] {
            if (auto* q = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget())) {
                asked = q->text();
                // Yes is chosen when it was asked for or when No is hidden; a hidden choice falls
                // back to No, so a message window's single button is clicked either way.
                QPushButton* b = yes || q->noButton()->isHidden() ? q->yesButton() : q->noButton();
                (b->isHidden() ? q->noButton() : b)->click();
            }
        });
    }

    // Static so the lambda can write it without a fixture pointer; it keeps the last text until
    // the next question.
    static inline QString asked;
    QString patientId;
    WorkstationSession session;
    std::unique_ptr<MainWindow> main;
};

} // namespace

TEST_F(DataAnalysisWindowTest, AnalysisClearsASingleSelectionAndTheWindowWorksThroughItsWidgets)
{
    // Three measurements in date order, so grid row 2 is the March one.
    store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    MainWindow& w = openMain();
    // One selected patient is analysed alone, and the selections are emptied.
    session.selections.patients.add(patientId);
    // A stale measurement selection, to show that opening the analysis empties it along with the
    // patient selection.
    session.selections.measurements.add(QStringLiteral("stale"));
    DataAnalysisWindow* window = open_analysis(w);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(session.selections.patients.isEmpty());
    EXPECT_TRUE(session.selections.measurements.isEmpty());
    // After the selections are cleared, the "pb" file in the program folder holds "0".
    EXPECT_EQ(read_text_lines(options.programFolder + QStringLiteral("pb")), QStringList{QStringLiteral("0")});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data Analysis"));

    QTableWidget* grid = window->grid();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("SBP"));
    EXPECT_EQ(grid->currentRow(), 2); // on the last measurement
    EXPECT_FALSE(window->oscillogram()->picture().pressure.empty());
    EXPECT_FALSE(window->button(QStringLiteral("excel"))->isEnabled());

    // Space selects the current row, painted green; the "mb" file follows.
    grid->setFocus();
    // Space toggles the current row, row 2; the "mb" file's first line then counts one selection.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->item(2, 0)->background().color(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(read_text_lines(options.programFolder + QStringLiteral("mb")).value(0), QStringLiteral("1"));
    // A right click on the first row selects it too.
    const QRect first = grid->visualItemRect(grid->item(0, 0));
    // A right click at the centre of row 0 selects it as well, giving two selections and two
    // entries of statistics.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, first.center());
    EXPECT_EQ(window->logic().selectedCount(), 2);
    EXPECT_EQ(window->logic().statistics().size(), 2);
    window->button(QStringLiteral("clearSelection"))->click();
    EXPECT_EQ(window->logic().selectedCount(), 0);
    EXPECT_EQ(grid->item(2, 0)->background().style(), Qt::NoBrush);

    // A double click on a parameter's title marks it red.
    emit grid->horizontalHeader()->sectionDoubleClicked(4);
    // Emitting the header's signal directly stands in for a double click on column 4, the DBP
    // column, which marks kDBP and paints its title.
    EXPECT_EQ(window->logic().marks(), QList<int>{kDBP});
    EXPECT_EQ(grid->horizontalHeaderItem(4)->foreground().color(), QColor(0xFF, 0x40, 0x40));

    // Ctrl+D asks, then deletes the current measurement.
    grid->setCurrentCell(1, 0);
    // The answer is queued before Ctrl+D because the confirmation blocks. Yes deletes row 1 from
    // the grid and from admeas, leaving two of the three measurements.
    answerNext(true);
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringLiteral("Confirm deleting"));
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas")).toInt(), 2);

    // Daily averaging turns the protocol buttons off; "Back" leaves it and shows the main window.
    window->averageBox()->setChecked(true);
    // Checking the daily average box sets dailyave to 1; Back restores it to 0 and shows the main
    // window again.
    EXPECT_EQ(options.dailyave, 1);
    EXPECT_FALSE(window->button(QStringLiteral("statistic"))->isEnabled());
    window->button(QStringLiteral("back"))->click();
    EXPECT_EQ(options.dailyave, 0);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(DataAnalysisWindowTest, APatientWithoutMeasurementsOpensNothing)
{
    MainWindow& w = openMain();
    // With no stored measurements nothing opens, and the main window stays shown.
    EXPECT_EQ(open_analysis(w), nullptr);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(DataAnalysisWindowTest, GraphsAndDistributionWorkOnTheFilledArray)
{
    store("devsim-classic-normal.sga", QDate(2026, 1, 1), "10:00");
    store("devsim-hypertensive.sga", QDate(2026, 2, 1), "09:00");
    store("synthetic-adult.sga", QDate(2026, 3, 1), "08:00");
    // The analysis window is opened without the main window; the graphs and distribution windows
    // below share its logic and its filled measurement array.
    DataAnalysisWindow analysis(*db, options, session);
    ASSERT_TRUE(analysis.open());
    // Marking kHR before the graphs window exists is what draws it in the first pane and checks it
    // for printing.
    analysis.logic().toggleMark(kHR);

    GraphsWindow graphs(db.get(), options, session, analysis.logic());
    graphs.show();
    // The marked column is drawn in pane 1 and checked for printing.
    EXPECT_TRUE(graphs.pane(0)->hasGraph());
    EXPECT_FALSE(graphs.pane(1)->hasGraph());
    EXPECT_EQ(graphs.printList()->item(kHR)->checkState(), Qt::Checked);
    // Checking a sixth leaves it unchecked.
    for (int p = 0; p < 5; ++p)
        graphs.printList()->item(p)->setCheckState(Qt::Checked);
    // kHR is already checked, so checking items 0 to 4 stops at five: item 4 is refused and the
    // checked list holds five.
    EXPECT_EQ(graphs.printList()->item(4)->checkState(), Qt::Unchecked);
    EXPECT_EQ(graphs.logic().checked().size(), 5);
    // choose puts CO into the second pane, which was empty.
    graphs.choose(1, kCO);
    EXPECT_TRUE(graphs.pane(1)->hasGraph());
    // A click on pane 1 over the first measurement makes it current.
    const QPoint at(static_cast<int>(graphs.pane(0)->xOf(0)), 40);
    // x is the first measurement's position in the first pane; the click makes measurement 0
    // current, and the hint names "№ 1".
    QTest::mouseClick(graphs.pane(0), Qt::LeftButton, {}, at);
    EXPECT_EQ(graphs.logic().currentMeasurement(), 0);
    EXPECT_TRUE(graphs.hint()->text().startsWith(QStringLiteral("№ 1")));

    // Nothing checked: the message instead of the report.
    for (int p = 0; p < kParameterCount; ++p)
        graphs.printList()->item(p)->setCheckState(Qt::Unchecked);
    // With no parameters checked, printGraphs shows a message instead of a report; answerNext
    // closes it and records its text.
    answerNext(true);
    graphs.printGraphs();
    EXPECT_EQ(asked, QStringLiteral("Пожалуйста, выберите показатели для печати"));

    DistributionWindow distribution(options, session, analysis.logic());
    distribution.show();
    // Choosing SBP fills the results, such as the minimum, before any calculation.
    distribution.parameterBox()->setCurrentIndex(kSBP);
    EXPECT_FALSE(distribution.result(QStringLiteral("min"))->text().isEmpty());
    // Three classes give criteria and a verdict; zero classes make calculate() fail and show a
    // message.
    distribution.classesBox()->setText(QStringLiteral("3"));
    ASSERT_TRUE(distribution.calculate());
    EXPECT_FALSE(distribution.result(QStringLiteral("criteria"))->text().isEmpty());
    EXPECT_TRUE(distribution.result(QStringLiteral("verdict"))->text().startsWith(QStringLiteral("Difference")));
    distribution.classesBox()->setText(QStringLiteral("0"));
    answerNext(true);
    EXPECT_FALSE(distribution.calculate());
    EXPECT_EQ(asked, QStringLiteral("Не удалось рассчитать показатели. Попробуйте изменить количество интервалов"));
}
