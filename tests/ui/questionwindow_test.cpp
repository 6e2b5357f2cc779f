/*
 * Exercises the question and progress windows directly through their widgets. A question window is
 * modal and blocks the call that opens it. So each test first queues a zero-delay timer, whose
 * lambda runs inside that window's own event loop, finds it as the active modal widget and clicks
 * a button; that lets the blocking call return. One QApplication is built on first use and shared
 * by every test.
 */
#include "ui/progresswindow.h"
#include "ui/questionwindow.h"
#include "core/translation.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tv;

namespace {

QApplication& app()
{
    // argc and argv are static because QApplication keeps referring to them for its whole life;
    // the function-local static instance is built once and outlives every test.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// Clicks a button of the modal window that is open once the event loop runs.
void clickLater(bool yes)
{
    QTimer::singleShot(0, [yes] {
        auto* window = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda only returns from the lambda, so a missing window fails the
        // test without clicking anything.
        ASSERT_NE(window, nullptr);
        (yes ? window->yesButton() : window->noButton())->click();
    });
}

}

TEST(QuestionWindow, AnswersYesAndNoWithTheGivenCaptions)
{
    app();
    clickLater(true);
    EXPECT_TRUE(ask_question(QStringLiteral("Erase this measurement?")));
    clickLater(false);
    EXPECT_FALSE(ask_question(QStringLiteral("Erase this measurement?")));

    QuestionWindow window;
    window.setQuestion(QStringLiteral("Save?"), QStringLiteral("Save"), QStringLiteral("Discard"));
    EXPECT_EQ(window.yesButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(window.noButton()->text(), QStringLiteral("Discard"));
    EXPECT_FALSE(window.noButton()->isHidden());
}

TEST(QuestionWindow, MessageHasOnlyTheTranslatedBackButton)
{
    app();
    ASSERT_TRUE(select_language(QStringLiteral("ru")));
    QuestionWindow window;
    window.setMessage(QStringLiteral("Please input AWP code to connect"));
    EXPECT_EQ(window.yesButton()->text(), QStringLiteral("Назад"));
    EXPECT_TRUE(window.noButton()->isHidden());
    // Switching back to English keeps the Russian captions from reaching later tests.
    select_language(QStringLiteral("en"));

    QTimer::singleShot(0, [] {
        auto* open = qobject_cast<QuestionWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), QStringLiteral("Results were not saved.\nSave now?"));
        open->yesButton()->click();
    });
    // As the expected text above shows, the carriage return in the message is turned into a
    // newline.
    show_message(QStringLiteral("Results were not saved.\rSave now?"));
}

TEST(ProgressWindow, ShowsOnlyTheBarsInUse)
{
    app();
    ProgressWindow window;
    window.setCaption(QStringLiteral("Checking database"));
    window.setRange(0, 10);
    window.setValue(0, 4);
    EXPECT_TRUE(window.barVisible(0));
    EXPECT_FALSE(window.barVisible(1));
    EXPECT_EQ(window.value(0), 4);
    // A zero-width range hides the bar again.
    window.setRange(0, 0);
    EXPECT_FALSE(window.barVisible(0));
    window.setValue(2, 5); // no third bar: ignored
    EXPECT_EQ(window.value(2), 0);
}
