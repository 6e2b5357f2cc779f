/*
 * Turns each finished measurement's truth into one compact JSON line and appends it to the log
 * file, so every measurement adds exactly one line and earlier lines stay. toJsonLine builds the
 * line on its own, and append opens the file anew for each call.
 */
#include "devsim/truthlog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tv::devsim {

QByteArray TruthLog::toJsonLine(const MeasurementTruth& t)
{
    QJsonObject o;
    o.insert(QStringLiteral("scenario"), t.scenario);
    o.insert(QStringLiteral("protocol"), t.protocol == Protocol::Classic ? QStringLiteral("classic") : QStringLiteral("calibrated"));
    o.insert(QStringLiteral("sbp"), t.sbp);
    o.insert(QStringLiteral("dbp"), t.dbp);
    // Rounded to one decimal, e.g. 93.333 becomes 93.3; max_cuff below is rounded the same way.
    o.insert(QStringLiteral("map"), std::round(t.map * 10.0) / 10.0);
    o.insert(QStringLiteral("hr"), t.hr);
    o.insert(QStringLiteral("samples"), t.samples);
    o.insert(QStringLiteral("beats"), t.beats);
    o.insert(QStringLiteral("max_cuff"), std::round(t.maxCuffPressure * 10.0) / 10.0);
    o.insert(QStringLiteral("seed"), QString::number(t.seed));
    o.insert(QStringLiteral("index"), t.index);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool TruthLog::append(const MeasurementTruth& truth) const
{
    // With no path there is no log, and that counts as success.
    if (m_path.isEmpty())
        return true;
    QFile f(m_path);
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly))
        return false;
    const QByteArray line = toJsonLine(truth);
    // A partial write is reported as failure.
    return f.write(line) == line.size();
}

} // namespace tv::devsim
