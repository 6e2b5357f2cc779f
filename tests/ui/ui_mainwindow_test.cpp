// The main window on a small database of a private server, under the offscreen platform:
// colours as painted, selection by keys and mouse, sorting, search, the card, the filter
// window and a screenshot for review.
#include "db/tbmarks.h"
#include "db/txfilter.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "ui/databasepanel.h"
#include "ui/datefield.h"
#include "ui/filterstrip.h"
#include "ui/filterwindow.h"
#include "ui/firststartoffer.h"
#include "ui/hwhistorywindow.h"
#include "ui/mainwindow.h"
#include "ui/patientcardwindow.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/questionwindow.h"
#include "ui/windowpictures.h"
#include "uitestapp.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QCalendarWidget>
#include <QTest>
#include <QToolButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// One adpatient row for add(). Brace lists fill the fields in order: id, name, ncart, num_m,
// control, deregistered, unread_online, cdate, catfld. Any field left out keeps its default: card
// number "D1", zero counters, no control date and no category.
struct Patient {
    QString id;
    QString name;
    QString ncart = QStringLiteral("D1");
    int num_m = 0;
    int control = 0;
    int deregistered = 0;
    int unread_online = 0;
    // add() writes an invalid (default) date as the all-zero datetime rather than leaving the
    // column out.
    QDateTime cdate{};
    QString catfld{};
};

class MainWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        // The test application is set up before the database base class runs, so it exists before
        // any test builds a widget.
        test::ui_application();
        ReadyDbTest::SetUp();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the database it was attached to still exists.
        window.reset();
        DbTest::TearDown();
    }
    void add(const Patient& p)
    {
        // Columns the struct does not carry get fixed values, and later tests count on them. The
        // card reads height 175 and weight 80, and the category panel shows the diagnosis. Every
        // patient has d_m 5 March 2024, which is the date the date search finds. The bound values
        // follow the question marks in order.
        raw(QStringLiteral("INSERT INTO adpatient SET id=?, namp=?, ncart=?, b_date='1960-02-03', weight=80, height=175, "
                           "sex='М', num_m=?, control=?, deregistered=?, unread_online=?, cdate=?, catfld=?, "
                           "d_m='2024-03-05', time='09:30', diagnoz='Hypertension'"),
            {p.id, p.name, p.ncart, p.num_m, p.control, p.deregistered, p.unread_online,
             p.cdate.isValid() ? p.cdate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : QStringLiteral("0000-00-00 00:00:00"),
             p.catfld});
    }
    // Ids count up from n0 and names take letters from A. For example, addPlain(3) gives n0
    // "Patient A", n1 "Patient B" and n2 "Patient C", each with the Patient defaults.
    void addPlain(int n)
    {
        for (int i = 0; i < n; ++i)
            add({QStringLiteral("n%1").arg(i), QStringLiteral("Patient %1").arg(QChar(QLatin1Char('A' + i)))});
    }
    // The window loads the selection from "pb", as after a restart.
    void select(const QStringList& ids)
    {
        // The marks are written to the program folder before open(), so the window reads them when
        // it is attached.
        TBmarks marks;
        for (const QString& id : ids)
            marks.add(id);
        ASSERT_TRUE(save_selection(marks, options.programFolder, kPatientSelectionFile));
    }
    MainWindow& open()
    {
        // Each call builds a new window and drops the one before.
        window = std::make_unique<MainWindow>(session);
        window->attach(*db, options, nullptr, QStringLiteral("A0001"));
        // A fixed size keeps row positions and the screenshot the same from run to run.
        window->resize(1000, 680);
        window->show();
        // Lets the show and the first layout happen before tests read geometry or pixels.
        QApplication::processEvents();
        // These tests are about the list with its keys in (see ui_patientkeys_test.cpp).
        window->model()->waitForKeys();
        return *window;
    }
    PatientGrid& grid() { return *window->grid(); }
    PatientListModel& model() { return *window->model(); }
    // The row follows the model's present order, so it changes after sorting, filtering or
    // searching. Tests look it up again instead of keeping it.
    int row(const QString& id) { return model().rowOfId(id); }
    // Reads what is actually painted. The cell is scrolled into view, pending paints are run and
    // the viewport is grabbed. One pixel is then taken three pixels in from the cell's right edge
    // at its vertical middle, where the background is expected rather than text.
    QColor cellColour(const QString& id, int column)
    {
        const QModelIndex idx = model().index(row(id), column);
        grid().scrollTo(idx);
        QApplication::processEvents();
        const QRect r = grid().visualRect(idx);
        const QImage image = grid().viewport()->grab().toImage();
        return image.pixelColor(r.right() - 3, r.center().y());
    }
    void sendMouse(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The event carries both the viewport position and its global equivalent. It is sent
        // straight to the viewport, so it is handled at once.
        QMouseEvent e(type, QPointF(pos), grid().viewport()->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(grid().viewport(), &e);
    }
    // Only a press is sent. The text is what letter search reads, so key code 0 with a text still
    // types a character.
    void sendKey(QWidget* target, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
    // Names in display order, after any sort and filter.
    QStringList namesInOrder()
    {
        QStringList names;
        for (int r = 0; r < model().rowCount(); ++r)
            names << model().nameAt(r);
        return names;
    }

    WorkstationSession session;
    std::unique_ptr<MainWindow> window;
};

}

TEST_F(MainWindowTest, PaintsTheStateColoursOverTheHighlight)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Online has both deregistered and unread_online set, yet it expects its own green rather than
    // the deregistered grey. So the unread flag wins over deregistration.
    add({QStringLiteral("online"), QStringLiteral("Online"), QStringLiteral("D1"), 1, 2, 1, 1});
    add({QStringLiteral("dereg"), QStringLiteral("Deregistered"), QStringLiteral("D1"), 1, 2, 1, 0});
    // An empty card number makes this patient incomplete. It is also the only patient selected.
    add({QStringLiteral("incomplete"), QStringLiteral("Incomplete"), QString()});
    // Both due patients have control 0, with control dates 12 and 25 hours back. Only the 25-hour
    // one is expected yellow, so the due colour starts somewhere between those two ages.
    add({QStringLiteral("due12"), QStringLiteral("Due 12 h"), QStringLiteral("D1"), 2, 0, 0, 0, now.addSecs(-12 * 3600)});
    add({QStringLiteral("due25"), QStringLiteral("Due 25 h"), QStringLiteral("D1"), 2, 0, 0, 0, now.addSecs(-25 * 3600)});
    add({QStringLiteral("plain"), QStringLiteral("Plain")});
    select({QStringLiteral("incomplete")});
    open();
    // The current row is a plain patient and the grid has focus, so the Active highlight is the
    // colour compared below.
    grid().setCurrentRow(row(QStringLiteral("plain")));
    grid().setFocus();

    EXPECT_EQ(cellColour(QStringLiteral("online"), 4), QColor(0x93DA0E));
    EXPECT_EQ(cellColour(QStringLiteral("dereg"), 4), QColor(0xDDDDDD));
    // For the selected incomplete patient, the same green fills both the first column and column
    // 4.
    EXPECT_EQ(cellColour(QStringLiteral("incomplete"), 0), QColor(0x00FF00));
    EXPECT_EQ(cellColour(QStringLiteral("incomplete"), 4), QColor(0x00FF00));
    EXPECT_EQ(cellColour(QStringLiteral("due25"), 4), QColor(0xF9D506));
    const QColor plainBackground = cellColour(QStringLiteral("due12"), 4);
    EXPECT_NE(plainBackground, QColor(0xF9D506));
    // The current row shows the highlight unless a state colour wins.
    EXPECT_EQ(cellColour(QStringLiteral("plain"), 4), grid().palette().color(QPalette::Active, QPalette::Highlight));
    // A coloured row that becomes current keeps its state colour: the grey still shows instead of
    // the highlight.
    grid().setCurrentRow(row(QStringLiteral("dereg")));
    EXPECT_EQ(cellColour(QStringLiteral("dereg"), 4), QColor(0xDDDDDD));
    // Six patients in all, one of them selected.
    EXPECT_EQ(window->totalText(), QStringLiteral("6/1"));
}

TEST_F(MainWindowTest, SpaceTogglesRealPatientsOnlyAndSavesTheSelection)
{
    // Id "0" is not taken as a real patient. Space on it changes nothing: there is no selection,
    // no "pb" file, and the total carries no selected count.
    add({QStringLiteral("0"), QStringLiteral("ghost")});
    add({QStringLiteral("p1"), QStringLiteral("Real")});
    open();
    grid().setCurrentRow(row(QStringLiteral("0")));
    sendKey(&grid(), Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(session.selections.patients.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("pb"))));
    EXPECT_EQ(window->totalText(), QStringLiteral("2"));

    grid().setCurrentRow(row(QStringLiteral("p1")));
    sendKey(&grid(), Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(session.selections.patients.ids(), QStringList{"p1"});
    // The first real toggle writes the selection file, and the total becomes "all/selected".
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("pb"))));
    EXPECT_EQ(window->totalText(), QStringLiteral("2/1"));
}

TEST_F(MainWindowTest, RightDragOverFiveRowsTogglesFivePatients)
{
    addPlain(8);
    open();
    // The row height is read after open(), so the moves follow the real layout.
    const int h = grid().rowHeight(0);
    QPoint pos(20, grid().visualRect(model().index(0, 0)).center().y());
    sendMouse(QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
    for (int i = 0; i < 5; ++i) {
        // Each step is one row height plus one pixel, so it lands past the next row's border. Five
        // steps take the pointer from row 0 down to row 5.
        pos.ry() += h + 1;
        sendMouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::RightButton);
    }
    sendMouse(QEvent::MouseButtonRelease, pos, Qt::RightButton, Qt::NoButton);
    // Rows 0 to 4 are expected to be toggled. Row 5, under the pointer at release, only becomes
    // current.
    QStringList expected;
    for (int r = 0; r < 5; ++r)
        expected << model().idAt(r);
    EXPECT_EQ(session.selections.patients.ids(), expected);
    EXPECT_EQ(grid().currentRow(), 5);

    // A plain right click toggles the row under the pointer.
    const QPoint sixth(20, grid().visualRect(model().index(6, 0)).center().y());
    // Row 6 is not selected yet, so this click adds it, making six in all.
    sendMouse(QEvent::MouseButtonPress, sixth, Qt::RightButton, Qt::RightButton);
    sendMouse(QEvent::MouseButtonRelease, sixth, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(session.selections.patients.contains(model().idAt(6)));
    EXPECT_EQ(session.selections.patients.size(), 6);
}

TEST_F(MainWindowTest, TitleClicksSortAscendingThenDescending)
{
    add({QStringLiteral("b"), QStringLiteral("Borisov")});
    add({QStringLiteral("a"), QStringLiteral("Antonov")});
    add({QStringLiteral("c"), QStringLiteral("Chernov"), QStringLiteral("D1"), 1, 1}); // critical: first by default
    open();
    // By default the critical patient comes first, and the rest follow by name.
    EXPECT_EQ(namesInOrder(), (QStringList{"Chernov", "Antonov", "Borisov"}));
    // The first click on the name title sorts ascending and the second reverses it. In both cases
    // the critical patient loses its place at the top.
    emit grid().horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(namesInOrder(), (QStringList{"Antonov", "Borisov", "Chernov"}));
    emit grid().horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(namesInOrder(), (QStringList{"Chernov", "Borisov", "Antonov"}));
}

TEST_F(MainWindowTest, LetterKeysJumpToTheNameSearch)
{
    add({QStringLiteral("a"), QStringLiteral("Antonov")});
    add({QStringLiteral("p1"), QStringLiteral("Petrov")});
    add({QStringLiteral("p2"), QStringLiteral("Pavlov")});
    // A Cyrillic surname, used by the non-Latin key below.
    add({QStringLiteral("s"), QStringLiteral("Сидоров")});
    open();
    grid().setCurrentRow(0);
    // A letter typed on the grid goes into the name search box. The cursor jumps to the first name
    // in order that starts with it, and Pavlov comes before Petrov.
    sendKey(&grid(), Qt::Key_P, QStringLiteral("p"));
    EXPECT_EQ(window->nameSearch()->text(), QStringLiteral("p"));
    EXPECT_EQ(model().idAt(grid().currentRow()), QStringLiteral("p2"));
    // The next letter goes to the box itself, and "pe" narrows the match to Petrov.
    sendKey(window->nameSearch(), Qt::Key_E, QStringLiteral("e"));
    EXPECT_EQ(window->nameSearch()->text(), QStringLiteral("pe"));
    EXPECT_EQ(model().idAt(grid().currentRow()), QStringLiteral("p1"));
    // Down in the search box moves the cursor on and gives the grid the focus.
    sendKey(window->nameSearch(), Qt::Key_Down);
    EXPECT_EQ(grid().currentRow(), row(QStringLiteral("p1")) + 1);
    // A Cyrillic letter is taken too.
    sendKey(&grid(), 0, QStringLiteral("с"));
    EXPECT_EQ(model().idAt(grid().currentRow()), QStringLiteral("s"));
    // Dates are searched once the text is complete.
    window->dateSearch()->setText(QStringLiteral("05.03.20"));
    // A partial date finds nothing (-1). The full date matches row 0, because add() gives every
    // patient d_m 2024-03-05.
    EXPECT_EQ(model().findDate(window->dateSearch()->text()), -1);
    EXPECT_EQ(model().findDate(QStringLiteral("05.03.2024")), 0);
}

TEST_F(MainWindowTest, CardWindowSavesOnlyAValidCard)
{
    add({QStringLiteral("p1"), QStringLiteral("Petrov")});
    // The card reads patient p1 straight from the database; no main window is needed.
    PatientCardWindow card(*db, options.programFolder, QStringLiteral("p1"));
    EXPECT_EQ(card.nameEdit()->text(), QStringLiteral("Petrov"));
    EXPECT_EQ(card.heightSpin()->value(), 175);
    card.weightSpin()->setValue(84);
    // One save writes the weight to the patient and also adds a history row in hwhist.
    ASSERT_TRUE(card.save());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT weight FROM adpatient WHERE id='p1'")).toInt(), 84);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT hw_weight FROM hwhist WHERE hw_id='p1'")).toInt(), 84);

    // An invalid card shows its problems and writes nothing.
    PatientCardWindow fresh(*db, options.programFolder, QStringLiteral("0"));
    // Id "0" is a new card. Only a name is given, with no birth date.
    fresh.nameEdit()->setText(QStringLiteral("New patient"));
    QString shown;
    // This is queued before save(), so it runs inside the modal loop of the message that save()
    // opens. It records the text and closes the message so save() can return.
    QTimer::singleShot(0, [&shown] {
        if (auto* modal = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget())) {
            shown = modal->text();
            modal->close();
        }
    });
    EXPECT_FALSE(fresh.save());
    EXPECT_TRUE(shown.contains(QLatin1String("Date of birth"))) << shown.toStdString();
    // Still only p1: the failed save added no row.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM adpatient")).toInt(), 1);
}

TEST_F(MainWindowTest, CardDateIsTypedAsPeopleTypeItAndSaved)
{
    struct Case { const char* typed; };
    // Three ways of typing one date: with dots, as eight bare digits, and short with a two-digit
    // year. Each must end as 15.03.1972.
    for (const Case& c : {Case{"15.03.1972"}, Case{"15031972"}, Case{"15.3.72"}}) {
        PatientCardWindow card(*db, options.programFolder, QStringLiteral("0"));
        card.show();
        card.activateWindow();
        // The key clicks below need the card to be the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
        DateField* birth = card.birthEdit();
        EXPECT_TRUE(birth->isEmpty()) << "a new card has no birth date until one is typed";
        // The calendar helper opens decades back, not at its 1899 "no date".
        birth->calendarButton()->click();
        ASSERT_NE(birth->calendar(), nullptr);
        // With no date yet, the calendar opens 40 years back from the current year.
        EXPECT_EQ(birth->calendar()->yearShown(), QDate::currentDate().year() - 40);
        birth->calendar()->close();
        // The card is made active again after the calendar closes, before any typing.
        card.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&card));

        QTest::keyClicks(card.nameEdit(), QStringLiteral("Typed Date"));
        birth->lineEdit()->setFocus();
        QTest::keyClicks(birth->lineEdit(), QString::fromLatin1(c.typed));
        // Tab after the date moves focus to the sex combo, and the date text is then shown
        // normalised.
        QTest::keyClick(birth->lineEdit(), Qt::Key_Tab);
        EXPECT_TRUE(card.sexCombo()->hasFocus()) << c.typed << ": Tab stays in the date";
        EXPECT_EQ(birth->lineEdit()->text(), QStringLiteral("15.03.1972")) << c.typed;
        card.sexCombo()->setCurrentIndex(1);
        card.heightSpin()->setValue(170);
        card.weightSpin()->setValue(70);

        // Once filled, the calendar opens at the date.
        birth->calendarButton()->click();
        ASSERT_NE(birth->calendar(), nullptr);
        EXPECT_EQ(birth->calendar()->selectedDate(), QDate(1972, 3, 15));
        birth->calendar()->close();
        QApplication::processEvents();

        // The real Save button is clicked, so the dialog's accept path runs; result() and
        // savedId() are read afterwards.
        QTest::mouseClick(card.findChild<QPushButton*>(QStringLiteral("saveCard")), Qt::LeftButton);
        EXPECT_EQ(card.result(), QDialog::Accepted) << c.typed;
        // The CAST to CHAR compares the stored date as year-month-day text.
        EXPECT_EQ(rawValue(QStringLiteral("SELECT CAST(b_date AS CHAR) FROM adpatient WHERE id='%1'").arg(card.savedId())).toString(),
                  QStringLiteral("1972-03-15"))
            << c.typed;
        // Clears the table so the next typing starts from an empty database.
        raw(QStringLiteral("DELETE FROM adpatient"));
    }
}

TEST_F(MainWindowTest, HistoryWindowListsAndEditsEntries)
{
    add({QStringLiteral("p1"), QStringLiteral("Petrov")});
    // Two history rows for p1. Values go in column order: id, date, height 175, then weight 80 or
    // 84.
    raw(QStringLiteral("INSERT INTO hwhist VALUES ('p1', '2020-01-01', 175, 80), ('p1', '2022-01-01', 175, 84)"));
    HwHistoryWindow history(*db, QStringLiteral("p1"));
    ASSERT_EQ(history.table()->rowCount(), 2);
    // Rows are listed oldest first, with dates shown as day.month.year.
    EXPECT_EQ(history.table()->item(0, 0)->text(), QStringLiteral("01.01.2020"));
    // Selecting a row loads its values into the edit fields.
    history.table()->setCurrentCell(1, 0);
    EXPECT_EQ(history.weightSpin()->value(), 84);
    history.weightSpin()->setValue(86);
    ASSERT_TRUE(history.saveEntry()); // the same date: replaced, not added
    EXPECT_EQ(history.table()->rowCount(), 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT hw_weight FROM hwhist WHERE hw_date='2022-01-01'")).toInt(), 86);
    // The short date for 1 June 2023 is a new date, so it adds a third row.
    history.dateEdit()->lineEdit()->setText(QStringLiteral("1.6.23"));
    ASSERT_TRUE(history.saveEntry());
    EXPECT_EQ(history.table()->rowCount(), 3);
    // Row 0 is the 2020 entry, and the deletion removes it.
    history.table()->setCurrentCell(0, 0);
    ASSERT_TRUE(history.deleteSelected());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM hwhist WHERE hw_date='2020-01-01'")).toInt(), 0);
}

TEST_F(MainWindowTest, FilterWindowNarrowsTheList)
{
    add({QStringLiteral("v"), QStringLiteral("Vip"), QStringLiteral("D1"), 0, 0, 0, 0, {}, QStringLiteral("VIP")});
    add({QStringLiteral("o"), QStringLiteral("Other")});
    open();
    // Runs once the filter window's modal loop is up. It fills the window in as a user would and
    // applies the filter, which closes it.
    QTimer::singleShot(0, [] {
        auto* fw = qobject_cast<FilterWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(fw, nullptr);
        fw->clickRow(1);
        fw->fieldCombo()->setCurrentIndex(9);    // Category
        fw->operatorCombo()->setCurrentIndex(4); // Contains
        fw->logic().setValue(QStringLiteral("VI"));
        fw->findChild<QPushButton*>(QStringLiteral("useFilter"))->click();
    });
    // Returns once the filter window has closed.
    window->openFilterWindow();
    EXPECT_EQ(namesInOrder(), QStringList{"Vip"});
    // The strip over the grid shows a filter in force and, on a click, its condition.
    auto* strip = window->findChild<FilterStrip*>();
    ASSERT_NE(strip, nullptr);
    // A strong violet marks a filter in force. Without a filter, below, the strip turns the pale
    // violet that is also the window's own background.
    EXPECT_EQ(strip->palette().color(QPalette::Window), QColor(0x9684FF));
    // The strip's first button opens the condition text, which quotes the value in guillemets.
    strip->findChildren<QPushButton*>().first()->click();
    ASSERT_TRUE(strip->infoOpen());
    QStringList texts;
    for (QLabel* label : strip->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.join(QString()).contains(QStringLiteral("\u00ABVI\u00BB"))) << texts.join(QString()).toStdString();
    // Clearing the filter shows both patients again.
    window->useNoFilter();
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(strip->palette().color(QPalette::Window), QColor(0xCBC1FF));
}

TEST_F(MainWindowTest, MeasurementFilterListsThePatientsWithTheirMatchingCount)
{
    // num_m is 3 and 1, matching the measurements inserted below.
    add({QStringLiteral("h"), QStringLiteral("High"), QStringLiteral("D1"), 3});
    add({QStringLiteral("l"), QStringLiteral("Low"), QStringLiteral("D1"), 1});
    add({QStringLiteral("u"), QStringLiteral("Unmeasured")});
    const struct {
        const char* id_m;
        const char* id;
        int sbp;
    } measurements[] = {{"m1", "h", 150}, {"m2", "h", 160}, {"m3", "h", 120}, {"m4", "l", 110}};
    // SBP values: High has 150, 160 and 120, Low has 110, and Unmeasured has none.
    for (const auto& m : measurements)
        raw(QStringLiteral("INSERT INTO admeas SET id_m=?, id=?, d_m='2024-03-05', time='09:30', maxk=?, p_d=1"),
            {QString::fromLatin1(m.id_m), QString::fromLatin1(m.id), m.sbp});
    // Set in the session before open(), so the list is loaded already filtered.
    session.filters.measurements.append(TXFilter{0, 0, 0, QStringLiteral("140")}); // SBP more than 140
    open();
    // Only High has readings above 140, two of its three. Low and Unmeasured drop out.
    ASSERT_EQ(namesInOrder(), QStringList{"High"});
    EXPECT_EQ(model().data(model().index(0, 1)).toString(), QStringLiteral("2")); // "Total": matching only
    window->useNoFilter();
    EXPECT_EQ(model().rowCount(), 3);
}

TEST_F(MainWindowTest, CategoryPanelShowsThePatientAndFiltersByCategory)
{
    add({QStringLiteral("v"), QStringLiteral("Vip"), QStringLiteral("D1"), 0, 0, 0, 0, {}, QStringLiteral("VIP")});
    add({QStringLiteral("o"), QStringLiteral("Other")});
    open();
    // The panel shows the current patient, so v is made current first.
    grid().setCurrentRow(row(QStringLiteral("v")));
    window->toggleCategoryPanel();
    ASSERT_TRUE(window->categoryPanelShown());
    auto* panel = window->findChild<QWidget*>(QStringLiteral("categoryPanel"));
    // The panel's line edits hold the patient's fields, among them the diagnosis from add() and
    // the category.
    const QList<QLineEdit*> boxes = panel->findChildren<QLineEdit*>();
    QStringList shown;
    for (QLineEdit* box : boxes)
        shown << box->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Hypertension")));
    EXPECT_TRUE(shown.contains(QStringLiteral("VIP")));
    // The partial category text "VI" is enough to keep Vip.
    panel->findChild<QComboBox*>()->setCurrentText(QStringLiteral("VI"));
    window->useCategoryFilter();
    EXPECT_EQ(namesInOrder(), QStringList{"Vip"});
    // Clearing the filter also hides the category panel.
    window->useNoFilter();
    EXPECT_FALSE(window->categoryPanelShown());
    EXPECT_EQ(model().rowCount(), 2);
}

TEST_F(MainWindowTest, DatabasePanelListsTheDatabases)
{
    open();
    // An empty database shows a plain total of "0".
    EXPECT_EQ(window->totalText(), QStringLiteral("0"));
    // "Connect to the clinic's network database" on an empty database's offer opens the panel.
    ASSERT_TRUE(window->firstStartOffer()->isVisible());
    window->firstStartOffer()->button(QStringLiteral("network"))->click();
    auto* panel = window->findChild<DatabasePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The panel's list holds the test database and has it chosen.
    EXPECT_GE(panel->combo()->findText(dbName), 0);
    EXPECT_EQ(panel->combo()->currentText(), dbName);
    // Buttons whose windows do not exist yet are disabled, never fake.
    for (const char* later : {"analysis"}) {
        QPushButton* b = window->button(QString::fromLatin1(later));
        ASSERT_NE(b, nullptr) << later;
        EXPECT_FALSE(b->isEnabled()) << later;
        EXPECT_FALSE(b->toolTip().isEmpty()) << later;
    }
    // Measurement stays enabled with no patients. The empty-list case is answered when the button
    // is clicked.
    EXPECT_TRUE(window->button(QStringLiteral("measurement"))->isEnabled());
}

TEST_F(MainWindowTest, AnEmptyDatabaseOffersTheWaysOnAndTheDemoAddsItsPatient)
{
    open();
    FirstStartOffer* offer = window->firstStartOffer();
    auto* hint = window->findChild<QLabel*>(QStringLiteral("emptyListHint"));
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(offer->isVisible());
    EXPECT_FALSE(hint->isVisible());  // the offer says more
    for (const char* name : {"addPatient", "demo", "network"}) {
        ASSERT_NE(offer->button(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_TRUE(offer->button(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // "Add the first patient" opens the card; cancelled, the database stays empty.
    bool cardShown = false;
    // Queued before the click, which opens the card modally. This callback cancels the card so
    // click() can return.
    QTimer::singleShot(0, [&cardShown] {
        if (auto* card = qobject_cast<PatientCardWindow*>(QApplication::activeModalWidget())) {
            cardShown = true;
            card->reject();
        }
    });
    offer->button(QStringLiteral("addPatient"))->click();
    EXPECT_TRUE(cardShown);
    // After the cancel the offer stays, because the database is still empty.
    EXPECT_TRUE(offer->isVisible());

    // Without a simulated device the demo adds nothing.
    offer->button(QStringLiteral("demo"))->click();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_TRUE(offer->isVisible());

    // With one, the demonstration patient is added and under the cursor; the offer goes.
    QObject::connect(window.get(), &MainWindow::demoRequested, window.get(),
                     [this] { window->setDemo(MeasurementPort{folder.filePath(QStringLiteral("demo0"))}); });
    // The handler connected above gives the window a simulated port in the test folder when the
    // demo is asked for. This click then starts it.
    offer->button(QStringLiteral("demo"))->click();
    EXPECT_TRUE(window->demoRunning());
    EXPECT_TRUE(window->windowTitle().endsWith(QLatin1String(" - DEMO")));
    // The demo patient arrives later, so the test waits until it is the only row and the current
    // one.
    ASSERT_TRUE(test::wait_until([&] { return model().rowCount() == 1 && window->currentId() == model().idAt(0); }));
    EXPECT_EQ(model().nameAt(0).toStdString(), "Demo Patient");
    EXPECT_FALSE(offer->isVisible());
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(MainWindowTest, ScreenshotForReview)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names{"Иванов Иван Иванович", "Петрова Анна Сергеевна", "Smith John", "Andersson Karin",
                            "Новák Peter", "Сидоров Пётр", "Kowalski Jan", "Орлова Мария"};
    // Varied states in one picture. s3 has no card number, s1 has control 1, s5 is deregistered,
    // and s2 has a control date three days back. num_m counts up with the index.
    for (int i = 0; i < names.size(); ++i)
        add({QStringLiteral("s%1").arg(i), names[i], i == 3 ? QString() : QStringLiteral("D%1").arg(i), i, i == 1 ? 1 : 0,
             i == 5 ? 1 : 0, 0, i == 2 ? now.addDays(-3) : QDateTime()});
    // s6 and s3 are selected, which gives the "8/2" below.
    select({QStringLiteral("s6"), QStringLiteral("s3")});
    open();
    grid().setCurrentRow(row(QStringLiteral("s0")));
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The picture is saved next to the build for a person to look at. The folder is made if it is
    // missing.
    const QString dir = QStringLiteral(TAVRIN_BIN_DIR) + QStringLiteral("/../test-artifacts");
    QDir().mkpath(dir);
    ASSERT_TRUE(image.save(dir + QStringLiteral("/mainwindow.png")));
    // The window's own background colour shows at its left margin.
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(0xCBC1FF));
    EXPECT_EQ(window->totalText(), QStringLiteral("8/2"));
}

TEST_F(MainWindowTest, TinyButtonColoursTheTitleRowAndShowsTheColourNumber)
{
    // The number is the Windows colour value 0x00BBGGRR in decimal.
    EXPECT_EQ(windows_colour_number(0xDCF9B0u), 0xB0F9DCu);
    // Pure red 0xFF0000 becomes 255 and pure blue becomes 16711680: the red and blue bytes swap.
    EXPECT_EQ(windows_colour_number(0xFF0000u), 255u);
    EXPECT_EQ(windows_colour_number(0x0000FFu), 16711680u);
    addPlain(2);
    open();
    QString shown;
    // The colour dialog is answered from inside its own modal loop. The second timer is queued
    // before accept(), so it finds the message that follows and records its number.
    QTimer::singleShot(0, [&shown] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // 0x12, 0x34, 0x56 is 0x123456. With red and blue swapped it is 0x563412, which is
        // 86·65536 + 52·256 + 18 = 5649426, the number expected below.
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        QTimer::singleShot(0, [&shown] {
            if (auto* modal = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget())) {
                shown = modal->text();
                modal->close();
            }
        });
        dialog->accept();
    });
    window->button(QStringLiteral("titleColour"))->click();
    EXPECT_EQ(shown, QStringLiteral("5649426")); // 0x563412
    QHeaderView* header = grid().horizontalHeader();
    QApplication::processEvents();
    const QImage titles = header->viewport()->grab().toImage();
    // The pixel is four in from the left of section 1 and four up from the bottom, inside the
    // title background. The model's header brush carries the same colour.
    EXPECT_EQ(titles.pixelColor(header->sectionViewportPosition(1) + 4, titles.height() - 4), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(model().headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color(), QColor(0x12, 0x34, 0x56));
}

TEST_F(MainWindowTest, ScreenshotsOfTheBuiltWindowsGoToPics)
{
    addPlain(3);
    open();
    EXPECT_TRUE(window->button(QStringLiteral("screenshots"))->isHidden()); // off by default
    // Returns the paths of the files it wrote, in order.
    const QStringList files = window->takeScreenshots();
    const QDir pics(options.programFolder + QStringLiteral("pics"));
    // The same set as `tavrin --screenshots`, in its order; the list's current patient is
    // there, so every window opens but those that print a measurement, which these patients
    // do not have (tests/app/screenshots_test.cpp pictures them too).
    const QStringList needMeasurement{QStringLiteral("Анализ"), QStringLiteral("Графики"),
                                      QStringLiteral("Графики_распределение"), QStringLiteral("Протокол"),
                                      QStringLiteral("Выбор_базы")};
    QStringList expected;
    // The expected list is every picture in window_pictures() order except the five above, each as
    // a .bmp in pics.
    for (const WindowPicture& picture : window_pictures())
        if (!needMeasurement.contains(picture.fileName))
            expected << pics.filePath(picture.fileName + QStringLiteral(".bmp"));
    EXPECT_EQ(files, expected);
    // The card picture must be among them.
    EXPECT_TRUE(expected.contains(pics.filePath(QStringLiteral("Карта.bmp"))));
    for (const QString& file : files) {
        QImage picture;
        // Each file loads as a BMP and is wider than 100 pixels.
        EXPECT_TRUE(picture.load(file, "BMP")) << file.toStdString();
        EXPECT_GT(picture.width(), 100) << file.toStdString();
    }
    // Each window is closed again: the button column is back, no card is left open.
    EXPECT_TRUE(window->button(QStringLiteral("card"))->isVisible());
    EXPECT_EQ(window->findChildren<QDialog*>().size(), 0);
}
