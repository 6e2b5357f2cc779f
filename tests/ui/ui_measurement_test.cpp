// "Measurement" in the main window, offscreen, against the simulator program on a
// pseudo-terminal (20 times faster than real time): the measurement window, its code and
// what is stored.
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "db/fileregistration.h"
#include "screens/measurewindowlogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/simulatorprocess.h"
#include "ui/livetrace.h"
#include "ui/mainwindow.h"
#include "ui/measurewindow.h"
#include "ui/patientgrid.h"
#include "ui/patientlistmodel.h"
#include "ui/reviewwindow.h"
#include "screens/reviewlogic.h"
#include "ui/questionwindow.h"
#include "uitestapp.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Plays the user in whatever modal window is up: the measurement window gets `onWindow`
// (Start, Back, ...) once its Start is enabled; a message is read and closed.
class ModalUser : public QObject {
public:
    // Called once for each measurement window, when its Start is first enabled.
    std::function<void(MeasureWindow&)> onWindow;
    // Texts of the messages closed so far, in order.
    QStringList messages;
    // How many distinct measurement windows reached an enabled Start.
    int windows = 0;
    // The largest samplesShown() seen on any poll.
    int tracedSamples = 0;
    // Title of the last measurement window acted on.
    QString title;

    ModalUser()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        // Polls every 20 ms. The timer also fires while a modal window runs its own loop, which is
        // when the polling is needed.
        m_poll.start(20);
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A message is checked first, and it is the only thing handled in that poll.
        if (auto* message = qobject_cast<QuestionWindow*>(modal)) {
            messages << message->text();
            message->close();
            return;
        }
        auto* w = qobject_cast<MeasureWindow*>(modal);
        if (!w)
            return;
        // Taken on every poll, before the once-only check below, so the trace is followed while
        // the measurement runs.
        tracedSamples = std::max(tracedSamples, w->trace()->samplesShown());
        if (w == m_seen)
            return;
        // The window is acted on only once Start can be clicked; until then it is looked at again
        // on the next poll.
        if (!w->startButton()->isEnabled())
            return;
        // Remembers the window so onWindow runs only once for it.
        m_seen = w;
        ++windows;
        title = w->windowTitle();
        if (onWindow)
            onWindow(*w);
    }

    QTimer m_poll;
    MeasureWindow* m_seen = nullptr;
};

class MeasurementFlowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
        // The factory files go into the test folder before the options are set.
        install_factory_files(folder.path());
        options.devtype = 1;
        options.autobr = true;   // the window finds the stop pressure
    }

    // The simulator on a private pseudo-terminal, named in the settings as the port.
    void startSimulator(const QString& scenario)
    {
        // The link lives in a temporary directory of its own, so each fixture has its own port
        // name.
        link = ptyDir.filePath(QStringLiteral("cuff"));
        // The scenario picks the simulated patient, and 20.0 is the speed-up over real time.
        sim = std::make_unique<test::SimulatorProcess>(
            link, QStringList{QStringLiteral("--scenario"), scenario}, 20.0);
        // The simulator must be up before the port is named; otherwise the test stops here.
        ASSERT_TRUE(sim->ready());
        options.PortPath = link;
    }

    void addPatient(const QString& id, const QString& name)
    {
        raw(QStringLiteral("INSERT INTO adpatient SET id=?, namp=?, b_date='1970-05-01', sex='М', height=178, "
                           "weight=80"),
            {id, name});
    }

    int stored(const QString& patientId)
    {
        // Counts a patient's stored measurements.
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id=?"), {patientId}).toInt();
    }

    // The main window on the test's database, its list loaded.
    MainWindow& openMainWindow()
    {
        // Like the main-window tests' fixture, but with no fixed size, since no pixels are read
        // here.
        window = std::make_unique<MainWindow>(session);
        window->attach(*db, options, nullptr, QStringLiteral("A0001"));
        window->show();
        window->model()->waitForKeys();
        return *window;
    }

    QTemporaryDir ptyDir;
    QString link;
    WorkstationSession session;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<test::SimulatorProcess> sim;
};

// The click returns when the measurement window and its messages are done.
MeasurementOutcome measureCurrent(MainWindow& window)
{
    window.button(QStringLiteral("measurement"))->click();
    // The outcome of the last measurement, read after click() has returned.
    return window.lastMeasurement();
}

}

TEST_F(MeasurementFlowTest, StartToAStoredAnalysedMeasurement)
{
    startSimulator(QStringLiteral("normal"));
    addPatient(QStringLiteral("p1"), QStringLiteral("Normal Adult"));
    MainWindow& window = openMainWindow();
    ModalUser user;
    user.onWindow = [](MeasureWindow& w) { w.startButton()->click(); };
    // A normal run ends with result 0 and a row in admeas under storedId.
    const MeasurementOutcome out = measureCurrent(window);
    EXPECT_EQ(out.result, 0);
    EXPECT_FALSE(out.cuffFault);
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(user.title, QStringLiteral("TAVRIN Measurement"));
    EXPECT_GT(user.tracedSamples, 500) << "the trace was drawn while measuring";
    ASSERT_FALSE(out.storedId.isEmpty());
    QSqlQuery q = raw(QStringLiteral("SELECT maxk, mink, m_p, measno FROM admeas WHERE id='p1' AND id_m=?"),
                      {out.storedId});
    ASSERT_TRUE(q.next());
    // The simulator's normal adult: 120/80, 70 beats a minute.
    EXPECT_NEAR(q.value(0).toDouble(), 120, 15);
    EXPECT_NEAR(q.value(1).toDouble(), 80, 15);
    EXPECT_NEAR(q.value(2).toDouble(), 70, 10);
    // This is the patient's first measurement, so measno is 1 and the patient's num_m becomes 1.
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id='p1'")).toInt(), 1);
    // The review opens on the fresh measurement.
    ASSERT_TRUE(test::wait_until([&window] { return window.reviewWindow() != nullptr; }));
    EXPECT_EQ(window.reviewWindow()->logic().record().id_m, out.storedId);
}

TEST_F(MeasurementFlowTest, BackBeforeAnySampleStoresNothingAndSaysNothing)
{
    startSimulator(QStringLiteral("normal"));
    addPatient(QStringLiteral("p1"), QStringLiteral("Normal Adult"));
    MainWindow& window = openMainWindow();
    ModalUser user;
    user.onWindow = [](MeasureWindow& w) { w.backButton()->click(); };
    const MeasurementOutcome out = measureCurrent(window);
    // Back before Start gives result 10, with one window seen and nothing stored.
    EXPECT_EQ(out.result, 10);
    EXPECT_EQ(user.windows, 1);
    EXPECT_TRUE(user.messages.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("p1")), 0);
}

TEST_F(MeasurementFlowTest, CuffThatNeverInflatesSaysCheckCuffConnection)
{
    startSimulator(QStringLiteral("no-inflate"));
    addPatient(QStringLiteral("p1"), QStringLiteral("Loose Cuff"));
    MainWindow& window = openMainWindow();
    ModalUser user;
    user.onWindow = [](MeasureWindow& w) { w.startButton()->click(); };
    const MeasurementOutcome out = measureCurrent(window);
    EXPECT_TRUE(out.cuffFault);
    // Exactly one message, the cuff one, and no row stored.
    EXPECT_EQ(user.messages, QStringList{QStringLiteral("Check cuff connection")});
    EXPECT_EQ(stored(QStringLiteral("p1")), 0);
}

TEST_F(MeasurementFlowTest, PortThatCannotBeOpenedSaysSoAtOnce)
{
    // A path in the temporary directory that nothing serves; no simulator is started.
    options.PortPath = ptyDir.filePath(QStringLiteral("no-such-port"));
    addPatient(QStringLiteral("p1"), QStringLiteral("Anyone"));
    MainWindow& window = openMainWindow();
    ModalUser user;
    const MeasurementOutcome out = measureCurrent(window);
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(user.windows, 0) << "the window is not shown";
    EXPECT_EQ(user.messages, QStringList{QStringLiteral("Check connection, power and port number")});

    // With an empty list there is nobody to measure.
    raw(QStringLiteral("DELETE FROM adpatient"));
    window.reloadList();
    window.model()->waitForKeys();
    // With no patient, the click gives a second message, so it is read at index 1.
    window.button(QStringLiteral("measurement"))->click();
    EXPECT_EQ(user.messages.value(1), QStringLiteral("Please add a card"));
}

TEST_F(MeasurementFlowTest, FileStartEndsInAStoredMeasurement)
{
    startSimulator(QStringLiteral("normal"));
    addPatient(QStringLiteral("old"), QStringLiteral("Somebody Else"));
    // The second name carries an apostrophe, which must survive from the file into the stored
    // name.
    for (const char* name : {"Sidorov", "O'Brien"}) {
        QFile f(QDir(options.programFolder).filePath(FileRegistration::kFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The registration file in the program folder names the patient to measure. It is
        // rewritten for each name.
        f.write("[Init]\nname=" + QByteArray(name) + "\nbirthday=05.06.1950\nsex=1\n");
        f.close();
        // Each name gets its own session and main window, with an empty folder as the executable
        // folder.
        WorkstationSession session;
        MainWindow window(session);
        QTemporaryDir exe;
        window.setExecutableFolder(exe.path());
        window.attach(*db, options, nullptr, QStringLiteral("A0001"));
        window.show();
        ModalUser user;
        user.onWindow = [](MeasureWindow& w) { w.startButton()->click(); };
        window.startFromFile();
        // Waits up to three minutes for a result of 0 or more.
        ASSERT_TRUE(test::wait_until([&window] { return window.lastMeasurement().result >= 0; }, std::chrono::minutes(3)))
            << name;
        EXPECT_EQ(window.lastMeasurement().result, 0) << name;
        EXPECT_TRUE(user.messages.isEmpty()) << name << ": " << user.messages.join(QLatin1Char('|')).toStdString();
        // The file start made a new patient under this name, found here by name.
        const QString id = rawValue(QStringLiteral("SELECT id FROM adpatient WHERE namp=?"), {QString::fromUtf8(name)}).toString();
        ASSERT_FALSE(id.isEmpty()) << name;
        EXPECT_EQ(stored(id), 1) << name;
        EXPECT_EQ(rawValue(QStringLiteral("SELECT id_m FROM admeas WHERE id=?"), {id}).toString(),
                  window.lastMeasurement().storedId);
    }
    // The patient already in the list is not measured.
    EXPECT_EQ(stored(QStringLiteral("old")), 0);
}
