// The treatment-schemes window and "Send selected to Excel" as a user drives them, on a
// private database under the offscreen platform.
#include "db/schemestore.h"
#include "support/dbtest.h"
#include "support/xlsxbook.h"
#include "ui/excelexportaction.h"
#include "ui/importwindow.h"
#include "ui/schemeswindow.h"
#include "uitestapp.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// Fixture that adds one patient, p1, on top of the ready database; every test below opens that
// patient's window or exports that patient.
class SchemesWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        // The widget application has to exist before the base SetUp runs, because the database
        // fixture would otherwise make a plain core application and no window could be built.
        test::ui_application();
        ReadyDbTest::SetUp();
        // Height 164 is the value the export test later reads back from column E of the Patients
        // sheet.
        raw(QStringLiteral("INSERT INTO adpatient SET id='p1', namp='Смирнова Ольга', ncart='D1', b_date='1958-05-04', "
                           "sex='Ж', height=164, weight=70"));
    }
};

}

TEST_F(SchemesWindowTest, AddSaveAndFinishThroughTheButtons)
{
    // A scheme the central workstation wrote, shown in blue.
    const QDateTime earlier(QDate(2026, 1, 12), QTime(9, 0));
    // One scheme for p1 with number 1 and a single timestamp for all its times; its long
    // appointments text is what makes the row wrap below.
    ASSERT_TRUE(insert_scheme(*db, {QStringLiteral("C0001"), 1}, QStringLiteral("p1"), QStringLiteral("Prof. Lind"),
                              QStringLiteral("amlodipine 5 mg once a day; control of blood pressure at home twice "
                                             "a day with a diary for the next visit"),
                              earlier, earlier, false, false, earlier));
    // The window is bound to p1, and the name passed here is the one that appears in the title.
    SchemesWindow window(*db, options, QStringLiteral("p1"), QStringLiteral("Смирнова Ольга"));
    window.show();
    // Processing events lets the show and the layout finish, so the row heights checked below are
    // final.
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Treatment schemes, Смирнова Ольга"));
    QTableWidget* table = window.table();
    ASSERT_EQ(table->rowCount(), 1);
    // The Started cell shows the date as day.month.year.
    EXPECT_EQ(table->item(0, SchemesWindow::Started)->text(), QStringLiteral("12.01.2026"));
    EXPECT_EQ(table->item(0, SchemesWindow::Number)->text(), QStringLiteral("1"));
    // Pure blue foreground marks the scheme written by the central workstation.
    EXPECT_EQ(table->item(0, SchemesWindow::Appointments)->foreground().color(), QColor(0, 0, 255));
    // The long appointments wrap: the row grows past the default height.
    EXPECT_GT(table->rowHeight(0), table->verticalHeader()->defaultSectionSize());
    // Before Add, both Save and the appointments editor are disabled; Add enables the editor and
    // disables itself until the scheme is saved.
    EXPECT_FALSE(window.saveButton()->isEnabled());
    EXPECT_FALSE(window.appointmentsEdit()->isEnabled());

    QTest::mouseClick(window.addButton(), Qt::LeftButton);
    EXPECT_TRUE(window.appointmentsEdit()->isEnabled());
    EXPECT_FALSE(window.addButton()->isEnabled());
    QTest::keyClicks(window.doctorEdit(), QStringLiteral("Dr Orlov"));
    // setPlainText is used so the text can hold a newline and edge spaces; the table shows them
    // collapsed into one line with single spaces.
    window.appointmentsEdit()->setPlainText(QStringLiteral("bisoprolol 2.5 mg\n  in the morning  "));
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    // The new scheme takes row 0 with number 2, which pushes the inserted one down to row 1.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, SchemesWindow::Appointments)->text(), QStringLiteral("bisoprolol 2.5 mg in the morning"));
    EXPECT_EQ(table->item(0, SchemesWindow::Number)->text(), QStringLiteral("2"));
    // A scheme saved from this window is not painted blue.
    EXPECT_NE(table->item(0, SchemesWindow::Appointments)->foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(window.addButton()->isEnabled());
    EXPECT_TRUE(window.appointmentsEdit()->toPlainText().isEmpty());

    // Ending the older treatment: its "Finished" cell tells when.
    EXPECT_FALSE(window.finishButton()->isEnabled());
    // Clicking a cell of row 1 selects the older scheme, and only that selection enables Finish.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 0)).center());
    EXPECT_TRUE(window.finishButton()->isEnabled());
    // onFinish is called with the answer given directly: false leaves the Finished cell empty, and
    // true fills it and stores the finish flag.
    window.onFinish(false);
    EXPECT_TRUE(table->item(1, SchemesWindow::Finished)->text().isEmpty());
    window.onFinish(true);
    EXPECT_FALSE(table->item(1, SchemesWindow::Finished)->text().isEmpty());
    // Exactly one stored scheme carries the finished flag after the two calls.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM schemes WHERE sch_finished=1")).toInt(), 1);

    table->selectRow(0);
    // The picture is always written to the test's folder; TAVRIN_KEEP_PICTURES names a folder
    // where a copy is also kept.
    const QString picture = folder.filePath(QStringLiteral("schemes.png"));
    EXPECT_TRUE(window.grab().save(picture, "PNG"));
    if (const QByteArray keep = qgetenv("TAVRIN_KEEP_PICTURES"); !keep.isEmpty())
        window.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/schemes.png"), "PNG");
}

TEST_F(SchemesWindowTest, SendSelectedToExcelWritesTheMarkedPatients)
{
    // A second patient with no birth date, height or weight, used as the first one sent.
    raw(QStringLiteral("INSERT INTO adpatient SET id='p2', namp='Orlov Ivan', ncart='D2', sex='M'"));
    // With nothing marked, only the current patient is exported; marked patients keep the order
    // they were given; a current id of "0" with nothing marked gives an empty list.
    EXPECT_EQ(patients_to_export({}, QStringLiteral("p1")), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(patients_to_export({QStringLiteral("p2"), QStringLiteral("p1")}, QStringLiteral("p1")),
              (QStringList{QStringLiteral("p2"), QStringLiteral("p1")}));
    EXPECT_TRUE(patients_to_export({}, QStringLiteral("0")).isEmpty());

    const QString path = folder.filePath(QStringLiteral("sent.xlsx"));
    // The workbook gets a Patients sheet and then one sheet per patient, in the order the ids were
    // passed.
    ASSERT_TRUE(send_patients_to_excel(*db, options, {QStringLiteral("p2"), QStringLiteral("p1")}, nullptr, path));
    const test::XlsxBook book(path);
    EXPECT_EQ(book.sheets(), (QStringList{QStringLiteral("Patients"), QStringLiteral("Orlov Ivan"),
                                          QStringLiteral("Смирнова Ольга")}));
    // p1, second in the list, lands on row 3 of Patients, and its height is in column E as a
    // number.
    EXPECT_EQ(book.cell(QStringLiteral("Patients"), QStringLiteral("A3")).value, QStringLiteral("Смирнова Ольга"));
    EXPECT_EQ(book.cell(QStringLiteral("Patients"), QStringLiteral("E3")).value.toDouble(), 164);
}

TEST_F(SchemesWindowTest, ImportWindowShowsWhatCameInOrWhyNot)
{
    // A second database named after the test one plus "_imp" serves as the import source.
    const QString other = dbName + QStringLiteral("_imp");
    TOptionData sourceOptions = options;
    sourceOptions.Dbname_l = sourceOptions.Dbname = other;
    {
        Tdbform source(sourceOptions);
        source.create_database(other);
        ASSERT_EQ(source.check_database(), 0);
    }
    // The row is written through the test connection by qualifying the table with the source
    // database name.
    raw(QStringLiteral("INSERT INTO `%1`.adpatient (id, namp) VALUES ('p9', 'Lind Eva')").arg(other));
    ImportWindow window(*db);
    int imported = 0;
    // Counts emissions of the imported signal; one successful run must emit it exactly once.
    QObject::connect(&window, &ImportWindow::imported, [&imported] { ++imported; });
    window.show();
    // A name containing a space is refused, and the summary lists the characters a name may use.
    QTest::keyClicks(window.databaseEdit(), QStringLiteral("no such"));
    EXPECT_FALSE(window.runImport());
    EXPECT_TRUE(window.summaryView()->toPlainText().contains(QLatin1String("letters, digits")));
    window.databaseEdit()->setText(other);
    EXPECT_TRUE(window.runImport());
    EXPECT_EQ(imported, 1);
    EXPECT_TRUE(window.summaryView()->toPlainText().contains(QLatin1String("Patients added: 1")));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id='p9'")).toString(), QStringLiteral("Lind Eva"));
    if (const QByteArray keep = qgetenv("TAVRIN_KEEP_PICTURES"); !keep.isEmpty())
        window.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/import.png"), "PNG");
    // The source database is dropped at the end of the test so later runs can create it again.
    raw(QStringLiteral("DROP DATABASE `%1`").arg(other));
}
