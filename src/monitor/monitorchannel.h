#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace tv {

// One monitoring channel: a patient measured on his own device at a fixed interval. The
// record is also the layout of the state file, so it converts to and from its 888 bytes;
// the bytes it does not use are carried along unchanged.
struct MonitorChannel {
    static constexpr int kRecordSize = 888;
    static constexpr int kTableParameters = 11;

    enum State : int32_t { Off = 0, On = 1, NotConducted = 2, Incorrect = 3, ParametersAlarm = 4 };
    enum Alarm : int32_t { NoAlarm = 0, AlarmNotConducted = 1, AlarmIncorrect = 2, AlarmFilter = 3 };

    int32_t port = 1;
    int32_t portType = 1;         // 0 COM, 1 USB, 2 BT, 3 Transtek
    int32_t rate = 30;            // compression rate of this channel's measurements
    double interval = 2.0;        // minutes between measurements
    QString conditions = QStringLiteral("While in rest");
    uint8_t resultsTable = 1;
    int32_t trendDisplay = 1;
    int32_t graphCount = 3;
    std::array<int32_t, 3> graphParameters{0, 1, 7};
    std::array<int32_t, kTableParameters> tableParameters{3, 4, 8, 9, 10, 11, 12, 13, 14, 18, 19};
    int32_t stopPressure = 0;     // mmHg; 0 = Auto
    int32_t state = Off;
    uint8_t active = 0;
    QDateTime lastTime;           // base of the interval
    QDateTime seriesTime;         // the last measurement, base of the series spacing
    int32_t alarm = NoAlarm;
    int32_t seriesCounter = 0;
    int32_t seriesLength = 1;     // 1..3
    QString patientId;
    QString patientName;
    QString alarmFilter;          // path of the alarm filter file; empty: none
    QString normativeSet = QStringLiteral("While in rest");
    int32_t measurementsLeft = 0;
    int32_t plannedMeasurements = 0; // 0: unlimited

    // The record's bytes as last read (or zeros): fields not named above live here.
    QByteArray raw = QByteArray(kRecordSize, '\0');

    // The defaults, both time fields `now`.
    static MonitorChannel defaults(const QDateTime& now);
    bool hasPatient() const { return !patientId.isEmpty(); }
    // The interval as a real duration: whole minutes, and the fraction rounded to whole
    // seconds (0.5 is 30 s, 90 is 90 minutes).
    qint64 intervalSeconds() const;
    QDateTime dueTime() const { return lastTime.addSecs(intervalSeconds()); }
    // Graph parameters outside the measurement fields 0..19 read as 0.
    void clampGraphParameters();

    QByteArray toBytes() const;
    // A record of the wrong size reads as all zero (state 0).
    static MonitorChannel fromBytes(const QByteArray& bytes);
};

// The date-time of a day number (days since 30.12.1899, the time of day as the fraction);
// invalid for 0 or a value that is not a date.
QDateTime moment_of_day_number(double dayNumber);

} // namespace tv
