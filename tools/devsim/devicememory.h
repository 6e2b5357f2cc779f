#pragma once

#include "devsim/scenario.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace tv::devsim {

struct StoredMeasurement
{
    QByteArray id; // 30 characters as the device holds them
    QDateTime time;
    int rate = 30;        // compression rate the device used
    int controlMark = 0;  // 0 ordinary, 128 not to be analysed, other values: control measurement
    std::vector<std::int32_t> readings;
    // What the simulated patient really had, when the device made the readings itself.
    int trueSbp = 0;
    int trueDbp = 0;
    int trueHr = 0;
};

struct DevicePatient
{
    // Texts are kept as the device's bytes (code page 1251), without trailing blanks or NULs.
    QByteArray id;   // up to 30 characters
    QByteArray name; // up to 28 characters
    int height = 170;
    int weight = 70;
    int sex = 1; // 1 male
    int birthDayNumber = 0; // days since 30 December 1899; 0 unknown
    // sad_low, sad_hi, dad_low, dad_hi, pulse_low, pulse_hi
    std::array<int, 6> alarm{90, 140, 50, 90, 50, 100};
    std::array<int, 6> critical{80, 180, 40, 110, 40, 130};
    std::array<int, 6> norms{100, 139, 60, 89, 55, 90};
    int transfersToAdd = 0;
    QByteArray awp; // up to 13 characters
    std::vector<StoredMeasurement> measurements;
};

// What the device keeps in its own memory: the patients loaded from a workstation, the
// measurements it took on its own, the calibration of those readings, the clock and the
// data-server parameters.
class DeviceMemory
{
public:
    static constexpr int MaxPatients = 100;
    static constexpr int MaxReadings = 10001;

    std::vector<DevicePatient> patients;
    std::int32_t scale100 = 947700;
    std::int32_t zeroOffset = 120000;
    qint64 clockOffsetSeconds = 0; // device clock minus host clock, set by 0x0A
    std::array<QByteArray, 6> serverFrames;
    std::vector<int> keysPressed; // the device's own menu keys, in order

    bool load(const QString& path, QString* error);
    bool save(const QString& path, QString* error) const;

    // K patients with M measurements each, all taken by the simulated device itself.
    void preload(int patientCount, int measurementCount, const Scenario& scenario, std::uint64_t seed);

    // A measurement as the device takes it on its own: inflate at the stored rate to 45 mmHg
    // above systolic pressure.
    StoredMeasurement record(const Scenario& scenario, int sbp, int dbp, int hr, int rate, std::uint64_t seed) const;

    static QByteArray makeMeasurementId(std::uint64_t seed, const QDateTime& time);
    static int dayNumber(const QDate& date);
    static QDate fromDayNumber(int day);
    // Device bytes <-> text of the memory file (code page 1251 where available).
    static QByteArray toDeviceText(const QString& text, int maxLength);
    static QString fromDeviceText(const QByteArray& bytes);
    static QByteArray trimmed(const QByteArray& bytes);
};

} // namespace tv::devsim
