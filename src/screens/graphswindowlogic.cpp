/*
 * Holds the graphs window's state over its own copy of the statistics array and writes each
 * setting change straight back: checks into the options' print slots and settings, line properties
 * into the grb file. Line properties load in three steps: built-in values, then grb, then
 * grb_default, each step replacing the table only when its file decodes. Panes, the current pane
 * and the current measurement are plain indices into m_panes and m_stat. Deleting a measurement
 * removes it from the database and from every parallel value list of the array.
 */
#include "screens/graphswindowlogic.h"

#include "analysis/parametertable.h"
#include "analysis/roundtostep.h"
#include "core/optiondata.h"
#include "core/textfile.h"
#include "db/measurementstore.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <tuple>

namespace tv {

namespace {

const QString kLinesFile = QStringLiteral("system/grb");
const QString kDefaultLinesFile = QStringLiteral("system/grb_default");

// Used when neither file can be read: a navy data line, red dashed norms, a green trend.
GraphLineTable built_in_lines()
{
    GraphLineTable t{};
    for (PaneLines& pane : t) {
        pane[kGraphObject] = {0x00800000u, 0, 0, 2};
        pane[kMinMaxObject] = {0x000000C8u, 1, 0, 1};
        pane[kTrendObject] = {0x00008C00u, 0, 0, 1};
    }
    return t;
}

bool read_lines(const QString& path, GraphLineTable& table)
{
    QFile f(path);
    // One byte more than the file size is read, so a longer file fails as a size mismatch just as
    // a shorter one does, and the table stays as it was.
    return f.open(QIODevice::ReadOnly) && decode_graph_lines(f.read(kGraphLineFileSize + 1), table);
}

QString value_text(int p, double v)
{
    const double r = RoundToStep(p, v);
    // A value whose rounding gives zero prints as "*" instead of a number.
    return r == 0 ? QStringLiteral("*") : QString::number(r, 'f', StepDecimals(Parameter(p).step));
}

} // namespace

QByteArray encode_graph_lines(const GraphLineTable& table)
{
    // Each record takes 12 bytes, pane by pane and object by object: little-endian colour at 0,
    // style at 4, pen mode at 5, little-endian width at 8; bytes 6 and 7 stay zero.
    QByteArray out(kGraphLineFileSize, '\0');
    char* at = out.data();
    for (const PaneLines& pane : table)
        for (const GraphLineRecord& r : pane) {
            qToLittleEndian<quint32>(r.colour, at);
            at[4] = static_cast<char>(r.style);
            at[5] = static_cast<char>(r.penMode);
            qToLittleEndian<qint32>(r.width, at + 8);
            at += 12;
        }
    return out;
}

bool decode_graph_lines(const QByteArray& bytes, GraphLineTable& table)
{
    // The size is checked before anything is written, so a wrong size never leaves the table half
    // decoded.
    if (bytes.size() != kGraphLineFileSize)
        return false;
    const char* at = bytes.constData();
    for (PaneLines& pane : table)
        for (GraphLineRecord& r : pane) {
            // The top colour byte is dropped; a style of 7 becomes 4, and a width of 0 or 25
            // becomes 1 or 10.
            r.colour = qFromLittleEndian<quint32>(at) & 0x00FFFFFFu;
            r.style = std::min<std::uint8_t>(static_cast<std::uint8_t>(at[4]), 4);
            r.penMode = static_cast<std::uint8_t>(at[5]);
            r.width = std::clamp<std::int32_t>(qFromLittleEndian<qint32>(at + 8), 1, 10);
            at += 12;
        }
    return true;
}

GraphsWindowLogic::GraphsWindowLogic(Tdbform* db, TOptionData& options, TStatArray stat, TMMax set, int meanAge,
                                     TPatient patient)
    : m_db(db), m_opt(options), m_stat(std::move(stat)), m_set(std::move(set)), m_meanAge(meanAge),
      m_patient(std::move(patient))
{
    m_lines = built_in_lines();
    // When both files fail, the built-in lines set just above remain.
    if (!read_lines(folder() + kLinesFile, m_lines))
        std::ignore = read_lines(folder() + kDefaultLinesFile, m_lines);
    // The print list as the settings keep it; -1 is an empty place.
    for (const int p : m_opt.print)
        if (p >= 0 && p < kParameterCount && !m_checked.contains(p))
            m_checked.append(p);
}

QString GraphsWindowLogic::folder() const
{
    return m_opt.programFolder;
}

std::pair<double, double> GraphsWindowLogic::normRange(int parameter) const
{
    const TMMaxRow* row = m_set.row(parameter);
    // A parameter without a row in the range set gets 0 .. 0.
    return row ? std::pair{row->Min, row->Max} : std::pair{0.0, 0.0};
}

void GraphsWindowLogic::activate(const QList<int>& marked)
{
    // Only the first three marked columns are used, each chosen in turn, so the last of them
    // becomes the current pane; a check refused because five are already checked is not reported.
    for (int k = 0; k < std::min<int>(3, static_cast<int>(marked.size())); ++k) {
        choose(k, marked.at(k));
        setChecked(marked.at(k), true);
    }
}

void GraphsWindowLogic::choose(int pane, int parameter)
{
    // Panes are 0 .. 2 here; any other pane or an unknown parameter leaves the panes and the
    // current pane unchanged.
    if (pane < 0 || pane > 2 || parameter < 0 || parameter >= kParameterCount)
        return;
    m_panes[static_cast<std::size_t>(pane)] = parameter;
    m_current = pane;
}

void GraphsWindowLogic::setCurrentPane(int pane)
{
    if (pane >= 0 && pane <= 2)
        m_current = pane;
}

bool GraphsWindowLogic::setChecked(int parameter, bool on)
{
    if (parameter < 0 || parameter >= kParameterCount)
        return false;
    // Unchecking saves even when the parameter was not checked; checking one that is already
    // checked returns true without saving.
    if (!on) {
        m_checked.removeAll(parameter);
        saveChecks();
        return true;
    }
    if (m_checked.contains(parameter))
        return true;
    // At most five parameters are checked at once.
    if (m_checked.size() >= 5)
        return false;
    m_checked.append(parameter);
    saveChecks();
    return true;
}

QList<int> GraphsWindowLogic::checked() const
{
    // Stored in the order of the list, not of the clicks.
    QList<int> out = m_checked;
    // Sorted by parameter index, so checking 7 and then 3 yields 3, 7.
    std::sort(out.begin(), out.end());
    return out;
}

void GraphsWindowLogic::saveChecks()
{
    const QList<int> list = checked();
    // The sorted checks fill the first slots and -1 the rest; checks 3 and 7 give 3, 7, -1, -1, -1
    // when there are five slots.
    for (std::size_t k = 0; k < m_opt.print.size(); ++k)
        m_opt.print[k] = static_cast<qsizetype>(k) < list.size() ? list.at(static_cast<qsizetype>(k)) : -1;
    std::ignore = save_settings(m_opt);
}

QString GraphsWindowLogic::nothingCheckedMessage()
{
    return QStringLiteral("Пожалуйста, выберите показатели для печати");
}

void GraphsWindowLogic::setLine(int pane, int object, const GraphLineRecord& line)
{
    if (pane < 0 || pane > 2 || object < 0 || object > 2)
        return;
    // The same limits as decoding applies, so a saved table decodes back to the lines held here.
    GraphLineRecord r = line;
    r.colour &= 0x00FFFFFFu;
    r.style = std::min<std::uint8_t>(r.style, 4);
    r.width = std::clamp<std::int32_t>(r.width, 1, 10);
    m_lines[static_cast<std::size_t>(pane)][static_cast<std::size_t>(object)] = r;
    saveLines();
}

void GraphsWindowLogic::restoreDefaults(int pane)
{
    if (pane < 0 || pane > 2)
        return;
    GraphLineTable defaults = built_in_lines();
    // The defaults file is read afresh into a built-in copy, so an unreadable file restores the
    // built-in lines for this pane; the other panes keep their lines.
    std::ignore = read_lines(folder() + kDefaultLinesFile, defaults);
    m_lines[static_cast<std::size_t>(pane)] = defaults[static_cast<std::size_t>(pane)];
    saveLines();
}

void GraphsWindowLogic::saveLines()
{
    // The whole table is rewritten on every change; a failed write is ignored and the held lines
    // stay in effect.
    std::ignore = write_bytes_file(folder() + kLinesFile, encode_graph_lines(m_lines));
}

void GraphsWindowLogic::setPolyDegree(const QString& text)
{
    bool ok = false;
    const int degree = text.trimmed().toInt(&ok);
    // "3" gives 3, while "0", "-1" or "abc" give 2; the value is saved at once.
    m_opt.poly = ok && degree >= 1 ? degree : 2;
    std::ignore = save_settings(m_opt);
}

QString GraphsWindowLogic::hint(int pane, int index)
{
    if (index < 0 || index >= m_stat.size())
        return {};
    const StatEntry& e = m_stat.entries[static_cast<std::size_t>(index)];
    const QString conditions = QString::fromStdString(e.conditions).trimmed();
    // Only pane 0 makes the measurement current and adds "№ " and its number; other panes return
    // just the trimmed conditions.
    if (pane != 0)
        return conditions;
    m_currentMeasurement = index;
    return QStringLiteral("№ ") + QString::number(e.measno) + QLatin1Char(' ') + conditions;
}

QString GraphsWindowLogic::resultsHeading(int index) const
{
    if (index < 0 || index >= m_stat.size())
        return {};
    const StatEntry& e = m_stat.entries[static_cast<std::size_t>(index)];
    return QStringLiteral("№") + QString::number(e.measno) + QStringLiteral(", ") + QString::fromStdString(e.dateText)
        + QLatin1Char(' ') + QString::fromStdString(e.time);
}

QStringList GraphsWindowLogic::resultsLines(int index) const
{
    QStringList lines;
    if (index < 0 || index >= m_stat.size())
        return lines;
    for (int p = 0; p < kParameterCount; ++p) {
        const std::string_view code = Parameter(p).code;
        // One line per parameter in parameter order: its code, then its value at this
        // measurement's index.
        lines << QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size())) + QStringLiteral(": ")
                + value_text(p, m_stat.recs[static_cast<std::size_t>(p)].values[static_cast<std::size_t>(index)]);
    }
    return lines;
}

bool GraphsWindowLogic::deleteMeasurement(int index)
{
    // The last remaining measurement is never deleted, and nothing is deleted without a database.
    if (!m_db || index < 0 || index >= m_stat.size() || m_stat.size() <= 1)
        return false;
    const StatEntry e = m_stat.entries[static_cast<std::size_t>(index)];
    if (!delete_measurement(*m_db, QString::fromStdString(e.patientKey), QString::fromStdString(e.idM)))
        return false;
    // Entries and each parameter's values are parallel by index, so the same position is removed
    // from all of them; a failed database delete returns before the array changes.
    m_stat.entries.erase(m_stat.entries.begin() + index);
    for (TStatRec& r : m_stat.recs)
        r.values.erase(r.values.begin() + index);
    // Deleting index 4 of five leaves four, and index 3 becomes current; an earlier index stays
    // current and now points at the following measurement.
    m_currentMeasurement = std::min(index, m_stat.size() - 1);
    m_deleted = true;
    return true;
}

} // namespace tv
