// The device panel's logic against the simulator program on a pseudo-terminal and a database
// of the test's own: the path a device's stored measurements take into the patient table.
#include "analysis/normativesetfile.h"
#include "analysis/parametertable.h"
#include "analysis/pediatricpercentiles.h"
#include "core/datafolder.h"
#include "core/optiondata.h"
#include "core/tpatient.h"
#include "core/xlsworkbook.h"
#include "db/patientstore.h"
#include "db/tbmarks.h"
#include "screens/devicepanellogic.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "support/simulatorprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>

namespace tv::test {
namespace {

// Builds one patient in the form the simulator's memory file takes, with fixed card data and
// `measurements` entries whose values rise with their index. For example, m = 1 gives sbp 127, dbp
// 80, hr 67, seed 6 and time 08:11:00. Every entry carries rate 22, which the first test checks
// never reaches options.Rate.
QJsonObject device_patient(const QString& id, const QString& name, const QString& awp, int measurements)
{
    QJsonArray list;
    for (int m = 0; m < measurements; ++m)
        list.append(QJsonObject{{"sbp", 118 + 9 * m}, {"dbp", 76 + 4 * m}, {"hr", 64 + 3 * m}, {"seed", 5 + m},
                                {"rate", 22}, {"time", QStringLiteral("2026-11-02T08:%1:00").arg(10 + m)}});
    return QJsonObject{{"id", id}, {"name", name}, {"height", 172}, {"weight", 77}, {"sex", 1},
                       {"birth", "1958-06-21"}, {"awp", awp}, {"measurements", list}};
}

// Adds to ReadyDbTest a pseudo-terminal path in the test folder, the selections the logic reads,
// the simulator, the logic and the messages it raised. Most tests call start;
// NoDeviceOnThePortSaysSo builds the logic itself with no simulator.
class DevicePanelTest : public ReadyDbTest {
protected:
    void SetUp() override
    {
        // The base setup runs first because port is built from its folder.
        ReadyDbTest::SetUp();
        ensure_application();
        port = folder.filePath("dev0");
        options.PortPath = port;
        options.devtype = 2;
    }

    // The simulator with `patients` in its memory; the logic on its port. With `saveMemory`
    // the simulator writes its memory back to memoryFile() when it ends.
    void start(const QJsonArray& patients, bool saveMemory = false)
    {
        // This is the same path memoryFile returns, so with saveMemory the simulator's output
        // replaces this input.
        const QString file = folder.filePath("memory.json");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"patients", patients}}).toJson());
        f.close();
        QStringList args{QStringLiteral("--memory"), file};
        if (saveMemory)
            args << QStringLiteral("--save-memory");
        // The simulator is started on port first, and the logic is built afterwards on the options
        // that name that port.
        sim = std::make_unique<SimulatorProcess>(port, args);
        ASSERT_TRUE(sim->running());
        logic = std::make_unique<DevicePanelLogic>(*db, options, selections);
        // Pause scale and silence limit are set before any exchange, so every test runs with the
        // same timing.
        logic->setPauseScale(0.5);
        logic->setSilenceLimitMs(3000);
        // messages keeps every text the logic raises, in order; tests compare it whole and clear
        // it between steps.
        QObject::connect(logic.get(), &DevicePanelLogic::messageRaised, [this](const QString& m) { messages << m; });
    }

    // Inserts a fixed card. Given an id, the patient is stored under it, so a device patient with
    // that id counts as known; otherwise insert_patient fills p.id. Failures here are EXPECTs, so
    // the test goes on after them.
    QString addPatient(const QString& name, const QString& awp, const QString& id = {})
    {
        TPatient p;
        p.namp = name;
        p.b_date = QDate(1966, 2, 3);
        p.sex = QStringLiteral("W");
        p.height = 160;
        p.weight = 64;
        p.armcode_s = awp;
        if (!id.isEmpty()) {
            EXPECT_TRUE(insert_patient_under(*db, p, id));
            return id;
        }
        EXPECT_TRUE(insert_patient(*db, p));
        return p.id;
    }

    QString memoryFile() const { return folder.filePath("memory.json"); }

    // Number of admeas rows stored for one patient, with the id bound as a parameter.
    int rows(const QString& patientId)
    {
        return rawValue(QStringLiteral("SELECT COUNT(*) FROM admeas WHERE id=?"), {patientId}).toInt();
    }

    QString port;
    Selections selections;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<DevicePanelLogic> logic;
    QStringList messages;
};

TEST_F(DevicePanelTest, WriteToPcStoresEveryMeasurementOnceWithProgressAndLeavesTheRate)
{
    // Stored under DEV-KNOWN, so the device's first patient matches this card and only DEV-NEW is
    // inserted, giving patientsInserted 1.
    addPatient(QStringLiteral("Known Person"), QStringLiteral("1001"), QStringLiteral("DEV-KNOWN"));
    start({device_patient(QStringLiteral("DEV-KNOWN"), QStringLiteral("Device Name"), QStringLiteral("1001"), 2),
           device_patient(QStringLiteral("DEV-NEW"), QStringLiteral("New From Device"), QStringLiteral("1001"), 2)});

    ASSERT_TRUE(logic->open()) << messages.join(';').toStdString();
    EXPECT_TRUE(logic->panelShown());
    // open leaves the handshake's acknowledgement in the service log.
    EXPECT_TRUE(logic->serviceLog().join(';').contains(QStringLiteral("ack ok")));
    ASSERT_TRUE(logic->showToPc());
    // Known patients by their database name, new ones by the device's.
    EXPECT_EQ(logic->listTexts(),
              (QStringList{QStringLiteral("Known Person, 2 изм."), QStringLiteral("New From Device, 2 изм.")}));

    // Nothing is ticked yet, so the transfer is refused and the first message says why.
    EXPECT_FALSE(logic->writeToPc(true));
    EXPECT_EQ(messages.value(0), QStringLiteral("Choose patients in device"));
    messages.clear();

    logic->setTicked(0, true);
    logic->setTicked(1, true);
    // Set to 41 before the transfer, so the check afterwards can tell it apart from the device's
    // 22.
    options.Rate = 41;
    int highestMeasurement = 0;
    int patientsSeen = 0;
    bool timeLeftShown = false;
    // Every update while progress is shown must count 4 measurements: two patients with two each.
    // The highest measurement and patient numbers seen must reach 4 and 2. secondsLeft must be 0
    // or more at least once, since -1 means no estimate.
    QObject::connect(logic.get(), &DevicePanelLogic::changed, [&] {
        const DevicePanelLogic::Progress& p = logic->progress();
        if (!p.shown)
            return;
        EXPECT_EQ(p.measurements, 4);
        highestMeasurement = std::max(highestMeasurement, p.measurement);
        patientsSeen = std::max(patientsSeen, p.patient);
        timeLeftShown = timeLeftShown || p.secondsLeft >= 0;
    });
    int tableChanges = 0;
    // The patient table is reported changed once for the whole transfer.
    QObject::connect(logic.get(), &DevicePanelLogic::patientsChanged, [&] { ++tableChanges; });
    ASSERT_TRUE(logic->writeToPc(true)) << messages.join(';').toStdString();
    EXPECT_EQ(logic->lastTransfer().stored, 4);
    EXPECT_EQ(logic->lastTransfer().patientsInserted, 1);
    EXPECT_EQ(highestMeasurement, 4);
    EXPECT_EQ(patientsSeen, 2);
    EXPECT_TRUE(timeLeftShown);
    EXPECT_FALSE(logic->progress().shown);
    EXPECT_EQ(tableChanges, 1);
    EXPECT_EQ(options.Rate, 41); // the device's rate 22 did not become the live measurement's
    EXPECT_EQ(rows(QStringLiteral("DEV-KNOWN")), 2);
    EXPECT_EQ(rows(QStringLiteral("DEV-NEW")), 2);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT namp FROM adpatient WHERE id='DEV-NEW'")).toString(),
              QStringLiteral("New From Device"));
    // The closing check brought the patients' counts in line with their rows.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT num_m FROM adpatient WHERE id='DEV-NEW'")).toInt(), 2);
    // The list was read again: the new patient is known now, under his stored name.
    EXPECT_EQ(logic->list(), DevicePanelLogic::List::toPc);
    // Entry 1, DEV-NEW, is no longer new, because its card is in the database now.
    EXPECT_FALSE(logic->entries().at(1).isNew);

    // A second transfer finds every measurement stored already.
    logic->setTicked(0, true);
    logic->setTicked(1, true);
    // Both patients are ticked again on the reread list. This run uses false, the normal transfer,
    // and still finds all four measurements already stored.
    ASSERT_TRUE(logic->writeToPc(false));
    EXPECT_EQ(logic->lastTransfer().stored, 0);
    // Measurements already stored count as skipped, not stored, and no row is added.
    EXPECT_EQ(logic->lastTransfer().skipped, 4);
    EXPECT_EQ(rows(QStringLiteral("DEV-NEW")), 2);

    // Back closes the list, then the panel and its port.
    logic->back();
    // The first back only closes the list and leaves the panel shown.
    EXPECT_EQ(logic->list(), DevicePanelLogic::List::none);
    EXPECT_TRUE(logic->panelShown());
    logic->back();
    EXPECT_FALSE(logic->panelShown());
    // The second back hides the panel and closes the port as well.
    EXPECT_FALSE(logic->portOpen());
}

TEST_F(DevicePanelTest, BackDuringATransferAbandonsItAndKeepsWhatWasStoredWhole)
{
    // Three measurements on one patient, so stopping in the second leaves one whole and one cut
    // short.
    start({device_patient(QStringLiteral("DEV-LONG"), QStringLiteral("Long Transfer"), QStringLiteral("1001"), 3)});
    ASSERT_TRUE(logic->open());
    ASSERT_TRUE(logic->showToPc());
    logic->setTicked(0, true);
    bool pressed = false;
    QObject::connect(logic.get(), &DevicePanelLogic::changed, [&] {
        const DevicePanelLogic::Progress& p = logic->progress();
        // Back in the middle of the second measurement's readings.
        if (!pressed && p.shown && p.measurement == 2 && p.readings > 300) {
            pressed = true;
            // back runs inside the changed handler while writeToPc is still on the stack, so the
            // transfer has to notice it between readings and end early.
            logic->back();
        }
    });
    EXPECT_FALSE(logic->writeToPc(false)); // the normal transfer, three readings a reply
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(logic->lastTransfer().cancelled);
    // Only the first measurement was complete. Nothing of the interrupted second is stored, so the
    // table has one row.
    EXPECT_EQ(logic->lastTransfer().stored, 1);
    EXPECT_EQ(rows(QStringLiteral("DEV-LONG")), 1);
    // Once the transfer is abandoned, the logic is idle and hides its progress.
    EXPECT_FALSE(logic->busy());
    EXPECT_FALSE(logic->progress().shown);
    // The panel stays usable: the list reads again.
    EXPECT_TRUE(logic->showToPc());
    EXPECT_EQ(logic->listTexts(), QStringList{QStringLiteral("Long Transfer, 3 изм.")});
}

TEST_F(DevicePanelTest, ToDeviceChecksTheSelectionThenLoadsItAndClearsIt)
{
    // The device starts with an empty memory, so its list is empty.
    start({});
    ASSERT_TRUE(logic->open());
    ASSERT_TRUE(logic->showToPc());
    EXPECT_TRUE(logic->entries().empty());

    // A card with code 0 counts as lacking one, as the message below shows.
    const QString noAwp = addPatient(QStringLiteral("No Code"), QStringLiteral("0"));
    const QString ready = addPatient(QStringLiteral("Ready Patient"), QStringLiteral("1001"));
    // Both cards get a date and transfers_to_add 3; after a successful load, the sent patient's
    // counter is back to 0.
    std::ignore = raw(QStringLiteral("UPDATE adpatient SET cdate='2026-10-01', transfers_to_add=3 WHERE id IN (?, ?)"), {noAwp, ready});
    selections.patients.add(noAwp);
    selections.patients.add(ready);
    // One card without a code stops the whole load. The message names that card, and nothing
    // reaches the device.
    EXPECT_FALSE(logic->toDevice());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Set AWP code in requisites and patient cards:\nNo Code"));
    EXPECT_TRUE(logic->entries().empty()); // nothing was loaded

    messages.clear();
    selections.patients.remove(noAwp);
    // With only the ready patient selected, the load succeeds without a message and clears the
    // selection.
    EXPECT_TRUE(logic->toDevice()) << messages.join(';').toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(selections.patients.isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT transfers_to_add FROM adpatient WHERE id=?"), {ready}).toInt(), 0);
    // The device lists the patient now, known to the database.
    ASSERT_EQ(logic->entries().size(), 1u);
    EXPECT_EQ(logic->entries()[0].id, ready);
    // The patient is listed under his database name, with no measurements yet.
    EXPECT_EQ(logic->listTexts(), QStringList{QStringLiteral("Ready Patient, 0 изм.")});

    // Nothing selected: the device is asked first, then the user is told.
    messages.clear();
    EXPECT_FALSE(logic->toDevice());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Select patients on PC")});
}

TEST_F(DevicePanelTest, ToDeviceSendsAChildTheBoundsOfItsPercentileGroupAndAnAdultThoseOfTheSet)
{
    // The factory normative set with its percentile workbook, pediatric mode on.
    install_factory_files(folder.path());
    // The test loads the same set and percentile workbook itself to compute the bounds the device
    // should receive.
    options.minmaxfile = QStringLiteral("В покое");
    options.pediatric = 1;
    const QDir minmax(folder.filePath(QStringLiteral("system/minmax")));
    TMMax set;
    LoadNormativeSet(set, minmax.filePath(QStringLiteral("В покое.mnx")).toStdString(),
                     minmax.filePath(QStringLiteral("default")).toStdString());
    ASSERT_NE(set.row(kSBP), nullptr);
    const std::unique_ptr<WorkbookCells> workbook =
        XlsWorkbook::opener()(minmax.filePath(QStringLiteral("В покое_percentiles.xls")).toStdString());
    ASSERT_NE(workbook, nullptr);
    auto tables = std::make_unique<PercentileTables>();
    ASSERT_TRUE(ReadPercentileTables(*workbook, *tables));

    // Here the simulator writes its memory out when it ends, so the bounds it was sent can be read
    // back.
    start({}, true);
    ASSERT_TRUE(logic->open());
    // A boy of eight, 130 cm tall (his birthday a week ago, so he is eight whole years).
    TPatient boy;
    boy.namp = QStringLiteral("Young Patient");
    boy.b_date = QDate::currentDate().addYears(-8).addDays(-7);
    boy.sex = QStringLiteral("M");
    boy.height = 130;
    boy.weight = 27;
    boy.armcode_s = QStringLiteral("1001");
    // Inserted through insert_patient, so boy.id is filled for the selection and the lookup below.
    ASSERT_TRUE(insert_patient(*db, boy));
    const QString adult = addPatient(QStringLiteral("Grown Patient"), QStringLiteral("1001"));
    std::ignore = raw(QStringLiteral("UPDATE adpatient SET cdate='2026-10-01' WHERE id IN (?, ?)"), {boy.id, adult});
    selections.patients.add(boy.id);
    selections.patients.add(adult);
    ASSERT_TRUE(logic->toDevice()) << messages.join(';').toStdString();

    // What the device keeps, as it wrote its memory out on ending.
    sim.reset();
    QFile f(memoryFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<QString, QJsonArray> norms;
    for (const QJsonValue& p : QJsonDocument::fromJson(f.readAll()).object().value("patients").toArray())
        norms[p.toObject().value("id").toString()] = p.toObject().value("norms").toArray();
    ASSERT_EQ(norms.size(), 2u);

    // The expected child bounds come from the tables at indices [1][8], with HeightGroup picking
    // the height group for 130 cm.
    const int group = HeightGroup(tables->heightLimit[1][8], 130);
    const auto& sys = tables->sysLimit[1][8][static_cast<std::size_t>(group)];
    const auto& dia = tables->diaLimit[1][8][static_cast<std::size_t>(group)];
    const auto bound = [](double v) { return static_cast<int>(std::lround(v)); };
    const QJsonArray child = norms[boy.id];
    ASSERT_EQ(child.size(), 6);
    // The six values run systolic low and high, diastolic low and high, then pulse low and high. A
    // child's upper bounds are one below the table value, and every bound is rounded with lround.
    EXPECT_EQ(child[0].toInt(), bound(sys[0]));
    EXPECT_EQ(child[1].toInt(), bound(sys[1] - 1));
    EXPECT_EQ(child[2].toInt(), bound(dia[0]));
    EXPECT_EQ(child[3].toInt(), bound(dia[1] - 1));
    // The pulse bounds are not the percentiles' business.
    EXPECT_EQ(child[4].toInt(), bound(set.row(kHR)->Min));
    EXPECT_EQ(child[5].toInt(), bound(set.row(kHR)->Max));
    // The child's bounds are not the set's own.
    EXPECT_NE(child[1].toInt(), bound(set.row(kSBP)->Max));

    const QJsonArray grown = norms[adult];
    ASSERT_EQ(grown.size(), 6);
    // The adult gets the set's own minima and maxima, without the one taken off.
    EXPECT_EQ(grown[0].toInt(), bound(set.row(kSBP)->Min));
    EXPECT_EQ(grown[1].toInt(), bound(set.row(kSBP)->Max));
    EXPECT_EQ(grown[2].toInt(), bound(set.row(kDBP)->Min));
    EXPECT_EQ(grown[3].toInt(), bound(set.row(kDBP)->Max));
}

TEST_F(DevicePanelTest, OperationsDeleteTheTickedPatientsAndEraseTheMemory)
{
    // Five device patients, of whom only DEV-3 has a measurement.
    QJsonArray five;
    for (int i = 1; i <= 5; ++i)
        five.append(device_patient(QStringLiteral("DEV-%1").arg(i), QStringLiteral("Patient %1").arg(i),
                                   QStringLiteral("1001"), i == 3 ? 1 : 0));
    start(five);
    ASSERT_TRUE(logic->open());
    ASSERT_TRUE(logic->showOperations());
    ASSERT_EQ(logic->entries().size(), 5u);
    // Positions 1 and 4 are DEV-2 and DEV-5.
    logic->setTicked(1, true);
    logic->setTicked(4, true);
    ASSERT_TRUE(logic->deletePatients());
    // Positions were sent last to first: exactly patients 2 and 5 are gone.
    QStringList left;
    for (const DeviceDirectoryEntry& e : logic->entries())
        left << e.id;
    EXPECT_EQ(left, (QStringList{"DEV-1", "DEV-3", "DEV-4"}));
    EXPECT_EQ(logic->list(), DevicePanelLogic::List::operations);

    // Position 1 is now DEV-3; its one measurement is deleted, while the patient stays listed.
    logic->setTicked(1, true);
    ASSERT_TRUE(logic->deleteMeasurements());
    EXPECT_EQ(logic->entries().at(1).measurements, 0);
    // Erasing the memory leaves the device list empty.
    ASSERT_TRUE(logic->eraseMemory());
    EXPECT_TRUE(logic->entries().empty());
    // Both operations only have to report success against the simulator.
    EXPECT_TRUE(logic->synchronize());
    EXPECT_TRUE(logic->setServerParameters());
}

TEST_F(DevicePanelTest, NoDeviceOnThePortSaysSo)
{
    // No simulator is started, so nothing answers on the port. Because start isn't called, the
    // logic is built and its messages are connected here by hand.
    logic = std::make_unique<DevicePanelLogic>(*db, options, selections);
    QObject::connect(logic.get(), &DevicePanelLogic::messageRaised, [this](const QString& m) { messages << m; });
    EXPECT_FALSE(logic->open());
    EXPECT_FALSE(logic->panelShown());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Check connection, power and port number")});
}

TEST(DevicePanelTimeLeft, FollowsThePaceOfTheReadingsSoFar)
{
    // The fields, in order, are elapsed ms, readings done, readings left in the current
    // measurement, measurements to come, readings per measurement and the expected result. The
    // pace is readings done over elapsed time, for example 1000 in 2000 ms; with none done there
    // is no pace, and the answer is -1 whatever the time.
    struct Case {
        qint64 elapsedMs;
        int done, leftNow, toCome;
        double perMeasurement;
        int seconds;
    } cases[] = {
        {0, 0, 100, 3, 100, -1},          // nothing arrived yet: no pace
        {1000, 0, 100, 3, 100, -1},
        {1000, 1000, 0, 0, 0, 0},          // the last reading is in
        {2000, 1000, 500, 0, 0, 1},        // 500 readings a second
        {2000, 1000, 500, 2, 1000, 5},     // 2500 left at 500 a second
        {3000, 1000, 1, 0, 0, 1},          // a part of a second is a second
    };
    for (const Case& c : cases)
        EXPECT_EQ(DevicePanelLogic::seconds_left(c.elapsedMs, c.done, c.leftNow, c.toCome, c.perMeasurement), c.seconds)
            << c.elapsedMs << " " << c.done;
}

}
}
