#pragma once

#include "analysis/measurementvalues.h"
#include "db/txfilter.h"
#include "monitor/channelstatistics.h"
#include "monitor/monitorchannel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace tv {

struct TOptionData;

// What one monitoring measurement came to, as the measuring side reports it.
struct ChannelOutcome {
    bool conducted = false;     // the device measured (result code 0)
    bool stored = false;        // the store took it (a row, or the pending store)
    int analysisCode = 0;       // 0: analysed
    bool artefact = false;      // the analysis advises to repeat the measurement
    bool oscillationSeries = true;
    MeasurementValues values;   // the analysed measurement
    QString conditions;
    int age = 0;
    QString queue;
};

// The measuring side of a run: one measurement of a channel's patient on the channel's
// device, analysed and stored. `done` is called once, later, from the event loop; false
// from begin() means it could not even start (the port could not be opened).
class ChannelMeasurer {
public:
    using Done = std::function<void(const ChannelOutcome&)>;
    virtual ~ChannelMeasurer() = default;
    virtual bool begin(int channel, const MonitorChannel& record, Done done) = 0;
};

// Per-channel working data beside the record.
struct ChannelWork {
    static constexpr int kCurrentCapacity = 50;
    ChannelStatistics current{kCurrentCapacity};
    ChannelStatistics level{1};
    ChannelStatistics dynamics{1};
    QList<TXFilter> alarmRows;
    int alertCounter = 0;
    QString alertText;
    MeasurementValues last;
    bool hasLast = false;
};

// The alert window's content: shown for a channel that needs the nurse.
struct AlertNote {
    bool visible = false;
    int channel = 0;            // 0..9
    QString patient;
    int state = 0;              // the channel's state: 2 device, 3 oscillogram, 4 parameters
    QString text;               // the filter's lines (state 4)
};

// The information window at the end of a limited run.
struct InformationNote {
    bool visible = false;
    QString patient;
    int planned = 0;
};

// The monitoring run without its windows: ten channel records and their statistics, the
// one-second tick that measures whichever channel is due, the judgement of each result
// (quality, control level, dynamics, alarm filter), alarms and their alerts, the log and
// the files under system/. Time comes from an injected clock.
class MonitorRun {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kChannels = 10;
    static constexpr int kAlertThreshold = 3;      // consecutive alarms before a delayed alert
    static constexpr int kAlertDelaySeconds = 10;  // re-measure after an alarm that waits
    static constexpr int kSeriesSpacingSeconds = 120;

    MonitorRun(TOptionData& options, ChannelMeasurer& measurer, Clock clock = {});

    // Opening: defaults, the state file, the alarm filters and the statistics files. True
    // when channels were switched on when the state was written (a run to resume).
    bool open();
    // Channels with a patient that are switched on.
    int activeChannels() const;

    void start();
    // As Start, but the channels keep their times, so what fell due while the program was
    // down is measured at once (once, not once per missed interval).
    void resume();
    void stop();
    bool running() const { return m_running; }
    bool measuring() const { return m_measuring >= 0; }
    int measuringChannel() const { return m_measuring; }

    // The one-second timer: measures the channels that are due, in order.
    void tick();

    // --- the current channel and its buttons
    int current() const { return m_current; }
    void setCurrent(int channel);
    // A click on a channel's status: on (1) or off (0). Empty, or "Please select patient".
    QString toggleChannel(int channel);
    void setLevel();
    void eraseLast();
    void eraseAll();
    // Ctrl+R: every channel back to its defaults, without patients or filters.
    void resetAll();
    // Alert window: "Close" and "Measure now" (on the current channel).
    void closeAlert();
    void measureNow();
    void closeInformation() { m_information.visible = false; }
    // Shows an earlier measurement as the channel's latest value (nothing is written).
    void showValues(int channel, const MeasurementValues& values, const QDateTime& at);
    // Loads the channel's alarm filter rows from its file (none when it has no filter).
    void loadAlarmFilter(int channel);

    // --- what the windows show
    const MonitorChannel& channel(int i) const { return m_channels.at(static_cast<size_t>(i)); }
    MonitorChannel& channel(int i) { return m_channels.at(static_cast<size_t>(i)); }
    const ChannelWork& work(int i) const { return m_work.at(static_cast<size_t>(i)); }
    const AlertNote& alert() const { return m_alert; }
    const InformationNote& information() const { return m_information; }
    // "Control the oscillogram\r\nquality visually" after a measurement without its series.
    QString hint() const { return m_hint; }
    void clearHint() { m_hint.clear(); }
    const QStringList& log() const { return m_log; }
    void clearLog();
    // Seconds until the channel's next measurement (negative: due), and the series
    // measurements still to come (0 outside a series).
    qint64 secondsToNext(int channel) const;
    int seriesLeft(int channel) const;
    QDateTime now() const;

    // --- files
    QString stateFile() const;
    QString logFile() const;
    QString statisticsFile(int channel, const QString& suffix) const;   // "" for ".sd"
    bool saveState() const;
    bool saveLog() const;
    void saveStatistics(int channel) const;
    void loadStatistics(int channel);

    // Called when something shown changed (a result, an alert, a state).
    std::function<void()> changed;

private:
    void scanFrom(int first);
    bool due(int c, const QDateTime& now) const;
    void begin(int c);
    void finish(int c, const ChannelOutcome& o);
    void accept(int c, const ChannelOutcome& o, const QDateTime& now);
    void handleAlarm(int c, const QDateTime& now);
    void showAlert(int c);
    void computeDynamics(int c);
    StatisticsEntry entryOf(int c, const MeasurementValues& values, const QDateTime& at) const;
    void addLog(const QDateTime& now, const QString& text);
    void notify();

    TOptionData& m_opt;
    ChannelMeasurer& m_measurer;
    Clock m_clock;
    std::array<MonitorChannel, kChannels> m_channels;
    std::array<ChannelWork, kChannels> m_work;
    bool m_running = false;
    int m_measuring = -1;
    int m_current = 0;
    bool m_inBegin = false;
    bool m_outcomeWaiting = false;
    ChannelOutcome m_waitingOutcome;
    bool m_logTouched = false;
    QStringList m_log;
    AlertNote m_alert;
    InformationNote m_information;
    QString m_hint;
};

} // namespace tv
