// The device-memory transfer against the simulated device's memory over the in-memory cable.
#include "device/blockcommand.h"
#include "device/memorystream.h"
#include "device/memorytransfer.h"
#include "devsim/deviceoptions.h"
#include "devsim/simulateddevice.h"
#include "support/eventloop.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace tv {
namespace {

// Builds n readings that rise by 7 a step with a drop of up to 4000 repeating every five, so any
// lost or reordered reading shows. For example, from=100000 gives 100000, 99007, 98014, 97021,
// 96028, 100035.
std::vector<int32_t> ramp(int n, int32_t from)
{
    std::vector<int32_t> r;
    for (int i = 0; i < n; ++i)
        r.push_back(from + 7 * i - (i % 5) * 1000);
    return r;
}

// Gives a patient one stored measurement per entry of readingCounts. Measurement k is named id +
// "-Mk", starts its ramp at 100000+10k and is timed k minutes past the hour. Only the second
// carries control mark 128, so a test can check the mark travels.
devsim::DevicePatient patient(const QByteArray& id, const QByteArray& name, std::vector<int> readingCounts)
{
    devsim::DevicePatient p;
    p.id = id;
    p.name = name;
    p.awp = "1001";
    p.birthDayNumber = 25000;
    int k = 0;
    for (int n : readingCounts) {
        devsim::StoredMeasurement m;
        m.id = id + "-M" + QByteArray::number(++k);
        m.time = QDateTime(QDate(2026, 11, 2), QTime(8, k));
        m.readings = ramp(n, 100000 + 10 * k);
        m.controlMark = k == 2 ? 128 : 0;
        p.measurements.push_back(m);
    }
    return p;
}

// Everything a sink is asked, kept in memory; the database sink is tested through tavrin-admin.
struct RecordingSink : DeviceMeasurementSink
{
    // Keyed the same way in hasMeasurement and storeMeasurement, so measurements stored by one
    // transfer are seen by the next.
    std::map<QString, DeviceMeasurement> stored;  // patient id + "/" + measurement id
    QStringList insertedPatients;

    bool hasMeasurement(const QString& patientId, const QString& idM) override
    {
        return stored.count(patientId + QLatin1Char('/') + idM) > 0;
    }
    bool insertPatient(const DevicePatientRecord& r, QString&) override
    {
        insertedPatients.append(r.id);
        // Never fails and only records the id.
        return true;
    }
    bool storeMeasurement(const QString& patientId, const DeviceMeasurement& m, double, int32_t, QString&) override
    {
        // A repeated key replaces the earlier measurement. The double and int32_t arguments are
        // ignored.
        stored[patientId + QLatin1Char('/') + m.id] = m;
        return true;
    }
};

// Puts a DeviceMemoryLink on the host end of an in-memory stream pair, with a simulated device on
// the other end. The device works on memory, which tests inspect after a transfer. Every byte the
// host sends is cut into frames for later counting.
struct Bench
{
    // Members are destroyed in reverse order, so the link goes before the device, and the device
    // before the streams and memory it was given.
    devsim::DeviceMemory memory;
    std::unique_ptr<MemoryStream> host;
    std::unique_ptr<MemoryStream> deviceEnd;
    std::unique_ptr<devsim::SimulatedDevice> device;
    std::unique_ptr<DeviceMemoryLink> link;
    QList<QByteArray> sent;  // every 16-byte frame the workstation sent
    // Holds the start of a frame whose remaining bytes have not arrived yet.
    QByteArray pending;
    // Sees each frame before the device does.
    std::function<void(const QByteArray&)> onFrame;

    explicit Bench(std::vector<devsim::DevicePatient> patients)
    {
        test::ensure_application();
        memory.patients = std::move(patients);
        auto [h, d] = MemoryStream::createPair();
        host = std::move(h);
        deviceEnd = std::move(d);
        deviceEnd->open();
        host->open();
        QObject::connect(deviceEnd.get(), &ByteStream::bytesArrived, [this](const QByteArray& b) {
            pending += b;
            // Arrivals can split or join frames, so bytes are buffered and cut into kBlockSize
            // pieces. The frame is appended to sent before onFrame runs, so a hook already sees it
            // in sentCodes.
            while (pending.size() >= kBlockSize) {
                sent.append(pending.left(kBlockSize));
                pending.remove(0, kBlockSize);
                if (onFrame)
                    onFrame(sent.last());
            }
        });
        devsim::DeviceOptions options;
        // A large time scale shortens the simulated device's delays so whole transfers finish
        // quickly.
        options.timeScale = 1000.0;
        device = std::make_unique<devsim::SimulatedDevice>(deviceEnd.get(), options, &memory);
        device->beginSession();
        link = std::make_unique<DeviceMemoryLink>(host.get(), 2);
        link->setPauseScale(0.02);
        // The cut-off test lowers this limit to 300 ms so a closed cable is noticed quickly.
        link->setSilenceLimitMs(2000);
    }

    // Returns the second byte of each sent frame whose first byte equals code, in send order. An
    // empty list means no such frame was sent.
    QList<int> sentCodes(int code) const
    {
        QList<int> params;
        for (const QByteArray& f : sent)
            if (static_cast<uint8_t>(f[0]) == code)
                params.append(static_cast<uint8_t>(f[1]));
        return params;
    }

    DeviceMemoryLink::Result directory(std::vector<DeviceDirectoryEntry>& e, std::vector<DevicePatientRecord>& r,
                                       const QStringList& known = {})
    {
        // A patient counts as known only if listed in known, and is then named "db:" + id. The
        // directory test shows known patients take this name while new ones keep the device's.
        return link->readDirectory(e, r, [known](const QString& id, QString& name) {
            name = QStringLiteral("db:") + id;
            return known.contains(id);
        });
    }

    // Reads the directory again and asks write_to_pc for every position from 1 to n. Frames from
    // every call accumulate in sent, so counts taken across calls must subtract earlier ones.
    DeviceTransferSummary writeAll(bool fast, RecordingSink& sink)
    {
        std::vector<DeviceDirectoryEntry> e;
        std::vector<DevicePatientRecord> r;
        EXPECT_EQ(directory(e, r), DeviceMemoryLink::Result::Done);
        std::vector<int> all;
        for (int p = 1; p <= static_cast<int>(e.size()); ++p)
            all.push_back(p);
        return write_to_pc(*link, e, r, all, fast, sink);
    }
};

TEST(MemoryTransfer, PresenceCheckLogsAndFailsOnASilentLine)
{
    Bench b({});
    EXPECT_TRUE(b.link->presenceCheck());
    EXPECT_TRUE(b.link->serviceLog().last().endsWith(QLatin1String("ack ok")));
    b.deviceEnd->close();  // the cable is pulled
    // Closing the device end makes the next check time out, and the host stream is closed as a
    // result.
    EXPECT_FALSE(b.link->presenceCheck());
    EXPECT_TRUE(b.link->serviceLog().last().endsWith(QLatin1String("ack timeout")));
    EXPECT_FALSE(b.host->isOpen());
}

TEST(MemoryTransfer, DirectoryListsKnownAndNewPatientsAndCutsPaddedNames)
{
    struct Case {
        const char* what;
        std::vector<devsim::DevicePatient> patients;
        QStringList known;
        QStringList names;
        int directoryFrames;
        int recordParts;
    };
    // Each patient costs three directory frames (code 0x04). Each new patient also costs seven
    // record-part frames (code 0x08), while the known one costs none, so a known and a new patient
    // give 6 and 7.
    const Case cases[] = {
        {"empty device", {}, {}, {}, 0, 0},
        {"known and new",
         {patient("K1", "Device Name", {3}), patient("N2", "Newcomer", {})},
         {"K1"},
         {"db:K1", "Newcomer"},
         6,
         7},
        {"name padded with control bytes",
         {patient("N3", QByteArray("  Short\x01\x02tail\x03", 15), {})},
         {},
         {"Short"},
         3,
         7},
    };
    for (const Case& c : cases) {
        Bench b(c.patients);
        std::vector<DeviceDirectoryEntry> e;
        std::vector<DevicePatientRecord> r;
        ASSERT_EQ(b.directory(e, r, c.known), DeviceMemoryLink::Result::Done) << c.what;
        QStringList names;
        for (const DeviceDirectoryEntry& x : e) {
            names.append(x.name);
            EXPECT_EQ(x.isNew, !c.known.contains(x.id)) << c.what;
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(b.sentCodes(0x04).size(), c.directoryFrames) << c.what;
        EXPECT_EQ(b.sentCodes(0x08).size(), c.recordParts) << c.what;
    }
}

TEST(MemoryTransfer, NewPatientRecordReadsBackWhole)
{
    // A 30-character id and a 28-character name must come back unchanged, along with every numeric
    // field set below.
    devsim::DevicePatient p = patient("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Ivanova Anna Petrovna Smirno", {1});
    p.height = 168;
    p.weight = 61;
    p.sex = 1;
    p.alarm = {91, 141, 51, 91, 52, 101};
    p.critical = {81, 181, 41, 111, 42, 131};
    p.awp = QByteArray("AWP\x01" "000000013");
    Bench b({p});
    std::vector<DeviceDirectoryEntry> e;
    std::vector<DevicePatientRecord> r;
    ASSERT_EQ(b.directory(e, r), DeviceMemoryLink::Result::Done);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(e[0].id, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
    EXPECT_EQ(e[0].measurements, 1);
    EXPECT_EQ(r[0].name, QStringLiteral("Ivanova Anna Petrovna Smirno"));
    EXPECT_EQ(r[0].awp, QStringLiteral("AWP 000000013"));  // control bytes become blanks, not a cut
    EXPECT_EQ(r[0].birthDay, 25000);
    EXPECT_EQ((std::array<int, 4>{r[0].height, r[0].weight, r[0].sex, r[0].alarm[5]}), (std::array<int, 4>{168, 61, 1, 101}));
    EXPECT_EQ(r[0].critical, (std::array<int, 6>{81, 181, 41, 111, 42, 131}));
}

TEST(MemoryTransfer, FastKeepsEveryReadingNormalAllButTheLast)
{
    // Fast mode keeps every reading and sends 0x0C frames. Normal mode drops the last reading and
    // sends 0x02 frames instead; the two never mix.
    for (bool fast : {true, false}) {
        Bench b({patient("P1", "One", {301, 302})});
        RecordingSink sink;
        const DeviceTransferSummary s = b.writeAll(fast, sink);
        EXPECT_EQ(s.stored, 2) << fast;
        for (const devsim::StoredMeasurement& m : b.memory.patients[0].measurements) {
            const DeviceMeasurement& got = sink.stored.at(QStringLiteral("P1/") + QString::fromLatin1(m.id));
            std::vector<int32_t> expected = m.readings;
            if (!fast)
                expected.pop_back();
            EXPECT_EQ(got.readings, expected) << (fast ? "fast " : "normal ") << m.id.constData();
            EXPECT_EQ(got.controlMark, m.controlMark);
            EXPECT_EQ(got.time, m.time);
        }
        EXPECT_EQ(b.sentCodes(0x0C).isEmpty(), !fast);
        EXPECT_EQ(b.sentCodes(0x02).isEmpty(), fast);
    }
}

TEST(MemoryTransfer, ASecondTransferSkipsWhatIsStored)
{
    Bench b({patient("P1", "One", {120, 130}), patient("P2", "Two", {140})});
    RecordingSink sink;
    // The second run finds all three keys through hasMeasurement, so it skips them without sending
    // any more 0x0C frames.
    EXPECT_EQ(b.writeAll(true, sink).stored, 3);
    const int readsBefore = b.sentCodes(0x0C).size();
    const DeviceTransferSummary again = b.writeAll(true, sink);
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.skipped, 3);
    EXPECT_EQ(sink.stored.size(), 3u);
    EXPECT_EQ(b.sentCodes(0x0C).size(), readsBefore);  // no readings asked for again
}

TEST(MemoryTransfer, DeletingPatientsGoesFromTheLastPosition)
{
    Bench b({patient("A", "a", {}), patient("B", "b", {}), patient("C", "c", {}), patient("D", "d", {}),
             patient("E", "e", {})});
    // deletePatients returns before the device has answered, so the test polls until both 0x0E
    // frames are out. Sending position 5 before 2 means deleting E first leaves B still at
    // position 2.
    b.link->deletePatients({2, 5});
    ASSERT_TRUE(test::wait_until([&] { return b.sentCodes(0x0E).size() == 2; }));
    EXPECT_EQ(b.sentCodes(0x0E), (QList<int>{5, 2}));
    QStringList left;
    for (const devsim::DevicePatient& p : b.memory.patients)
        left.append(QString::fromLatin1(p.id));
    EXPECT_EQ(left, (QStringList{"A", "C", "D"}));
}

TEST(MemoryTransfer, ADeviceBeyondItsLimitsIsRefusedAndNothingOfItStored)
{
    {
        std::vector<devsim::DevicePatient> many;
        // This makes one patient more than kDeviceMaxPatients. The whole directory is refused
        // before any directory frame, and the problem text names the count.
        for (int i = 0; i <= kDeviceMaxPatients; ++i)
            many.push_back(patient("P" + QByteArray::number(i), "x", {}));
        Bench b(many);
        std::vector<DeviceDirectoryEntry> e;
        std::vector<DevicePatientRecord> r;
        EXPECT_EQ(b.directory(e, r), DeviceMemoryLink::Result::Refused);
        EXPECT_TRUE(b.link->problem().contains(QLatin1String("101 patients"))) << b.link->problem().toStdString();
        EXPECT_TRUE(e.empty());
        EXPECT_TRUE(b.sentCodes(0x04).isEmpty());
    }
    for (bool fast : {true, false}) {
        // Only the oversized middle measurement is refused. The third is still stored, and in
        // normal mode it loses its last reading like any other.
        Bench b({patient("P1", "One", {200, kDeviceMaxReadings + 1, 210})});
        RecordingSink sink;
        const DeviceTransferSummary s = b.writeAll(fast, sink);
        EXPECT_EQ(s.stored, 2);
        EXPECT_EQ(s.refused, 1);
        ASSERT_EQ(s.problems.size(), 1);
        EXPECT_TRUE(s.problems[0].contains(QLatin1String("10002 readings"))) << s.problems[0].toStdString();
        EXPECT_EQ(sink.stored.count(QStringLiteral("P1/P1-M2")), 0u);
        EXPECT_EQ(sink.stored.at(QStringLiteral("P1/P1-M3")).readings.size(), fast ? 210u : 209u);
    }
}

// The cable pulled after the first measurement, or Back pressed: what arrived whole stays,
// the measurement under way is not stored.
TEST(MemoryTransfer, ATransferCutOffKeepsOnlyWholeMeasurements)
{
    for (bool pulled : {true, false}) {
        for (bool fast : {true, false}) {
            Bench b({patient("P1", "One", {3000, 3000, 3000})});
            b.link->setSilenceLimitMs(300);
            // Short silence and resend limits let the closed cable be detected within the test.
            b.link->setResendMs(100);
            RecordingSink sink;
            // While the second measurement's readings are under way.
            b.onFrame = [&](const QByteArray& f) {
                const int code = static_cast<uint8_t>(f[0]);
                const bool midway = code == 0x0C || (code == 0x02 && static_cast<uint8_t>(f[2]) == 200);
                if (sink.stored.size() == 1 && midway) {
                    if (pulled)
                        b.deviceEnd->close();
                    else
                        b.link->cancel();
                }
            };
            const DeviceTransferSummary s = b.writeAll(fast, sink);
            const char* what = pulled ? (fast ? "pulled, fast" : "pulled, normal") : (fast ? "back, fast" : "back, normal");
            EXPECT_EQ(s.stored, 1) << what;
            EXPECT_EQ(sink.stored.size(), 1u) << what;
            EXPECT_EQ(s.linkLost, pulled) << what;
            EXPECT_EQ(s.cancelled, !pulled) << what;
            if (pulled) {
                ASSERT_FALSE(s.problems.isEmpty()) << what;
                EXPECT_TRUE(s.problems.last().contains(QLatin1String("of 3000 readings"))) << s.problems.last().toStdString();
            }
        }
    }
}

TEST(MemoryTransfer, LoadingAPatientStoresItInTheDeviceAsSent)
{
    Bench b({patient("OLD", "Old", {5})});
    DeviceLoadPatient p;
    p.record.id = QStringLiteral("NEW-PATIENT-0001");
    p.record.name = QStringLiteral("Petrov Petr");
    p.record.height = 181;
    p.record.sex = 1;
    p.record.birthDay = 24000;
    p.record.alarm = {90, 140, 50, 90, 50, 100};
    p.record.critical = {80, 180, 40, 110, 40, 130};
    p.record.awp = QStringLiteral("2001");
    // The fractional weight and norms are rounded when written, 79.6 to 80 and 100.4 to 100. The
    // new patient is appended after the one already stored.
    p.weight = 79.6;
    p.norms = {100.4, 139, 60, 89, 55, 90};
    p.transfersToAdd = 3;
    ASSERT_EQ(b.link->loadPatient(p), DeviceMemoryLink::Result::Done) << b.link->problem().toStdString();
    ASSERT_EQ(b.memory.patients.size(), 2u);
    const devsim::DevicePatient& got = b.memory.patients[1];
    EXPECT_EQ(got.id, QByteArray("NEW-PATIENT-0001"));
    EXPECT_EQ(got.name, QByteArray("Petrov Petr"));
    EXPECT_EQ((std::array<int, 5>{got.height, got.weight, got.sex, got.birthDayNumber, got.transfersToAdd}),
              (std::array<int, 5>{181, 80, 1, 24000, 3}));
    EXPECT_EQ(got.norms, (std::array<int, 6>{100, 139, 60, 89, 55, 90}));
    EXPECT_EQ(got.critical, p.record.critical);
    EXPECT_EQ(got.awp, QByteArray("2001"));
}

TEST(MemoryTransfer, LoadingIsStoppedByAMissingAwpCodeOrSelfControlPeriod)
{
    const QDate ok(2025, 1, 1);
    struct Case {
        std::vector<DeviceLoadCandidate> patients;
        QString message;
    };
    // An AWP code of "0" or "" is refused, while "2" is accepted. An old or missing self-control
    // date is refused. Ids are listed in input order under each heading, and both headings are
    // joined by a blank line. No problems gives an empty message.
    const Case cases[] = {
        {{{"A", "1001", ok}, {"B", "2", ok}}, {}},
        {{{"A", "0", ok}, {"B", "1001", ok}, {"C", "", ok}}, "Set AWP code in requisites and patient cards:\nA\nC"},
        {{{"A", "1001", QDate(2010, 12, 31)}, {"B", "1001", {}}}, "Set self-control period in patient cards:\nA\nB"},
        {{{"A", "0", QDate(2010, 1, 1)}},
         "Set AWP code in requisites and patient cards:\nA\n\nSet self-control period in patient cards:\nA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device_load_problems(c.patients), c.message);
}

}  // namespace
}  // namespace tv
