/*
 * Runs timed measurements over kChannels channels. Each tick scans the channels in order and
 * starts a due measurement through the ChannelMeasurer. When that measurement's outcome arrives,
 * the run judges it, updates the channel record and its statistics, and continues the scan from
 * the next channel. All MonitorChannel records are persisted together in one state file, while
 * each channel's ChannelWork holds its current values, level, dynamics, alarm-filter rows and
 * alert counter, saved to per-patient .sd files. m_measuring names the channel being measured and
 * is -1 after finish; open loads records, filters, statistics and log, and each change ends in
 * notify.
 */
#include "monitor/monitorrun.h"

#include "analysis/parametervalues.h"
#include "analysis/roundtostep.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "core/tparm.h"
#include "db/filterfile.h"
#include "monitor/alarmfilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace tv {

namespace {

constexpr int kLogLimit = 10000;   // lines kept in memory and in the file

// The last lines of the log file (a missing file is an empty log).
QStringList read_log(const QString& path)
{
    // Trailing empty lines, such as one after a final line break, are dropped before the log is
    // cut to its last kLogLimit lines.
    QStringList lines = read_text_lines(path, FileKind::Service);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > kLogLimit)
        lines = lines.mid(lines.size() - kLogLimit);
    return lines;
}

// A patient id names files: one that could lead out of the folder names none.
bool safe_file_name(const QString& id)
{
    // Separators, "." and ".." and NUL characters are refused; statisticsFile then returns an
    // empty path, and loading and saving statistics are skipped.
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\'))
           && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QChar(0));
}

// The measurement's quality as the run judges it; with "Arythmia" on only the order of the
// pressures counts, as irregular pulses make the rest unreliable.
bool quality_holds(const ChannelOutcome& o, bool arrhythmia)
{
    const MeasurementValues& v = o.values;
    // The four pressures must not fall from p_d through p_m and p_si to p_sy; equal neighbours
    // pass.
    const bool ordered = v.p_d <= v.p_m && v.p_m <= v.p_si && v.p_si <= v.p_sy;
    if (arrhythmia)
        return ordered;
    // Without arrhythmia every further threshold must also hold; a maxk above 200 passes only when
    // it is at least 30 above mink.
    return ordered && !o.artefact && v.uo >= 10 && v.pref >= 100 && v.mo >= 1
           && (v.maxk < 201 || v.maxk - v.mink >= 30) && v.maxk - v.p_m < 101;
}

} // namespace

MonitorRun::MonitorRun(TOptionData& options, ChannelMeasurer& measurer, Clock clock)
    : m_opt(options)
    , m_measurer(measurer)
    , m_clock(std::move(clock))
{
    // Defaults use the injected clock when one is set, so both time fields start at construction
    // time.
    const QDateTime t = now();
    for (MonitorChannel& c : m_channels)
        c = MonitorChannel::defaults(t);
}

QDateTime MonitorRun::now() const
{
    // An empty Clock falls back to the current system time.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString MonitorRun::stateFile() const
{
    return m_opt.programFolder + QStringLiteral("system/mstate.m");
}

QString MonitorRun::logFile() const
{
    return m_opt.programFolder + QStringLiteral("system/mlog.txt");
}

QString MonitorRun::statisticsFile(int c, const QString& suffix) const
{
    const QString id = channel(c).patientId;
    if (!safe_file_name(id))
        return {};
    return m_opt.programFolder + QStringLiteral("system/data/") + id + suffix + QStringLiteral(".sd");
}

bool MonitorRun::open()
{
    const QDateTime t = now();
    for (int c = 0; c < kChannels; ++c) {
        m_channels[static_cast<size_t>(c)] = MonitorChannel::defaults(t);
        m_work[static_cast<size_t>(c)] = ChannelWork{};
    }
    QFile f(stateFile());
    // A missing state file keeps the defaults, and a shorter file fills only the first channels; a
    // partial last record reads as zeros through fromBytes.
    if (f.open(QIODevice::ReadOnly)) {
        for (MonitorChannel& c : m_channels) {
            const QByteArray bytes = f.read(MonitorChannel::kRecordSize);
            if (bytes.isEmpty())
                break;
            c = MonitorChannel::fromBytes(bytes);
        }
    }
    for (int c = 0; c < kChannels; ++c) {
        // The filter is reloaded for every channel, so a channel whose filter path is empty ends
        // with no rows.
        loadAlarmFilter(c);
        if (channel(c).hasPatient())
            loadStatistics(c);
    }
    m_log = read_log(logFile());
    // True when some channel has a patient and active set to 1, the same two conditions that due
    // demands.
    return activeChannels() > 0;
}

int MonitorRun::activeChannels() const
{
    int n = 0;
    for (const MonitorChannel& c : m_channels)
        if (c.hasPatient() && c.active == 1)
            ++n;
    return n;
}

void MonitorRun::loadAlarmFilter(int c)
{
    ChannelWork& w = m_work[static_cast<size_t>(c)];
    w.alarmRows.clear();
    const QString path = channel(c).alarmFilter;
    if (path.isEmpty())
        return;
    TFilterLists lists;
    if (load_filter(path, lists))
        w.alarmRows = lists.measurements;
}

void MonitorRun::loadStatistics(int c)
{
    ChannelWork& w = m_work[static_cast<size_t>(c)];
    w.current.clear();
    w.level.clear();
    w.dynamics.clear();
    // The three files share the patient id: "<id>.sd" holds the current values, "<id>_dyn.sd" the
    // level and "<id>_dynr.sd" the dynamics. A load that fails leaves that statistics empty.
    if (statisticsFile(c, {}).isEmpty())
        return;
    w.current.load(statisticsFile(c, {}));
    w.level.load(statisticsFile(c, QStringLiteral("_dyn")));
    w.dynamics.load(statisticsFile(c, QStringLiteral("_dynr")));
}

void MonitorRun::saveStatistics(int c) const
{
    const QString sd = statisticsFile(c, {});
    if (sd.isEmpty())
        return;
    // The data folder is created first so that the first save for a new patient can write.
    QDir().mkpath(QFileInfo(sd).absolutePath());
    const ChannelWork& w = work(c);
    w.current.save(sd);
    w.level.save(statisticsFile(c, QStringLiteral("_dyn")));
    w.dynamics.save(statisticsFile(c, QStringLiteral("_dynr")));
}

bool MonitorRun::saveState() const
{
    QByteArray bytes;
    // Records are concatenated in channel order with no header, and open reads them back in that
    // same order.
    bytes.reserve(kChannels * MonitorChannel::kRecordSize);
    for (const MonitorChannel& c : m_channels)
        bytes += c.toBytes();
    QDir().mkpath(QFileInfo(stateFile()).absolutePath());
    return write_bytes_file(stateFile(), bytes);
}

bool MonitorRun::saveLog() const
{
    QDir().mkpath(QFileInfo(logFile()).absolutePath());
    // An empty log writes an empty file rather than a lone line break.
    return write_text_file(logFile(), m_log.isEmpty() ? QString() : m_log.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
}

void MonitorRun::clearLog()
{
    m_log.clear();
    saveLog();
}

void MonitorRun::addLog(const QDateTime& t, const QString& text)
{
    m_log << t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + text;
    // One line is added per call, so dropping the first line keeps the log at kLogLimit.
    if (m_log.size() > kLogLimit)
        m_log.removeFirst();
    // The flag lets scanFrom write the log file once per scan instead of once per line.
    m_logTouched = true;
}

void MonitorRun::notify()
{
    if (changed)
        changed();
}

void MonitorRun::start()
{
    m_running = true;
    const QDateTime t = now();
    // Start restarts both time fields, so each channel measures first one interval later. resume
    // keeps the stored times, so a channel that fell due while stopped measures at the next tick.
    for (MonitorChannel& c : m_channels)
        c.lastTime = c.seriesTime = t;
    notify();
}

void MonitorRun::resume()
{
    m_running = true;
    notify();
}

void MonitorRun::stop()
{
    m_running = false;
    const QDateTime t = now();
    // Only lastTime is reset; seriesTime stays, so the series spacing still counts from the last
    // measurement.
    for (MonitorChannel& c : m_channels)
        c.lastTime = t;
    notify();
}

void MonitorRun::setCurrent(int c)
{
    if (c >= 0 && c < kChannels)
        m_current = c;
}

bool MonitorRun::due(int c, const QDateTime& t) const
{
    const MonitorChannel& ch = channel(c);
    // A NaN interval fails !(interval > 0) as well, so it is never due.
    if (!ch.hasPatient() || ch.active != 1 || !(ch.interval > 0) || ch.port < 1)
        return false;
    if (t >= ch.dueTime())
        return true;
    // Within a series the next measurement follows 2 minutes after the last one; a counter
    // of 0 (no series begun) waits for the interval, so a run begins one interval after Start.
    if (ch.seriesCounter <= 0 || ch.seriesCounter >= ch.seriesLength)
        return false;
    // Example: seriesLength 3 with counter 1 is due kSeriesSpacingSeconds after seriesTime, or at
    // dueTime if that comes first; counter 3 waits for dueTime.
    return t >= ch.seriesTime.addSecs(kSeriesSpacingSeconds);
}

void MonitorRun::tick()
{
    if (!m_running || measuring())
        return;
    // The flag is cleared here and at the end of scanFrom, so it reflects only lines added during
    // this scan.
    m_logTouched = false;
    scanFrom(0);
}

void MonitorRun::scanFrom(int first)
{
    for (int c = first; c < kChannels; ++c) {
        if (!m_running)
            break;
        // now() is read for each channel, so a measurement finished synchronously moves the time
        // that later channels see.
        if (!due(c, now()))
            continue;
        begin(c);
        if (measuring())
            return;   // the rest of the channels follow when this one has finished
    }
    // Reached when the scan passes the last channel or the run stops. A scan paused on a
    // measurement saves nothing here; the callback's scanFrom(c + 1) reaches this point later.
    if (m_logTouched)
        saveLog();
    m_logTouched = false;
    notify();
}

void MonitorRun::begin(int c)
{
    m_measuring = c;
    m_current = c;
    MonitorChannel& ch = m_channels[static_cast<size_t>(c)];
    // The alarm is cleared before measuring so that finish decides it afresh from this outcome.
    ch.alarm = MonitorChannel::NoAlarm;
    notify();
    m_inBegin = true;
    m_outcomeWaiting = false;
    const bool started = m_measurer.begin(c, ch, [this, c](const ChannelOutcome& o) {
        // finish sets m_measuring to -1, so a second report for this channel, or a report after
        // another channel has begun, is dropped.
        if (m_measuring != c)
            return;   // a late or repeated report
        // A report made inside m_measurer.begin is parked and finished below, after begin returns.
        // Calling scanFrom from here would nest a scan inside the loop that called begin.
        if (m_inBegin) {
            m_waitingOutcome = o;
            m_outcomeWaiting = true;
            return;
        }
        finish(c, o);
        scanFrom(c + 1);
    });
    m_inBegin = false;
    if (!started) {
        // A measurer that cannot start is given a default-constructed outcome, which goes through
        // the same finish path.
        finish(c, ChannelOutcome{});
    } else if (m_outcomeWaiting) {
        m_outcomeWaiting = false;
        finish(c, m_waitingOutcome);
    }
}

void MonitorRun::finish(int c, const ChannelOutcome& o)
{
    MonitorChannel& ch = m_channels[static_cast<size_t>(c)];
    ChannelWork& w = m_work[static_cast<size_t>(c)];
    const QDateTime t = now();
    // Every outcome, failed or not, restarts both the interval and the series spacing from now.
    ch.lastTime = ch.seriesTime = t;
    if (!o.conducted) {
        addLog(t, QStringLiteral(" Measurement not conducted. Check device on port ") + QString::number(c + 1));
        ch.alarm = MonitorChannel::AlarmNotConducted;
        ch.state = MonitorChannel::NotConducted;
    } else {
        ch.state = MonitorChannel::On;
        // The checks run in order: a nonzero analysisCode, then an unstored measurement, then
        // quality. Only a stored measurement sets w.last, even if it then fails quality.
        if (o.analysisCode != 0) {
            addLog(t, QStringLiteral(" Check results on port ") + QString::number(c + 1));
            ch.alarm = MonitorChannel::AlarmIncorrect;
            ch.state = MonitorChannel::Incorrect;
        } else if (!o.stored) {
            addLog(t, QStringLiteral(" Control patient ") + ch.patientName);
            ch.alarm = MonitorChannel::AlarmIncorrect;
            ch.state = MonitorChannel::Incorrect;
        } else {
            w.last = o.values;
            w.hasLast = true;
            if (!quality_holds(o, m_opt.osccorr == 1)) {
                ch.alarm = MonitorChannel::AlarmIncorrect;
                ch.state = MonitorChannel::Incorrect;
            }
        }
        // The countdown runs on conducted measurements only. With plannedMeasurements 5,
        // toggleChannel sets 5, and four measurements bring it to 1. The fifth switches the
        // channel off, raises the information note and leaves 4, which toggleChannel refills to 5.
        if (ch.measurementsLeft >= 1) {
            if (ch.measurementsLeft == 1) {
                ch.active = 0;
                ch.state = MonitorChannel::Off;
                m_information = InformationNote{true, ch.patientName, ch.plannedMeasurements};
                ch.measurementsLeft = ch.plannedMeasurements;
            }
            --ch.measurementsLeft;
        }
    }
    // Any alarm goes to handleAlarm and skips accept, so that outcome's values enter no
    // statistics.
    if (ch.alarm != MonitorChannel::NoAlarm)
        handleAlarm(c, t);
    else
        accept(c, o, t);
    m_measuring = -1;
    saveState();
    notify();
}

void MonitorRun::accept(int c, const ChannelOutcome& o, const QDateTime& t)
{
    MonitorChannel& ch = m_channels[static_cast<size_t>(c)];
    ChannelWork& w = m_work[static_cast<size_t>(c)];
    // seriesCounter cycles through 1..seriesLength: with length 3 it goes 0, 1, 2, 3, then back to
    // 1; a negative counter also restarts at 1.
    ch.seriesCounter = ch.seriesCounter >= ch.seriesLength || ch.seriesCounter < 0 ? 1 : ch.seriesCounter + 1;

    StatisticsEntry e = entryOf(c, o.values, t);
    e.age = o.age;
    e.conditions = o.conditions;
    e.queue = o.queue;
    // A new series, or empty current statistics, starts a fresh entry.
    if (ch.seriesCounter == 1 || w.current.empty()) {
        w.current.append(e);
    } else {
        // A further measurement of the series is averaged into the series' value, kept at
        // its parameter's display step.
        StatisticsEntry& into = w.current.last();
        for (int p = 0; p < StatisticsEntry::kParameters; ++p) {
            double& v = into.values[static_cast<size_t>(p)];
            // Each later measurement is averaged with the running value, so a third one weighs as
            // much as the first two together: 120 and 130 give 125, then 140 gives 132.5 before
            // RoundToStep.
            v = RoundToStep(p, (v + e.values[static_cast<size_t>(p)]) / 2.0);
        }
        into.time = e.time;
        into.date = e.date;
        into.dateText = e.dateText;
    }
    computeDynamics(c);

    // The filter judges the series-averaged entry, not the single measurement.
    const AlarmJudgement judged = judge_alarm_filter(w.alarmRows, w.current.last().values);
    w.alertText = judged.text;
    // An empty filter never raises this alarm. A matched filter alerts at once, without the
    // delayed-alert count that handleAlarm applies.
    if (judged.matched && !w.alarmRows.isEmpty()) {
        ch.state = MonitorChannel::ParametersAlarm;
        ch.alarm = MonitorChannel::AlarmFilter;
        showAlert(c);
    }
    saveStatistics(c);
    // A false oscillationSeries only sets a hint; the measurement is still accepted.
    if (!o.oscillationSeries)
        m_hint = QStringLiteral("Control the oscillogram\r\nquality visually");
    saveLog();
    // An accepted measurement resets the count of alarms in a row.
    w.alertCounter = 0;
}

StatisticsEntry MonitorRun::entryOf(int c, const MeasurementValues& v, const QDateTime& t) const
{
    StatisticsEntry e;
    const ParameterValues values = ParameterValuesOf(v);
    for (int p = 0; p < StatisticsEntry::kParameters; ++p)
        e.values[static_cast<size_t>(p)] = RoundToStep(p, values[static_cast<size_t>(p)]);
    e.height = v.pat_height;
    e.weight = v.pat_weight;
    e.patientKey = channel(c).patientId;
    e.patientName = channel(c).patientName;
    e.date = day_number(t);
    e.time = t.toString(QStringLiteral("hh:mm:ss"));
    e.dateText = t.toString(QStringLiteral("dd.MM.yyyy"));
    return e;
}

void MonitorRun::showValues(int c, const MeasurementValues& values, const QDateTime& at)
{
    if (c < 0 || c >= kChannels)
        return;
    // Shown values join the current statistics directly, with no series averaging, alarm filter or
    // saving.
    m_work[static_cast<size_t>(c)].current.append(entryOf(c, values, at));
    computeDynamics(c);
    notify();
}

void MonitorRun::computeDynamics(int c)
{
    ChannelWork& w = m_work[static_cast<size_t>(c)];
    if (w.current.empty())
        return;
    StatisticsEntry d = w.current.last();
    for (int p = 0; p < StatisticsEntry::kParameters; ++p) {
        const double level = w.level.latest(p);
        const double cur = w.current.latest(p);
        // Percent change from the level, rounded: a level of 120 and a current 132 give 10. A
        // level of 0 gives 0; this covers no level set, and parameters 20 and 21 after setLevel.
        d.values[static_cast<size_t>(p)] = level > 0 ? std::nearbyint((cur - level) * 100.0 / level) : 0.0;
    }
    // The entry's other fields come from the latest current entry, so the dynamics carry its time
    // and patient.
    w.dynamics.setOnly(d);
}

void MonitorRun::handleAlarm(int c, const QDateTime& t)
{
    MonitorChannel& ch = m_channels[static_cast<size_t>(c)];
    ChannelWork& w = m_work[static_cast<size_t>(c)];
    ++w.alertCounter;
    // Without delayed alerts every alarm alerts at once; with them, alarms below kAlertThreshold
    // in a row only reschedule the measurement.
    if (m_opt.delayed_alert != 1) {
        w.alertCounter = 0;
        showAlert(c);
    } else if (w.alertCounter >= kAlertThreshold) {
        showAlert(c);
    } else {
        // One alarm may be a moved arm: measure again shortly before calling anyone.
        ch.lastTime = t.addSecs(kAlertDelaySeconds - ch.intervalSeconds());
        ch.alarm = MonitorChannel::NoAlarm;
    }
}

void MonitorRun::showAlert(int c)
{
    const MonitorChannel& ch = channel(c);
    m_alert.visible = true;
    m_alert.channel = c;
    m_alert.patient = ch.patientName;
    m_alert.state = ch.state;
    // Only a filter alarm carries text; the other alarms show the state alone.
    m_alert.text = ch.state == MonitorChannel::ParametersAlarm ? work(c).alertText : QString();
    // The alarmed channel becomes current, so closeAlert, eraseLast and the other current-channel
    // actions act on it.
    m_current = c;
}

QString MonitorRun::toggleChannel(int c)
{
    if (c < 0 || c >= kChannels)
        return {};
    MonitorChannel& ch = m_channels[static_cast<size_t>(c)];
    const QDateTime t = now();
    if (!ch.hasPatient()) {
        ch.state = MonitorChannel::Off;
        ch.active = 0;
        notify();
        return QStringLiteral("Please select patient");
    }
    // Any state other than Off counts as on, so a channel in NotConducted, Incorrect or
    // ParametersAlarm is switched off.
    if (ch.state != MonitorChannel::Off) {
        ch.state = MonitorChannel::Off;
        ch.active = 0;
    } else {
        ch.state = MonitorChannel::On;
        ch.active = 1;
        // Switching on refills the countdown only when a limit is planned.
        if (ch.plannedMeasurements > 0)
            ch.measurementsLeft = ch.plannedMeasurements;
    }
    // Both times restart, so the first measurement after a toggle comes one interval later.
    ch.lastTime = ch.seriesTime = t;
    saveState();
    notify();
    return {};
}

void MonitorRun::setLevel()
{
    ChannelWork& w = m_work[static_cast<size_t>(m_current)];
    if (w.current.empty())
        return;
    // The level is a copy of the latest current entry, its other fields included.
    StatisticsEntry level = w.current.last();
    for (int p = 20; p < StatisticsEntry::kParameters; ++p)
        level.values[static_cast<size_t>(p)] = 0;   // the level covers the first 20 parameters
    w.level.setOnly(level);
    computeDynamics(m_current);
    saveStatistics(m_current);
    notify();
}

void MonitorRun::eraseLast()
{
    MonitorChannel& ch = m_channels[static_cast<size_t>(m_current)];
    ChannelWork& w = m_work[static_cast<size_t>(m_current)];
    w.current.removeLast();
    // With no entry left the dynamics are cleared here, because computeDynamics returns without
    // touching them when the statistics are empty.
    if (w.current.empty())
        w.dynamics.clear();
    else
        computeDynamics(m_current);
    saveStatistics(m_current);
    // Stepping the counter back lets the series retake the erased measurement
    // kSeriesSpacingSeconds from now.
    if (ch.seriesLength > 1 && ch.seriesCounter > 0) {
        --ch.seriesCounter;
        ch.seriesTime = now();
    }
    notify();
}

void MonitorRun::eraseAll()
{
    MonitorChannel& ch = m_channels[static_cast<size_t>(m_current)];
    ChannelWork& w = m_work[static_cast<size_t>(m_current)];
    w.current.clear();
    w.level.clear();
    w.dynamics.clear();
    w.hasLast = false;
    ch.state = MonitorChannel::Off;
    ch.active = 0;
    ch.clampGraphParameters();
    ch.lastTime = ch.seriesTime = now();
    saveStatistics(m_current);
    saveState();
    notify();
}

void MonitorRun::resetAll()
{
    const QDateTime t = now();
    for (int c = 0; c < kChannels; ++c) {
        // defaults also rebuild each record's raw bytes, so fields without a named member are
        // zeroed too.
        m_channels[static_cast<size_t>(c)] = MonitorChannel::defaults(t);
        m_work[static_cast<size_t>(c)] = ChannelWork{};
    }
    m_alert.visible = false;
    saveState();
    notify();
}

void MonitorRun::closeAlert()
{
    // Acts on m_current, which showAlert set to the alarmed channel unless the current channel has
    // changed since.
    MonitorChannel& ch = m_channels[static_cast<size_t>(m_current)];
    ch.alarm = MonitorChannel::NoAlarm;
    m_work[static_cast<size_t>(m_current)].alertCounter = 0;
    m_alert.visible = false;
    notify();
}

void MonitorRun::measureNow()
{
    MonitorChannel& ch = m_channels[static_cast<size_t>(m_current)];
    m_work[static_cast<size_t>(m_current)].alertCounter = 0;
    // The interval's whole minutes, plus its fraction rounded and 4 s: a whole-minute
    // interval is due at the next tick, whatever its length.
    const double minutes = std::trunc(std::isfinite(ch.interval) ? ch.interval : 0.0);
    const auto seconds = static_cast<qint64>(minutes) * 60
                         + static_cast<qint64>(std::nearbyint(ch.interval - minutes)) + 4;
    // For a whole-minute interval the extra 4 s put dueTime 4 s in the past.
    ch.lastTime = now().addSecs(-seconds);
    ch.alarm = MonitorChannel::NoAlarm;
    m_alert.visible = false;
    notify();
}

qint64 MonitorRun::secondsToNext(int c) const
{
    const MonitorChannel& ch = channel(c);
    const QDateTime t = now();
    if (seriesLeft(c) > 0) {
        const qint64 toSeries = t.secsTo(ch.seriesTime.addSecs(kSeriesSpacingSeconds));
        // During a series the nearer of the series spacing and the interval wins; the result is
        // negative when the channel is overdue.
        return std::min(toSeries, t.secsTo(ch.dueTime()));
    }
    return t.secsTo(ch.dueTime());
}

int MonitorRun::seriesLeft(int c) const
{
    const MonitorChannel& ch = channel(c);
    // Example: length 3 with counter 1 leaves 2, while counter 0, before a series begins, leaves
    // 0.
    if (ch.seriesLength <= 1 || ch.seriesCounter <= 0 || ch.seriesCounter >= ch.seriesLength)
        return 0;
    return ch.seriesLength - ch.seriesCounter;
}

} // namespace tv
