/*
 * Backs the monitoring set-up window. It edits the MonitorRun's channel records in place, always
 * through ch(), which is the run's current channel. Each setter checks the typed text, writes a
 * fallback when the text cannot be read, emits changed() and returns the text the editor should
 * then show. Patient search is driven by a 100 ms countdown timer, so the database is queried only
 * after typing pauses. Channel edits become durable only through the run's saveState(), which
 * selectPatient() and back() call, while the conditions list is rewritten to its file on every
 * change.
 */
#include "screens/monitorsetuplogic.h"

#include "core/optiondata.h"
#include "core/textfile.h"
#include "db/filterfile.h"
#include "db/patientnamesearch.h"
#include "db/tdbform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace tv {

namespace {

const QString kAuto = QStringLiteral("Авт.");

QString conditions_file(const TOptionData& o)
{
    return o.programFolder + QStringLiteral("system/cbcond");
}

} // namespace

MonitorSetupLogic::MonitorSetupLogic(Tdbform& db, TOptionData& options, MonitorRun& run, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_opt(options)
    , m_run(run)
{
    m_countdownTimer.setInterval(100);
    // Each tick lowers the countdown by one, and the search runs on the first tick that finds it
    // at zero. After typing, the countdown is 10, so the search runs about 1.0–1.1 s after the
    // last keystroke. After opening the panel it is 1, so the search runs about 200 ms later.
    connect(&m_countdownTimer, &QTimer::timeout, this, [this] {
        if (m_countdown <= 0) {
            m_countdownTimer.stop();
            runSearch();
            return;
        }
        --m_countdown;
        emit changed();
    });
}

MonitorChannel& MonitorSetupLogic::ch()
{
    return m_run.channel(m_run.current());
}

const MonitorChannel& MonitorSetupLogic::ch() const
{
    return m_run.channel(m_run.current());
}

void MonitorSetupLogic::show()
{
    // Blank lines of the conditions file are dropped.
    m_conditions = read_text_lines(conditions_file(m_opt));
    m_conditions.removeAll(QString());
    const QString minmax = m_opt.programFolder + QStringLiteral("system/minmax");
    // The folder is created if missing, so the listing below never fails for lack of it. Set names
    // are the base names of the *.mnx files, sorted by name.
    QDir().mkpath(minmax);
    m_sets.clear();
    for (const QFileInfo& f : QDir(minmax).entryInfoList({QStringLiteral("*.mnx")}, QDir::Files, QDir::Name))
        m_sets << f.completeBaseName();
    QDir().mkpath(filters_folder(m_opt.programFolder));
    m_filters = filter_file_names(m_opt.programFolder);
    emit changed();
}

QStringList MonitorSetupLogic::gridHeadings()
{
    return {QStringLiteral("№"),        QStringLiteral("Name"),      QStringLiteral("Port №"),
            QStringLiteral("Type"),     QStringLiteral("Interval (m)"), QStringLiteral("Stop mode"),
            QStringLiteral("Число изм."), QStringLiteral("Alarm"),   QStringLiteral("Erase")};
}

QStringList MonitorSetupLogic::gridRow(int c) const
{
    MonitorChannel& record = m_run.channel(c);
    if (!record.hasPatient()) {
        // Nothing to average or measure on an empty channel.
        record.seriesLength = 1;
        record.rate = 27;
        // An empty channel shows nine empty cells, one for each heading.
        return QStringList(9, QString());
    }
    static const char* const types[] = {"COM", "USB", "BT", "TT"};
    QString interval = QString::number(record.interval, 'f', 2);
    // Trailing zeros and a bare point are trimmed from the two-decimal text. For example, 0.50
    // gives "0.5" and 15.00 gives "15".
    while (interval.contains(QLatin1Char('.')) && (interval.endsWith(QLatin1Char('0')) || interval.endsWith(QLatin1Char('.'))))
        interval.chop(1);
    return {QString::number(c + 1),
            record.patientName,
            QString::number(record.port),
            QString::fromLatin1(types[record.portType >= 0 && record.portType <= 3 ? record.portType : 1]),
            interval,
            record.stopPressure > 0 ? QString::number(record.stopPressure) : QStringLiteral("Auto"),
            record.plannedMeasurements > 0 ? QString::number(record.plannedMeasurements) : QStringLiteral("Auto"),
            filterShownName(record.alarmFilter),
            QString()};
}

void MonitorSetupLogic::chooseRow(int c)
{
    m_run.setCurrent(c);
    emit changed();
}

QStringList MonitorSetupLogic::portEntries()
{
    QStringList out;
    for (int i = 1; i <= 15; ++i)
        out << QString::number(i);
    return out;
}

QStringList MonitorSetupLogic::typeEntries()
{
    return {QStringLiteral("COM"), QStringLiteral("USB"), QStringLiteral("BT"), QStringLiteral("Transtek")};
}

QStringList MonitorSetupLogic::intervalEntries()
{
    return {QStringLiteral("0.3"), QStringLiteral("0.5"), QStringLiteral("1"),  QStringLiteral("2"),
            QStringLiteral("5"),   QStringLiteral("10"),  QStringLiteral("15"), QStringLiteral("20"),
            QStringLiteral("30"),  QStringLiteral("40"),  QStringLiteral("50"), QStringLiteral("60"),
            QStringLiteral("90"),  QStringLiteral("120")};
}

QStringList MonitorSetupLogic::stopEntries()
{
    return {kAuto,           QStringLiteral("90"),  QStringLiteral("100"), QStringLiteral("110"), QStringLiteral("120"),
            QStringLiteral("150"), QStringLiteral("180"), QStringLiteral("200"), QStringLiteral("220"),
            QStringLiteral("240"), QStringLiteral("260"), QStringLiteral("280"), QStringLiteral("300")};
}

QStringList MonitorSetupLogic::countEntries()
{
    QStringList out{kAuto};
    for (int i = 2; i <= 10; ++i)
        out << QString::number(i);
    out << QStringLiteral("100");
    return out;
}

QString MonitorSetupLogic::setPort(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Typed numbers from 1 to 255 are accepted, although only 1–15 are offered. Anything else
    // becomes port 1.
    ch().port = ok && n >= 1 && n <= 255 ? n : 1;
    emit changed();
    return portText();
}

void MonitorSetupLogic::setType(int index)
{
    ch().portType = index >= 0 && index <= 3 ? index : 1;
    emit changed();
}

QString MonitorSetupLogic::setInterval(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Up to a day between measurements; anything else is no interval a monitor keeps.
    ch().interval = ok && std::isfinite(v) && v > 0 && v <= 1440 ? v : 15.0;
    emit changed();
    return intervalText();
}

QString MonitorSetupLogic::setStopMode(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The kAuto entry, any text that is not a number, and values outside 1..300 all give 0, which
    // means automatic stop.
    ch().stopPressure = ok && v > 0 && v <= 300 ? v : 0;
    emit changed();
    return stopText();
}

QString MonitorSetupLogic::setCount(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The kAuto entry and 0 both clear the planned and remaining counts. A positive number, such
    // as 5, sets both to 5.
    if (text.trimmed() == kAuto || (ok && v == 0)) {
        ch().plannedMeasurements = 0;
        ch().measurementsLeft = 0;
    } else if (ok && v > 0) {
        ch().plannedMeasurements = v;
        ch().measurementsLeft = v;
    } else {
        ch().measurementsLeft = 0;   // planned measurements stay as they were
    }
    emit changed();
    return countText();
}

void MonitorSetupLogic::setConditions(const QString& text)
{
    // The text is cut to 100 characters and, unlike the other setters, no changed() is emitted.
    ch().conditions = text.left(100);
}

void MonitorSetupLogic::setNormativeSet(const QString& name)
{
    // The name is cut to 150 characters.
    ch().normativeSet = name.left(150);
}

void MonitorSetupLogic::setSeriesLength(int length)
{
    // Series length and graph count are clamped to 1..3. For example, 0 gives 1 and 7 gives 3.
    ch().seriesLength = std::clamp(length, 1, 3);
}

void MonitorSetupLogic::setGraphCount(int count)
{
    ch().graphCount = std::clamp(count, 1, 3);
}

void MonitorSetupLogic::setResultsTable(bool shown)
{
    ch().resultsTable = shown ? 1 : 0;
}

void MonitorSetupLogic::setTrendDisplay(bool shown)
{
    ch().trendDisplay = shown ? 1 : 0;
}

bool MonitorSetupLogic::delayedAlert() const
{
    return m_opt.delayed_alert == 1;
}

void MonitorSetupLogic::setDelayedAlert(bool on)
{
    m_opt.delayed_alert = on ? 1 : 0;
}

QString MonitorSetupLogic::portText() const
{
    return QString::number(ch().port);
}

int MonitorSetupLogic::typeIndex() const
{
    return ch().portType >= 0 && ch().portType <= 3 ? ch().portType : 1;
}

QString MonitorSetupLogic::intervalText() const
{
    return gridRow(m_run.current()).value(4).isEmpty() ? QString::number(ch().interval)
                                                        : gridRow(m_run.current()).value(4);
}

QString MonitorSetupLogic::stopText() const
{
    return ch().stopPressure > 0 ? QString::number(ch().stopPressure) : QStringLiteral("Auto");
}

QString MonitorSetupLogic::countText() const
{
    return ch().plannedMeasurements > 0 ? QString::number(ch().plannedMeasurements) : QStringLiteral("Auto");
}

void MonitorSetupLogic::enterCondition(const QString& text)
{
    const QString t = text.trimmed();
    // An empty or duplicate entry is not added, but the file is still rewritten with CRLF line
    // ends, and the channel's conditions become the trimmed text even when it is empty.
    if (!t.isEmpty() && !m_conditions.contains(t))
        m_conditions << t;
    write_text_file(conditions_file(m_opt), m_conditions.join(QLatin1String("\r\n")));
    setConditions(t);
}

void MonitorSetupLogic::deleteCondition(int index)
{
    // An out-of-range index leaves the list as it was, but the file is still rewritten.
    if (index >= 0 && index < m_conditions.size())
        m_conditions.removeAt(index);
    write_text_file(conditions_file(m_opt), m_conditions.join(QLatin1String("\r\n")));
}

void MonitorSetupLogic::openPatientPanel()
{
    m_patientPanel = true;
    m_search.clear();
    // A countdown of 1 lists patients for an empty search shortly after the panel opens.
    m_countdown = 1;
    m_countdownTimer.start();
    emit changed();
}

void MonitorSetupLogic::searchTextChanged(const QString& text)
{
    m_search = text;
    m_countdown = 10;
    // A timer that is already running is not restarted: only the countdown is reset, so ticking
    // continues at its own pace.
    if (!m_countdownTimer.isActive())
        m_countdownTimer.start();
    emit changed();
}

void MonitorSetupLogic::runSearch()
{
    m_found.clear();
    // A null query gives an empty list. Columns are read by position: id, name, birth date, height
    // and weight.
    const std::unique_ptr<QSqlQuery> q = m_db.open_result(patient_name_search(m_db.qualified(QStringLiteral("adpatient")), m_search));
    while (q && q->next()) {
        FoundPatient p;
        p.id = q->value(0).toString();
        p.name = q->value(1).toString();
        p.birthDate = q->value(2).toDate().toString(QStringLiteral("dd.MM.yyyy"));
        p.height = q->value(3).toInt();
        p.weight = q->value(4).toDouble();
        m_found.push_back(p);
    }
    emit changed();
}

bool MonitorSetupLogic::selectPatient(int row)
{
    // The countdown stops even when the row is refused, so no later search replaces the list the
    // user chose from.
    m_countdownTimer.stop();
    if (row < 0 || row >= static_cast<int>(m_found.size()))
        return false;
    const FoundPatient& p = m_found[static_cast<size_t>(row)];
    // The comparison is in text order, so an id sorting at or before "0", as "" and "0" do, is
    // refused.
    if (!(p.id > QStringLiteral("0")))
        return false;   // the anonymous patient and an empty id are no one to monitor
    ch().patientId = p.id.left(30);
    ch().patientName = p.name.left(150);
    // The state is saved and the channel's statistics are reloaded for the new patient before the
    // panel closes.
    m_run.saveState();
    m_run.loadStatistics(m_run.current());
    closePatientPanel();
    return true;
}

void MonitorSetupLogic::closePatientPanel()
{
    m_countdownTimer.stop();
    m_patientPanel = false;
    m_found.clear();
    m_search.clear();
    emit changed();
}

QList<QStringList> MonitorSetupLogic::previewFilter(const QString& fileName) const
{
    QList<QStringList> rows;
    const QString path = filter_file_path(m_opt.programFolder, fileName);
    TFilterLists lists;
    // An empty result means there is no such file, or that it could not be loaded.
    if (path.isEmpty() || !QFileInfo::exists(path) || !load_filter(path, lists))
        return rows;
    for (const TXFilter& r : lists.measurements) {
        // Rows that fail the measurement-row check are skipped, and the preview stops at 20 rows.
        if (!valid_filter_row(r, true))
            continue;
        rows << QStringList{QString::fromLatin1(kFilterConnectors[static_cast<size_t>(r.connector)].shown),
                            QString::fromLatin1(kMeasurementFilterFields[static_cast<size_t>(r.field)].shown),
                            QString::fromLatin1(kFilterOperators[static_cast<size_t>(r.oper)].shown), r.value};
        if (rows.size() == 20)
            break;
    }
    return rows;
}

void MonitorSetupLogic::selectFilter(const QString& fileName)
{
    const QString path = filter_file_path(m_opt.programFolder, fileName);
    // Paths longer than 150 characters are refused, and the channel keeps its old filter.
    if (path.isEmpty() || path.size() > 150)
        return;
    ch().alarmFilter = path;
    // The run reloads the filter, so the new alarm rules take effect at once.
    m_run.loadAlarmFilter(m_run.current());
    emit changed();
}

void MonitorSetupLogic::cancelAlarm()
{
    ch().alarmFilter.clear();
    // With the path cleared, the run's reload leaves the channel without alarm rules.
    m_run.loadAlarmFilter(m_run.current());
    emit changed();
}

QString MonitorSetupLogic::filterShownName(const QString& path)
{
    if (path.isEmpty())
        return {};
    const qsizetype at = path.lastIndexOf(QStringLiteral("filters"));
    // The offset of 8 skips "filters" and the separator after it. For example,
    // ".../filters/high.flt" gives "high.flt". A path without "filters" shows only its file name.
    return at < 0 ? QFileInfo(path).fileName() : path.mid(at + 8);
}

void MonitorSetupLogic::eraseChannel(int c, bool deleteGraphData)
{
    MonitorChannel& r = m_run.channel(c);
    // The statistics file names are taken before the record is reset. The files are removed only
    // when the second answer asks for it and a name was found.
    const QString sd = m_run.statisticsFile(c, {});
    const QString dyn = m_run.statisticsFile(c, QStringLiteral("_dyn"));
    const QString dynr = m_run.statisticsFile(c, QStringLiteral("_dynr"));
    r.patientId.clear();
    r.patientName.clear();
    r.port = 1;
    r.interval = 1;
    r.stopPressure = 0;
    r.alarmFilter.clear();
    r.alarm = MonitorChannel::NoAlarm;
    // Erasing restores the default table and graph parameter lists, the trend display, three
    // graphs and the results table. Series length and rate are left as they were.
    r.tableParameters = {3, 4, 8, 9, 10, 11, 12, 13, 14, 18, 19};
    r.graphParameters = {0, 1, 7};
    r.trendDisplay = 1;
    r.graphCount = 3;
    m_run.loadAlarmFilter(c);
    if (deleteGraphData && !sd.isEmpty()) {
        QFile::remove(sd);
        QFile::remove(dyn);
        QFile::remove(dynr);
    }
    r.resultsTable = 1;
    m_run.loadStatistics(c);
    emit changed();
}

void MonitorSetupLogic::back()
{
    // The run's state is written before the settings callback, which may be unset.
    m_run.saveState();
    if (saveSettings)
        saveSettings();
}

} // namespace tv
