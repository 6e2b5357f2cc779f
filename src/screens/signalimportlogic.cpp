/*
 * Keeps the ".sga" files of one folder and a selected index, reads the selected file's sample
 * pairs, multiplies their pressure by a scale factor and passes them to AnalyzeSignalPairs,
 * keeping the last result. The text fields are both input and output: each analysis overwrites
 * scaleField and outputField. scale() first analyses unscaled to learn the pressure maximum, and
 * fitOutput() steps the scale field and calls scale() until the cardiac output reaches the output
 * field's value.
 */
#include "screens/signalimportlogic.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

// However the numbers are chosen the search ends: a step that never reaches the wanted
// output, or an output that does not change with the scale, would otherwise run forever.
constexpr int kMostFitSteps = 2000;

// A comma is accepted as the decimal separator, so "3,82" reads as 3.82; text that does not parse
// returns false.
bool number(const QString& text, double& value)
{
    bool ok = false;
    value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

void SignalImportLogic::setFolder(const QString& folder)
{
    m_folder = folder;
    m_files = QDir(folder).entryList({QStringLiteral("*.sga")}, QDir::Files, QDir::Name);
    // An empty folder leaves no selection, and analyseWith then refuses to run.
    m_current = m_files.isEmpty() ? -1 : 0;
}

std::vector<SamplePair> SignalImportLogic::read_signal_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return read_sga(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool SignalImportLogic::analyseWith(double factor)
{
    if (m_current < 0 || m_current >= m_files.size())
        return false;
    std::vector<SamplePair> pairs = read_signal_file(QDir(m_folder).filePath(m_files[m_current]));
    if (pairs.empty())
        return false;
    // Each pressure is rounded to the nearest integer and clamped to the int16 range: with factor
    // 2.0 a sample of 20000 becomes 32767 rather than wrapping.
    for (SamplePair& s : pairs)
        s.press = static_cast<int16_t>(std::clamp<long>(std::lround(s.press * factor), INT16_MIN, INT16_MAX));
    m_last = AnalyzeSignalPairs(pairs, m_patient);
    // The scale field now shows the last scaled sample, so a later scale() reads this number
    // unless it is edited.
    scaleField = QString::number(pairs.back().press);
    outputField = QString::number(m_last.values.mo, 'f', 3);
    return m_last.code == 0;
}

bool SignalImportLogic::analyse()
{
    return analyseWith(m_factor);
}

bool SignalImportLogic::scale()
{
    double wanted = 0;
    if (!number(scaleField, wanted))
        return false;
    if (!analyseWith(1.0) || m_last.pressureMax == 0)
        return false;
    // With a wanted value of 200 and an unscaled maximum of 100 the factor becomes 2.0.
    m_factor = wanted / m_last.pressureMax;
    return analyseWith(m_factor);
}

bool SignalImportLogic::fitOutput(const std::function<bool()>& keepGoing)
{
    double wanted = 0;
    double step = 0;
    double value = 0;
    if (!number(outputField, wanted) || !number(stepField, step) || step <= 0 || !number(scaleField, value))
        return false;
    // The output computed last is the one compared: the field now holds the wanted value.
    if (m_last.code != 0 || m_current < 0)
        return false;
    // Compared in whole hundredths: 3.82 typed and 3.82 computed are then the same number.
    const long target = std::lround(wanted * 100.0);
    auto rounded = [this] { return std::lround(cardiacOutput() * 100.0); };
    // The direction is fixed once: an output above the target makes every step lower the scale
    // value.
    const bool lower = rounded() > target;
    // Each step costs two analyses, since scale() reanalyses at factor 1.0 and then at the new
    // factor.
    for (int i = 0; i < kMostFitSteps && (lower ? rounded() > target : rounded() < target); ++i) {
        if (keepGoing && !keepGoing())
            return false;
        value += lower ? -step : step;
        scaleField = QString::number(value);
        if (!scale())
            return false;
    }
    // False when the steps ran out before the output reached or crossed the target.
    return lower ? rounded() <= target : rounded() >= target;
}

void SignalImportLogic::analyseRest(const std::function<bool()>& keepGoing)
{
    for (int i = m_current + 1; i < m_files.size(); ++i) {
        if (keepGoing && !keepGoing())
            return;
        m_current = i;
        // Only successful analyses add a memo line; the selection is left on the last file tried.
        if (analyse())
            memo << m_files[i] + QStringLiteral("  ") + QString::number(cardiacOutput(), 'f', 4);
    }
}

} // namespace tv
