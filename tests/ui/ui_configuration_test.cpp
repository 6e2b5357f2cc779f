// The windows behind the options dialog's buttons, used through their widgets: the
// normatives window with its overwrite question, the rules editor's check as the user
// types, a dictionary, the database window from the main window's Ctrl+Alt+F3, and About.
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "support/tempdatafolder.h"
#include "ui/aboutwindow.h"
#include "ui/databaseservicewindow.h"
#include "ui/dictionarywindow.h"
#include "ui/mainwindow.h"
#include "ui/patientlistmodel.h"
#include "ui/normativeswindow.h"
#include "ui/questionwindow.h"
#include "ui/ruleseditorwindow.h"
#include "uitestapp.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace tv {
namespace {

// Answers the question window that opens next, noting its text.
void answer_next_question(bool yes, QString* text)
{
    // The zero-delay timer fires only once an event loop runs, which is the loop of the modal
    // question opened by the next blocking call, so this must be called just before that call.
    QTimer::singleShot(0, [yes, text] {
        auto* window = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // text may be null when only the click matters. Yes is clicked only when it was asked for
        // and is visible; otherwise No is clicked.
        if (text)
            *text = window->text();
        (yes && window->yesButton()->isVisible() ? window->yesButton() : window->noButton())->click();
    });
}

// Each test gets a fresh temporary data folder with the factory files installed, and options
// loaded from its program folder.
class ConfigurationWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before any widget, and the factory files must be in
        // place before load_settings reads them.
        test::ui_application();
        install_factory_files(folder.path());
        load_settings(options, folder.programFolder());
    }
    test::TempDataFolder folder;
    TOptionData options;
};

TEST_F(ConfigurationWindowsTest, NormativesEditAndSaveAskBeforeReplacingTheRestingSet)
{
    NormativesWindow window(options);
    window.show();
    // The factory resting set opens first with 22 rows, already checked in the list.
    ASSERT_EQ(window.rows()->rowCount(), 22);
    EXPECT_EQ(window.nameBox()->text(), QStringLiteral("В покое"));
    EXPECT_EQ(window.setList()->currentItem()->checkState(), Qt::Checked);
    EXPECT_FALSE(window.button(QStringLiteral("save"))->isEnabled()) << "locked until Edit";

    // Add starts a new set; saving it under a new name adds it to the list and makes it the
    // options' current set.
    QTest::mouseClick(window.button(QStringLiteral("add")), Qt::LeftButton);
    window.nameBox()->setText(QStringLiteral("Ортостаз"));
    window.rows()->item(7, 3)->setText(QStringLiteral("110"));
    QTest::mouseClick(window.button(QStringLiteral("save")), Qt::LeftButton);
    EXPECT_EQ(options.minmaxfile, QStringLiteral("Ортостаз"));
    EXPECT_FALSE(window.setList()->findItems(QStringLiteral("Ортостаз"), Qt::MatchExactly).isEmpty());

    // Saved under the resting set's name: the question first; Cancel leaves it as it was.
    QTest::mouseClick(window.button(QStringLiteral("edit")), Qt::LeftButton);
    window.nameBox()->setText(QStringLiteral("В покое"));
    QString asked;
    // Queued before save(), which blocks in the question; No makes save() return false and leaves
    // the current set name untouched.
    answer_next_question(false, &asked);
    EXPECT_FALSE(window.save());
    EXPECT_EQ(asked, QStringLiteral("Перезаписать В покое?"));
    EXPECT_EQ(options.minmaxfile, QStringLiteral("Ортостаз"));

    // The resting set is never deleted; the message says so.
    window.setList()->setCurrentItem(window.setList()->findItems(QStringLiteral("В покое"), Qt::MatchExactly).first());
    // Removing the resting set only shows a message; answering false still closes it, and
    // removeShown() reports that nothing was removed.
    answer_next_question(false, &asked);
    EXPECT_FALSE(window.removeShown());
    EXPECT_EQ(asked, QStringLiteral("This set cannot be deleted"));
}

TEST_F(ConfigurationWindowsTest, RulesEditorShowsAFaultWithItsLineAsItIsTyped)
{
    // The factory rules file of the resting set, edited in place inside the temporary folder.
    const QString path = folder.filePath(QStringLiteral("system/minmax/В покое.da"));
    RulesEditorWindow window(path);
    window.show();
    EXPECT_FALSE(window.faults()->isVisible()) << "the factory rules are sound";
    window.editor()->moveCursor(QTextCursor::End);
    // The appended rule lacks the right operand of ">", so the fault panel appears without any
    // save.
    window.editor()->insertPlainText(QStringLiteral("\n<9> (ЧСС > ) = Тахикардия </9>"));
    ASSERT_TRUE(window.faults()->isVisible());
    const int line = static_cast<int>(window.editor()->toPlainText().split(QLatin1Char('\n')).size());
    EXPECT_TRUE(window.faults()->text().startsWith(QStringLiteral("Line %1: ").arg(line))) << window.faults()->text().toStdString();

    // A snapshot of the file on disk, so the comparison below shows that answering No to the fault
    // question writes nothing.
    QString before;
    read_text_file(path, before);
    QString asked;
    answer_next_question(false, &asked);
    EXPECT_FALSE(window.save());
    EXPECT_TRUE(asked.contains(QStringLiteral("Line %1").arg(line)));
    QString after;
    read_text_file(path, after);
    EXPECT_EQ(after, before) << "not saved without the user's yes";
}

TEST_F(ConfigurationWindowsTest, DictionaryAddsATypedLineAndSavesIt)
{
    // "cbdiv" selects the divisions dictionary, whose file is system/cbdiv in the program folder.
    DictionaryWindow window(folder.programFolder(), QStringLiteral("cbdiv"));
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Divisions"));
    window.line()->setText(QStringLiteral("Кардиология"));
    // Return adds the typed line to the list, makes it current and keeps the list in step with the
    // logic's entries.
    QTest::keyClick(window.line(), Qt::Key_Return);
    ASSERT_EQ(window.list()->count(), window.logic().entries().size());
    EXPECT_EQ(window.list()->currentItem()->text(), QStringLiteral("Кардиология"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
    EXPECT_TRUE(read_text_lines(folder.filePath(QStringLiteral("system/cbdiv"))).contains(QStringLiteral("Кардиология")));
}

class DatabaseWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        // The application object is created before the database base class sets up, as in the
        // other fixtures.
        test::ui_application();
        ReadyDbTest::SetUp();
    }
};

TEST_F(DatabaseWindowTest, CtrlAltF3OpensTheDatabaseWindowWhoseCheckListsItsStatements)
{
    WorkstationSession session;
    MainWindow main(session);
    main.attach(*db, options, nullptr, QStringLiteral("AWP01"));
    main.show();
    // Waits for the patient list's keys to load before the window is used.
    main.model()->waitForKeys();
    // Keys reach the window's shortcuts only while it is the active window.
    main.windowHandle()->requestActivate();
    // Blocks until the activation request takes effect.
    ASSERT_TRUE(test::wait_until([&] { return QApplication::activeWindow() == &main; }));
    DatabaseServiceWindow* opened = nullptr;
    // Queued before the key press because Ctrl+Alt+F3 opens the database window modally, and
    // keyClick does not return until the lambda rejects it.
    QTimer::singleShot(0, [&] {
        opened = qobject_cast<DatabaseServiceWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->state()->text().contains(dbName));
        // checkAndUpgrade lists the statements it ran, and that list is expected to include a
        // DESCRIBE.
        opened->checkAndUpgrade();
        EXPECT_TRUE(opened->statements()->toPlainText().contains(QStringLiteral("DESCRIBE")))
            << opened->statements()->toPlainText().toStdString();
        opened->reject();
    });
    QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier | Qt::AltModifier);
    // A non-null pointer shows the lambda ran inside the modal loop before keyClick returned.
    EXPECT_NE(opened, nullptr);
}

TEST_F(DatabaseWindowTest, AboutNamesTheServerVersionAndTheDataFolder)
{
    AboutWindow window(db.get(), folder.path(), QStringLiteral("en"));
    const QString version = rawValue(QStringLiteral("SELECT VERSION()")).toString();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("serverVersion"))->text(), version);
    bool folderShown = false;
    // The folder's label has no name to find it by, so every label is searched for the folder
    // path.
    for (QLabel* label : window.findChildren<QLabel*>())
        folderShown = folderShown || label->text() == folder.path();
    EXPECT_TRUE(folderShown);
    // The licences table must hold at least four rows.
    EXPECT_GE(window.findChild<QTableWidget*>(QStringLiteral("licences"))->rowCount(), 4);
}

}
}
