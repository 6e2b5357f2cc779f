/*
 * Checks the simulated device's patient memory: a JSON fixture is loaded, its fields checked,
 * saved to a copy and read back unchanged. Preloading from a scenario is then checked to repeat
 * for one seed and to stop at the patient limit.
 */
#include "devsim/devicememory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::devsim {
namespace {

TEST(DeviceMemoryFile, LoadsPatientsReadingsAndGeneratedMeasurementsAndSavesThemBack)
{
    DeviceMemory mem;
    QString error;
    ASSERT_TRUE(mem.load(QStringLiteral(DEVSIM_FIXTURES "/memory.json"), &error)) << error.toStdString();
    EXPECT_EQ(mem.scale100, 950012);
    EXPECT_EQ(mem.zeroOffset, -4321);
    ASSERT_EQ(mem.patients.size(), 2u);

    const DevicePatient& p = mem.patients[0];
    EXPECT_EQ(p.id, QByteArray("CLINIC-000017"));
    // The device keeps names in code page 1251: one byte per Cyrillic letter.
    EXPECT_EQ(p.name.size(), 14);
    EXPECT_EQ(static_cast<unsigned char>(p.name[0]), 0xD1);
    // name holds the stored bytes unchanged, and fromDeviceText gives the readable text only when
    // asked.
    EXPECT_EQ(DeviceMemory::fromDeviceText(p.name), QStringLiteral("Смирнова Ольга"));
    EXPECT_EQ(DeviceMemory::fromDayNumber(p.birthDayNumber), QDate(1961, 4, 12));
    EXPECT_EQ(p.alarm, (std::array<int, 6>{95, 145, 55, 92, 50, 100}));

    ASSERT_EQ(p.measurements.size(), 2u);
    const StoredMeasurement& given = p.measurements[0];
    EXPECT_EQ(given.readings, (std::vector<std::int32_t>{100, -200, 300000, -8388608}));
    EXPECT_EQ(given.controlMark, 129);
    EXPECT_EQ(given.rate, 28);
    EXPECT_EQ(given.time, QDateTime(QDate(2026, 10, 5), QTime(7, 45)));
    // A measurement given by its patient is taken by the simulated device at load time.
    const StoredMeasurement& made = p.measurements[1];
    EXPECT_GT(made.readings.size(), 1000u);
    EXPECT_EQ(made.trueSbp, 142);
    EXPECT_EQ(made.id.size(), 30);
    EXPECT_EQ(made.id.indexOf('z'), 16); // 11 random characters, the day number, "z", the fraction

    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.json"));
    // The copy lives in a temporary directory. Reloading it must give the same name bytes, day
    // number, generated readings and id, so save writes what load produced rather than generating
    // the measurement again.
    ASSERT_TRUE(mem.save(copy, &error)) << error.toStdString();
    DeviceMemory again;
    ASSERT_TRUE(again.load(copy, &error)) << error.toStdString();
    ASSERT_EQ(again.patients.size(), 2u);
    EXPECT_EQ(again.patients[0].name, p.name);
    EXPECT_EQ(again.patients[0].birthDayNumber, p.birthDayNumber);
    EXPECT_EQ(again.patients[0].measurements[1].readings, made.readings);
    EXPECT_EQ(again.patients[0].measurements[1].id, made.id);
    EXPECT_EQ(again.scale100, 950012);

    // A failed load must leave a message in error, not just return false.
    EXPECT_FALSE(mem.load(dir.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DeviceMemoryFile, PreloadIsDeterministicAndCappedAtAHundredPatients)
{
    const Scenario sc = *Scenario::parse(QStringLiteral("memory:3x2"));
    DeviceMemory a, b;
    // Same counts, scenario and seed 9 for both: ids and the generated readings of the second
    // measurement must match patient by patient.
    a.preload(3, 2, sc, 9);
    b.preload(3, 2, sc, 9);
    ASSERT_EQ(a.patients.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(a.patients[i].measurements.size(), 2u);
        EXPECT_EQ(a.patients[i].id, b.patients[i].id);
        EXPECT_EQ(a.patients[i].measurements[1].readings, b.patients[i].measurements[1].readings);
    }
    DeviceMemory full;
    // Asking for 150 patients yields only MaxPatients.
    full.preload(150, 0, sc, 1);
    EXPECT_EQ(full.patients.size(), static_cast<size_t>(DeviceMemory::MaxPatients));
}

} // namespace
} // namespace tv::devsim
