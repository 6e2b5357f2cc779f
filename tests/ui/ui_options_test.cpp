// The options dialog used through its widgets: the port search against the simulator
// program, the language switch of every open window, and the number boxes on "Save".
#include "core/inifile.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "support/eventloop.h"
#include "support/simulatorprocess.h"
#include "support/tempdatafolder.h"
#include "ui/optionswindow.h"
#include "ui/requisiteswindow.h"
#include "uitestapp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tv {
namespace {

// Fixture that gives each test a temporary data folder and the options loaded from that folder's
// program folder, so `save()` in one test never touches another's settings.
class OptionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ui_application();
        // The application object must exist before settings are read and before any widget is
        // built, hence this order.
        load_settings(options, folder.programFolder());
    }

    test::TempDataFolder folder;
    TOptionData options;
};

TEST_F(OptionsWindowTest, AutoFindsTheSimulatedDeviceWhileTheWindowStaysLive)
{
    const QString link = folder.filePath(QStringLiteral("cuff0"));
    // Starts the simulator on `link`; `ready()` must hold before the window can probe that path.
    test::SimulatorProcess sim(link, {});
    ASSERT_TRUE(sim.ready());
    OptionsWindow window(options);
    // A port that does not open, then the device (its link stands in for a by-id path).
    window.logic().setPortLister([&] {
        // Lists the port that cannot open first (port 65, index 0) and the simulator second (port
        // 66, index 1), so a successful search must skip the first entry.
        return QList<PortEntry>{{65, folder.filePath(QStringLiteral("absent")), {}, true}, {66, link, {}, true}};
    });
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("auto")), Qt::LeftButton);
    // The click has returned while the search goes on: nothing waits inside it.
    EXPECT_TRUE(window.logic().searching());
    EXPECT_TRUE(window.searchProgress()->isVisible());
    // Starts at -1 so that any reported port, including 0, ends the wait. Connecting after the
    // click still catches the signal, because the search is still running and its result arrives
    // through the event loop inside `wait_until`.
    int finished = -1;
    QObject::connect(&window.logic(), &OptionsLogic::searchFinished, [&](int found) { finished = found; });
    ASSERT_TRUE(test::wait_until([&] { return finished >= 0; }));
    EXPECT_EQ(finished, 66);
    EXPECT_EQ(options.Port, 66);
    EXPECT_EQ(options.PortPath, link);
    // Port 66 was the second entry of the lister, so the combo box must select row 1.
    EXPECT_EQ(window.portBox()->currentIndex(), 1);
    EXPECT_FALSE(window.searchProgress()->isVisible());
}

TEST_F(OptionsWindowTest, SwedishIsStoredAndEveryOpenWindowSpeaksItAtOnce)
{
    // Saved so that the closing `select_language` restores the global language for later tests.
    const QString before = current_language();
    select_language(QStringLiteral("en"));
    options.Language = QStringLiteral("en");
    RequisitesWindow other(options);
    other.show();
    OptionsWindow window(options);
    window.show();
    // The back button of the other window is the first push button found there; its English text
    // is kept to show that it changed without that window being touched.
    QPushButton* otherBack = other.findChild<QPushButton*>();
    ASSERT_NE(otherBack, nullptr);
    const QString english = otherBack->text();

    // Index 2 of the language box is the one this test expects to store "sv".
    emit window.languageBox()->activated(2);
    EXPECT_EQ(options.Language, QStringLiteral("sv"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Inställningar"));
    EXPECT_EQ(window.button(QStringLiteral("back"))->text(), QStringLiteral("Tillbaka"));
    EXPECT_NE(otherBack->text(), english);
    EXPECT_EQ(window.findChild<QCheckBox*>(QStringLiteral("pediatric"))->text(),
              QStringLiteral("Bedömning av hemodynamik hos barn"));

    // From one translation straight to another.
    emit window.languageBox()->activated(1);
    EXPECT_EQ(window.button(QStringLiteral("back"))->text(), QStringLiteral("Назад"));
    emit window.languageBox()->activated(2);
    // After passing through index 1 and back to 2, `save()` must write "sv" to the General section
    // of the config file.
    ASSERT_TRUE(window.save());
    EXPECT_EQ(IniFile(folder.filePath(QStringLiteral("config"))).readString(QStringLiteral("General"), QStringLiteral("Language"), {}),
              QStringLiteral("sv"));
    select_language(before);
}

TEST_F(OptionsWindowTest, NonNumbersInEveryBoxFallBackOnSave)
{
    OptionsWindow window(options);
    window.show();
    for (auto box : {OptionsLogic::Number::MaxPulse, OptionsLogic::Number::CompressionAfter,
                     OptionsLogic::Number::SystolicThreshold, OptionsLogic::Number::SvrLimit,
                     OptionsLogic::Number::RefreshMinutes}) {
        QLineEdit* edit = window.numberBox(box);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // `selectAll` first, so the typed "a1" replaces the number rather than extending it.
        QTest::keyClicks(edit, QStringLiteral("a1"));
    }
    QCheckBox* fragments = window.findChild<QCheckBox*>(QStringLiteral("normalScale"));
    // Forced on, so the user's click below turns the option off and the saved protocol options
    // must show it unset.
    fragments->setChecked(true);
    QTest::mouseClick(fragments, Qt::LeftButton); // unchecked by the user
    QTest::mouseClick(window.button(QStringLiteral("save")), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);

    TOptionData back;
    // Settings are read again from disk, so each value checked below is what Save wrote after
    // rejecting "a1".
    load_settings(back, folder.programFolder());
    EXPECT_EQ(back.maxpulse, 100);
    EXPECT_EQ(back.porog_k, 14);
    EXPECT_EQ(back.sadlimit, 50);
    EXPECT_EQ(back.PreCapVal, 6);
    EXPECT_EQ(back.autorefreshv, 2);
    EXPECT_EQ(window.numberBox(OptionsLogic::Number::MaxPulse)->text(), QStringLiteral("100"));
    EXPECT_FALSE(load_protocol_options(folder.programFolder()).on(ProtocolOptions::NormalScale));
}

}
}
