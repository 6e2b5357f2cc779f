/*
 * Presents a MonitorRun in the monitoring window: a grid of the channels that have patients,
 * results and trends of the current channel judged against a normative set, and alert texts. It
 * owns the MonitorMeasurer and the MonitorRun built on it, and forwards start, stop, resume and
 * back to the run. The run's changed callback and the measurer's pressure signal both end in this
 * object's changed(), from which the window re-reads every view. Normative sets are loaded lazily
 * for each channel and cached until the channel's set name changes.
 */
#include "screens/monitorwindowlogic.h"

#include "analysis/normativesetfile.h"
#include "analysis/parametertable.h"
#include "analysis/roundtostep.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "db/txfilter.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace tv {

namespace {

QString code_of(int p)
{
    const std::string_view c = Parameter(p).code;
    // The code is trimmed, so padded codes match list entries and column names.
    return QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size())).trimmed();
}

// "hh:mm" of a time text such as "08:15:00".
QString hours_minutes(const QString& time)
{
    // The first five characters give hours and minutes for both "hh:mm:ss" and "hh:mm" texts.
    return time.left(5);
}

QString number_text(double v)
{
    QString s = QString::number(v, 'f', 2);
    // Trailing zeros are trimmed the same way as in the set-up grid, so 2.50 gives "2.5".
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

QString clock_span(qint64 seconds)
{
    // A negative span shows as "00:00:00". For example, 3725 s gives "01:02:05".
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The moment of a statistics entry (its date and time texts).
QDateTime moment_of(const StatisticsEntry& e)
{
    const QDate d = QDate::fromString(e.dateText, QStringLiteral("dd.MM.yyyy"));
    QTime t = QTime::fromString(e.time, QStringLiteral("hh:mm:ss"));
    // Times are stored with or without seconds, so both forms are tried. An unreadable date or
    // time gives an invalid moment.
    if (!t.isValid())
        t = QTime::fromString(e.time, QStringLiteral("hh:mm"));
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

} // namespace

MonitorWindowLogic::MonitorWindowLogic(Tdbform& db, TOptionData& options, MonitorMeasurer::StreamFactory streams,
                                       MonitorRun::Clock clock, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_opt(options)
    , m_measurer(std::make_unique<MonitorMeasurer>(db, options, std::move(streams)))
    , m_run(std::make_unique<MonitorRun>(options, *m_measurer, std::move(clock)))
{
    m_run->changed = [this] {
        // The pressure text is cleared whenever the run is not measuring, so no stale cuff
        // pressure stays on screen.
        if (!m_run->measuring())
            m_pressure.clear();
        emit changed();
    };
    connect(m_measurer.get(), &MonitorMeasurer::pressure, this, [this](int mmHg) {
        m_pressure = QString::number(mmHg) + QStringLiteral(" mm hg");
        emit changed();
    });
}

MonitorWindowLogic::~MonitorWindowLogic()
{
    // The callback is cleared so nothing the run does while it is destroyed calls back into this
    // object.
    m_run->changed = {};
}

bool MonitorWindowLogic::open()
{
    return m_run->open();
}

QString MonitorWindowLogic::resumeQuestion() const
{
    return translate("Monitoring of %1 channels was running when the program stopped. Resume it now?");
}

void MonitorWindowLogic::start()
{
    m_run->start();
}

void MonitorWindowLogic::resume()
{
    m_run->resume();
}

void MonitorWindowLogic::stop()
{
    m_run->stop();
}

void MonitorWindowLogic::back()
{
    // On leaving, the run is stopped if running, the alert is closed, and the log and state are
    // written.
    if (m_run->running())
        m_run->stop();
    m_run->closeAlert();
    m_run->saveLog();
    m_run->saveState();
}

QString MonitorWindowLogic::clockText() const
{
    return m_run->now().toString(QStringLiteral("hh:mm:ss"));
}

QStringList MonitorWindowLogic::gridHeadings()
{
    return {translate("№"),           translate("Name"),   translate("Interval (m)"), translate("Stop mode"),
            translate("Alarm"),       translate("Time to start"), translate("Status"), translate("Measure"),
            translate("Left")};
}

std::vector<MonitorWindowLogic::GridRow> MonitorWindowLogic::gridRows() const
{
    static const struct {
        const char* word;
        uint32_t background, text;
    } states[] = {{TV_TR_NOOP("Off"), 0x808080, 0x000000},
                  {TV_TR_NOOP("On"), 0x006400, 0x00FF00},
                  {TV_TR_NOOP("Device"), 0x8B0000, 0xFF0000},
                  {TV_TR_NOOP("Measurement"), 0x808000, 0xFFFF00},
                  {TV_TR_NOOP("Parameters"), 0x000080, 0x0000FF}};
    std::vector<GridRow> rows;
    // Only channels with a patient get a row, so a grid row index is not a channel number.
    // clickRow() maps rows back through GridRow::channel.
    for (int c = 0; c < MonitorRun::kChannels; ++c) {
        const MonitorChannel& ch = m_run->channel(c);
        if (!ch.hasPatient())
            continue;
        GridRow r;
        r.channel = c;
        r.number = QString::number(c + 1);
        r.name = ch.patientName;
        r.interval = number_text(ch.interval);
        r.stopMode = ch.stopPressure > 0 ? QString::number(ch.stopPressure) : translate("Auto");
        r.alarm = ch.alarmFilter.isEmpty() ? translate("No") : translate("Yes");
        if (m_run->running() && ch.active == 1) {
            if (m_run->measuringChannel() == c)
                r.timeToStart = translate("Measuring");
            else if (m_run->seriesLeft(c) > 0)
                r.timeToStart = clock_span(m_run->secondsToNext(c)).mid(3) + QLatin1Char(' ')
                                + QString::number(m_run->seriesLeft(c));
            else
                r.timeToStart = clock_span(m_run->secondsToNext(c));
        }
        r.timeOrange = m_opt.delayed_alert == 1 && m_run->work(c).alertCounter > 0;
        // A state outside 0..4 is shown as the first state.
        const int s = ch.state >= 0 && ch.state <= 4 ? ch.state : 0;
        r.status = translate(states[s].word);
        r.statusBackground = states[s].background;
        r.statusText = states[s].text;
        r.circleBright = m_run->running();
        r.left = ch.plannedMeasurements > 0 ? QString::number(ch.measurementsLeft) : QString();
        // An alarm colour takes precedence over the current-row colour.
        if (ch.alarm != MonitorChannel::NoAlarm)
            r.background = kAlarmRow;
        else if (c == m_run->current())
            r.background = kCurrentRow;
        rows.push_back(r);
    }
    return rows;
}

QString MonitorWindowLogic::clickRow(int row, bool statusColumn)
{
    // The rows are rebuilt so that the clicked index maps to the same channel the window showed.
    const std::vector<GridRow> rows = gridRows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const int c = rows[static_cast<size_t>(row)].channel;
    m_run->setCurrent(c);
    QString message;
    if (statusColumn)
        message = m_run->toggleChannel(c);
    emit changed();
    // An empty message is returned untranslated, so the caller can test it for emptiness.
    return message.isEmpty() ? message : translate(message);
}

const TMMax& MonitorWindowLogic::normativeSet(int c) const
{
    const QString name = m_run->channel(c).normativeSet;
    auto& set = m_sets[static_cast<size_t>(c)];
    // A set is reloaded only when the channel's set name changed or the cached set has no rows.
    // Otherwise the cached copy is returned.
    if (m_setNames[static_cast<size_t>(c)] != name || set.Rows.empty()) {
        const QDir minmax(m_opt.programFolder + QStringLiteral("system/minmax"));
        // A channel's set that is not there is judged by the workstation's own.
        QString file = minmax.filePath(name + QStringLiteral(".mnx"));
        if (name.isEmpty() || !QFileInfo::exists(file))
            file = minmax.filePath(m_opt.minmaxfile + QStringLiteral(".mnx"));
        set = TMMax{};
        // The "default" path in the minmax folder is passed to LoadNormativeSet alongside the
        // chosen file.
        LoadNormativeSet(set, file.toStdString(), minmax.filePath(QStringLiteral("default")).toStdString());
        m_setNames[static_cast<size_t>(c)] = name;
    }
    return set;
}

QString MonitorWindowLogic::valueText(int p, double v)
{
    // A value of 0 shows as "*" and is never judged, so it gets no colour or arrow.
    if (v == 0)
        return QStringLiteral("*");
    return QString::number(RoundToStep(p, v), 'f', StepDecimals(Parameter(p).step));
}

MonitorWindowLogic::ResultCell MonitorWindowLogic::judged(int c, int p, double v) const
{
    ResultCell cell;
    cell.text = valueText(p, v);
    if (v == 0)
        return cell;
    const TMMaxRow* row = normativeSet(c).row(p);
    if (!row)
        return cell;
    // The bounds are inclusive. With Min 60 and Max 90, a value of 90 is within and gets no arrow,
    // and 91 is outside with an arrow of 1.
    const bool within = row->Min <= v && v <= row->Max;
    cell.background = within ? kWithin : kOutside;
    cell.arrow = v > row->Max ? 1 : v < row->Min ? -1 : 0;
    return cell;
}

std::vector<MonitorWindowLogic::ResultRow> MonitorWindowLogic::resultRows() const
{
    const int c = m_run->current();
    const MonitorChannel& ch = m_run->channel(c);
    const ChannelWork& w = m_run->work(c);
    std::vector<ResultRow> rows;
    for (int32_t p : ch.tableParameters) {
        // Parameter numbers outside the parameter table are skipped, not shown as empty rows.
        if (p < 0 || p >= kParameterCount)
            continue;
        ResultRow r;
        r.name = code_of(p);
        r.previous = judged(c, p, w.current.previous(p));
        r.latest = judged(c, p, w.current.latest(p));
        r.level = w.level.empty() ? QString() : valueText(p, w.level.latest(p));
        // Without a level there is nothing to compare with: no dynamics shown.
        if (!w.dynamics.empty() && !w.level.empty()) {
            // The cast truncates toward zero. For example, 2.7 gives "+2", -3.9 gives "-3" and 0
            // gives "0".
            const auto d = static_cast<long long>(w.dynamics.latest(p));
            r.dynamics = (d > 0 ? QStringLiteral("+") : QString()) + QString::number(d);
        }
        rows.push_back(r);
    }
    return rows;
}

std::array<QString, 4> MonitorWindowLogic::timeRow() const
{
    const ChannelWork& w = m_run->work(m_run->current());
    std::array<QString, 4> t;
    // The slots hold, in order, the previous time, the latest time, the level time and the span
    // from level to latest. Any slot may stay empty.
    if (w.current.count() >= 2)
        t[0] = hours_minutes(w.current.at(w.current.count() - 2).time);
    if (!w.current.empty())
        t[1] = hours_minutes(w.current.last().time);
    if (!w.level.empty())
        t[2] = hours_minutes(w.level.last().time);
    if (!w.level.empty() && !w.current.empty()) {
        const QDateTime a = moment_of(w.level.last()), b = moment_of(w.current.last());
        if (a.isValid() && b.isValid())
            t[3] = clock_span(a.secsTo(b)).left(5);
    }
    return t;
}

QString MonitorWindowLogic::setLevelCaption() const
{
    const ChannelWork& w = m_run->work(m_run->current());
    if (w.level.empty())
        return translate("Set level");
    return translate("Set level") + QStringLiteral("\n") + translate(" at ") + hours_minutes(w.level.last().time);
}

QString MonitorWindowLogic::elapsedHours() const
{
    const std::array<QString, 4> t = timeRow();
    // When there is no span, the text is just "H: " (or "M: " for minutes).
    return QStringLiteral("H: ") + t[3].left(2);
}

QString MonitorWindowLogic::elapsedMinutes() const
{
    const std::array<QString, 4> t = timeRow();
    return QStringLiteral("M: ") + t[3].mid(3, 2);
}

bool MonitorWindowLogic::resultsShown() const
{
    return m_run->channel(m_run->current()).resultsTable == 1;
}

bool MonitorWindowLogic::trendsShown() const
{
    return m_run->channel(m_run->current()).trendDisplay == 1;
}

std::vector<MonitorWindowLogic::Trend> MonitorWindowLogic::trends() const
{
    const int c = m_run->current();
    const MonitorChannel& ch = m_run->channel(c);
    const ChannelWork& w = m_run->work(c);
    std::vector<Trend> out;
    // The graph count is clamped to 1..3, and each graph gets one value and one time per
    // measurement of the current series.
    const int count = std::clamp(static_cast<int>(ch.graphCount), 1, 3);
    for (int g = 0; g < count; ++g) {
        Trend t;
        t.parameter = ch.graphParameters[static_cast<size_t>(g)];
        t.name = code_of(t.parameter);
        for (int i = 0; i < w.current.count(); ++i) {
            t.values.push_back(w.current.at(i).values[static_cast<size_t>(t.parameter)]);
            t.times << hours_minutes(w.current.at(i).time);
        }
        out.push_back(t);
    }
    return out;
}

void MonitorWindowLogic::chooseGraph(int graph, int parameter)
{
    // Only graphs 0–2 and parameters 0–19 are accepted, matching graphChoices(), whose list index
    // is the parameter number.
    if (graph < 0 || graph > 2 || parameter < 0 || parameter > 19)
        return;
    m_run->channel(m_run->current()).graphParameters[static_cast<size_t>(graph)] = parameter;
    emit changed();
}

QStringList MonitorWindowLogic::graphChoices()
{
    QStringList out;
    for (int p = 0; p <= 19; ++p)
        out << code_of(p);
    return out;
}

void MonitorWindowLogic::preview(const QString& id, const QString& name, const TParm* last)
{
    if (id.isEmpty())
        return;
    // A preview is shown only when no channel has a patient. It then takes channel 0.
    for (int c = 0; c < MonitorRun::kChannels; ++c)
        if (m_run->channel(c).hasPatient())
            return;   // the run's own channels are what it shows
    MonitorChannel& ch = m_run->channel(0);
    ch.patientId = id;
    ch.patientName = name;
    m_run->setCurrent(0);
    if (last) {
        const QDateTime at(date_of_day_number(last->d_m), QTime::fromString(last->time, QStringLiteral("hh:mm")));
        // An unreadable date or time of the last values falls back to the run's current time.
        m_run->showValues(0, *last, at.isValid() ? at : m_run->now());
    }
    emit changed();
}

QString MonitorWindowLogic::alertInformation() const
{
    switch (alert().state) {
    case MonitorChannel::NotConducted:
        return translate("Check device and cuff connection");
    case MonitorChannel::Incorrect:
        return translate("The oscillogram is incorrect.\n\rRepeat the measurement");
    case MonitorChannel::ParametersAlarm:
        return translate("Check parameters:") + QStringLiteral("\n") + alert().text;
    default:
        return {};
    }
}

} // namespace tv
