// The device panel in the main window, used through its buttons against the simulator
// program on a pseudo-terminal.
#include "db/patientstore.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "support/simulatorprocess.h"
#include "ui/deviceconsolestrip.h"
#include "ui/devicepanel.h"
#include "ui/mainwindow.h"
#include "ui/patientlistmodel.h"
#include "uitestapp.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tv {
namespace {

// A fresh database per test. The main window is built inside the test, so it can be attached after
// the simulator and port options are set.
class DevicePanelWindowTest : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
    }
    void TearDown() override
    {
        // The window is destroyed before the base class tears the database down.
        window.reset();
        DbTest::TearDown();
    }

    WorkstationSession session;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DevicePanelWindowTest, DeviceButtonListsTheDeviceAndWriteToPcFillsThePatientList)
{
    QJsonArray measurements;
    // The simulator's memory: one patient holding two measurements with the same pressures and
    // different seeds, 3 and 4.
    for (int m = 0; m < 2; ++m)
        measurements.append(QJsonObject{{"sbp", 126}, {"dbp", 82}, {"hr", 70}, {"seed", 3 + m}});
    const QJsonObject patient{{"id", "DEV-UI"}, {"name", "Home Measured"}, {"birth", "1950-01-02"}, {"sex", 1},
                              {"awp", "1001"}, {"measurements", measurements}};
    QFile memory(folder.filePath("memory.json"));
    ASSERT_TRUE(memory.open(QIODevice::WriteOnly));
    memory.write(QJsonDocument(QJsonObject{{"patients", QJsonArray{patient}}}).toJson());
    memory.close();
    const QString port = folder.filePath("dev0");
    // The simulator serves the pseudo-terminal at this path, preloaded with the memory file; the
    // options then point the device at it.
    test::SimulatorProcess sim(port, {QStringLiteral("--memory"), memory.fileName()});
    options.PortPath = port;
    options.devtype = 2;

    window = std::make_unique<MainWindow>(session);
    window->attach(*db, options, nullptr, QStringLiteral("A0001"));
    window->resize(1000, 680);
    window->show();
    window->model()->waitForKeys();
    // The database starts empty, so any row that appears later comes from the device.
    EXPECT_EQ(window->model()->rowCount(), 0);

    // Ctrl+X shows and hides the console strip.
    ASSERT_NE(window->deviceConsole(), nullptr);
    EXPECT_TRUE(window->deviceConsole()->isHidden());
    // The same shortcut shows the strip and hides it again.
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(window->deviceConsole()->isHidden());
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(window->deviceConsole()->isHidden());

    QPushButton* device = window->button(QStringLiteral("device"));
    ASSERT_TRUE(device->isEnabled());
    // Opening the panel fills the service log, which must already show "ack ok", while the patient
    // list stays hidden.
    device->click();
    DevicePanel* panel = window->devicePanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->list()->isVisible());
    EXPECT_TRUE(panel->findChild<QPlainTextEdit*>(QStringLiteral("serviceLog"))->toPlainText().contains(QStringLiteral("ack ok")));

    // Reading the device's list gives one entry per patient with its measurement count, and shows
    // Write to PC in place of Erase.
    panel->button(QStringLiteral("toPc"))->click();
    ASSERT_EQ(panel->list()->count(), 1);
    EXPECT_EQ(panel->list()->item(0)->text(), QStringLiteral("Home Measured, 2 изм."));
    EXPECT_TRUE(panel->button(QStringLiteral("writeToPc"))->isVisible());
    EXPECT_FALSE(panel->button(QStringLiteral("erase"))->isVisible());
    panel->list()->item(0)->setCheckState(Qt::Checked);
    // Pictures of the panel for review: the list, and a transfer under way.
    const QString pictures = QStringLiteral(TAVRIN_BIN_DIR "/../test-artifacts");
    // Pictures go to a folder beside the build's binaries, created when it is missing.
    QDir().mkpath(pictures);
    EXPECT_TRUE(window->grab().save(pictures + QStringLiteral("/devicepanel-list.png")));
    bool progressSeen = false;
    // The transfer finishes within the click, since the flag is checked right after it. So
    // progress is watched through the logic's changed signal, and one picture is grabbed at the
    // first sign of the second measurement's readings.
    QObject::connect(&panel->logic(), &DevicePanelLogic::changed, [&] {
        const DevicePanelLogic::Progress& p = panel->logic().progress();
        if (!progressSeen && panel->progressBox()->isVisible() && p.measurement == 2 && p.readings > 0) {
            progressSeen = true;
            window->grab().save(pictures + QStringLiteral("/devicepanel-transfer.png"));
        }
    });
    panel->button(QStringLiteral("writeToPc"))->click();
    EXPECT_TRUE(progressSeen);
    // After the transfer the progress box is hidden, and both measurements are counted as stored.
    EXPECT_FALSE(panel->progressBox()->isVisible());
    EXPECT_EQ(panel->logic().lastTransfer().stored, 2);
    // The main window's list has the new patient with his two measurements.
    window->model()->waitForKeys();
    // The list is reloaded, so its keys are awaited again before counting.
    ASSERT_EQ(window->model()->rowCount(), 1);
    EXPECT_EQ(window->model()->idAt(0), QStringLiteral("DEV-UI"));
    EXPECT_EQ(window->model()->recordAt(0).value(QStringLiteral("num_m")).toInt(), 2);

    // Back closes the list, then the panel: the button column is back.
    panel->button(QStringLiteral("back"))->click();
    // The first Back closes only the list; the second closes the panel and brings back the Device
    // button.
    EXPECT_FALSE(panel->list()->isVisible());
    panel->button(QStringLiteral("back"))->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(device->isVisible());
}

}
}
