// The patient list's keys are read in the background: the window answers at once, a search
// typed before the keys are in lands where it would have landed with them, and the keys of
// an opening that has been replaced are never applied.
#include "db/tbmarks.h"
#include "db/txfilter.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "ui/mainwindow.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "uitestapp.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tv;

namespace {

constexpr int kPatients = 3000;

class PatientKeysTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
        // Thousands of patients named "Name00001" …, and two whose names start with "Zo".
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, ncart, b_date, weight, height, sex, num_m, d_m, time) "
                           "SELECT CONCAT('n', seq), CONCAT('Name', LPAD(seq, 5, '0')), 'D', '1970-01-01', 80, 175, "
                           "'М', 1, DATE_SUB('2024-06-01', INTERVAL seq % 300 DAY), '10:00' FROM seq_1_to_")
            + QString::number(kPatients));
        raw(QStringLiteral("INSERT INTO adpatient (id, namp, ncart, b_date, weight, height, sex, num_m, d_m, time) "
                           "VALUES ('zorin', 'Zorin', 'D', '1970-01-01', 80, 175, 'М', 1, '2024-01-01', '10:00'), "
                           "('zotov', 'Zotov', 'D', '1970-01-01', 80, 175, 'М', 1, '2024-01-01', '10:00')"));
    }
    void TearDown() override
    {
        window.reset();
        DbTest::TearDown();
    }
    void type(QWidget* target, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }

    WorkstationSession session;
    std::unique_ptr<MainWindow> window;
};

}

TEST_F(PatientKeysTest, NameTypedAtOnceLandsWhereTheKeysWouldHavePutIt)
{
    window = std::make_unique<MainWindow>(session);
    window->attach(*db, options, nullptr, QStringLiteral("A0001"));
    window->resize(1000, 680);
    window->show();
    PatientListModel& model = *window->model();
    // The keys come back through the event loop, which has not turned yet.
    ASSERT_FALSE(model.keysLoaded());
    ASSERT_EQ(model.rowCount(), kPatients + 2);

    // Every keystroke counts in order: "Zot" finds Zotov, "Zotx" finds nothing and leaves
    // the cursor there, Up then moves one row back.
    QLineEdit* box = window->nameSearch();
    box->setFocus();
    for (const QString& letter : {QStringLiteral("Z"), QStringLiteral("o"), QStringLiteral("t"), QStringLiteral("x")})
        type(box, 0, letter);
    type(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("Zotx"));
    EXPECT_TRUE(window->cursorPending());
    EXPECT_EQ(window->grid()->currentRow(), 0); // the grid works from its pages meanwhile
    EXPECT_EQ(model.nameAt(0).left(4), QStringLiteral("Name"));

    ASSERT_TRUE(test::wait_until([&] { return model.keysLoaded(); }));
    EXPECT_FALSE(window->cursorPending());
    const int zotov = model.rowOfId(QStringLiteral("zotov"));
    ASSERT_GE(zotov, 2);
    EXPECT_EQ(window->grid()->currentRow(), zotov - 1);

    // With the keys in, a search answers at once.
    box->clear();
    type(box, 0, QStringLiteral("Name01234").left(1));
    for (const QChar c : QStringLiteral("ame01234"))
        type(box, 0, QString(c));
    EXPECT_FALSE(window->cursorPending());
    EXPECT_EQ(window->currentId(), QStringLiteral("n1234"));
}

TEST_F(PatientKeysTest, SearchTypedBeforeAReopenLandsOnTheNewList)
{
    window = std::make_unique<MainWindow>(session);
    window->attach(*db, options, nullptr, QStringLiteral("A0001"));
    window->show();
    PatientListModel& model = *window->model();
    for (const QString& letter : {QStringLiteral("Z"), QStringLiteral("o"), QStringLiteral("r")})
        type(window->nameSearch(), 0, letter);
    // Two title clicks (by name ascending, then descending) while the keys of the first
    // opening are being read; the read of the second never starts. The first read is started
    // without turning the event loop, which could deliver its keys before the clicks.
    QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
    ASSERT_EQ(model.keyReadsUndelivered(), 1);
    ASSERT_FALSE(model.keysLoaded());
    QHeaderView* titles = window->grid()->horizontalHeader();
    emit titles->sectionClicked(0);
    emit titles->sectionClicked(0);
    ASSERT_TRUE(test::wait_until([&] { return model.keysLoaded() && model.keyReadsUndelivered() == 0; }));
    EXPECT_FALSE(window->cursorPending());
    EXPECT_EQ(model.rowCount(), kPatients + 2);
    // The keys are those of the last opening: they agree with its rows as the pages give them.
    for (int row : {0, 1, 2, kPatients + 1})
        EXPECT_EQ(model.nameAt(row), model.recordAt(row).value(QStringLiteral("namp")).toString()) << row;
    EXPECT_EQ(model.nameAt(0), QStringLiteral("Zotov"));
    EXPECT_EQ(window->currentId(), QStringLiteral("zorin"));
    EXPECT_EQ(window->grid()->currentRow(), 1);
}

TEST_F(PatientKeysTest, KeysOfAReplacedOpeningAreNotApplied)
{
    const ListStatement all{QStringLiteral("*"), {QStringLiteral(" FROM `adpatient` p"), {}}, QStringLiteral(" ORDER BY p.namp")};
    const ListStatement zo{QStringLiteral("*"), {QStringLiteral(" FROM `adpatient` p WHERE p.namp LIKE ?"), {QStringLiteral("Zo%")}},
                           QStringLiteral(" ORDER BY p.namp")};
    PatientListModel model(*db, session.selections);
    int arrivals = 0;
    QObject::connect(&model, &PatientListModel::keysArrived, [&arrivals] { ++arrivals; });

    ASSERT_TRUE(model.open(all));
    ASSERT_EQ(model.rowCount(), kPatients + 2);
    // Reopened on another list once the first key read has started (from the event loop,
    // stepped here for this model alone so the keys cannot be delivered meanwhile) and read
    // all its keys, which are on their way back through the event loop.
    QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
    model.waitForKeyReadThreads();
    ASSERT_EQ(model.keyReadsRunning(), 0);
    ASSERT_EQ(model.keyReadsUndelivered(), 1);
    ASSERT_FALSE(model.keysLoaded());
    ASSERT_TRUE(model.open(zo));
    ASSERT_TRUE(test::wait_until([&] { return model.keysLoaded() && model.keyReadsUndelivered() == 0; }));
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.nameAt(0), QStringLiteral("Zorin"));
    EXPECT_EQ(model.nameAt(1), QStringLiteral("Zotov"));
    EXPECT_EQ(model.rowOfId(QStringLiteral("n1")), -1);
    EXPECT_EQ(model.findName(QStringLiteral("Zot")), 1);

    // Closed while a read is under way: the read is dropped, nothing arrives later.
    ASSERT_TRUE(model.open(all));
    QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
    ASSERT_EQ(model.keyReadsUndelivered(), 1);
    ASSERT_FALSE(model.keysLoaded());
    model.clear();
    ASSERT_TRUE(test::wait_until([&] { return model.keyReadsUndelivered() == 0; }));
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(model.rowCount(), 0);

    // Destroyed while reading: the thread is stopped and waited for.
    {
        PatientListModel brief(*db, session.selections);
        ASSERT_TRUE(brief.open(all));
        ASSERT_TRUE(test::wait_until([&] { return brief.keyReadsUndelivered() > 0 || brief.keysLoaded(); }));
    }
}

TEST_F(PatientKeysTest, AFailingKeyReadGoesToTheSqlErrorLog)
{
    // A list whose rows have no date of the last measurement: counting and paging work,
    // the key read fails (in its thread, then once more here) and is logged.
    PatientListModel model(*db, session.selections);
    const ListStatement noDates{QStringLiteral("*"), {QStringLiteral(" FROM (SELECT id, namp FROM `adpatient`) p"), {}},
                                QStringLiteral(" ORDER BY p.namp")};
    ASSERT_TRUE(model.open(noDates));
    EXPECT_EQ(model.nameAt(0), QStringLiteral("Name00001"));
    ASSERT_TRUE(test::wait_until([&] { return model.keysLoaded() && model.keyReadsUndelivered() == 0; }));
    QFile log(db->error_log().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.count("statement: SELECT p.id, p.namp, p.d_m FROM (SELECT id, namp"), 2) << text.toStdString();
}
