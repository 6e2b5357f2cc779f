/*
 * Turns a NAME or NAME:VALUE spec into a Scenario. The text before the first colon is trimmed and
 * lowercased as the name, and the rest, trimmed, is the value. Each known name overrides some of
 * Scenario's defaults. link-lost, garbage and slow read a positive integer with a default, memory
 * reads KxM, and the other names ignore any value. An unknown name or a bad value returns nullopt
 * and puts the reason in error when one is given.
 */
#include "devsim/scenario.h"

#include <QRegularExpression>

namespace tv::devsim {

QStringList Scenario::names()
{
    return {QStringLiteral("normal"),     QStringLiteral("hypertensive"), QStringLiteral("hypotensive"),
            QStringLiteral("child"),      QStringLiteral("infant"),       QStringLiteral("ectopic"),
            QStringLiteral("af"),         QStringLiteral("weak-pulse"),   QStringLiteral("motion"),
            QStringLiteral("no-inflate"), QStringLiteral("leak"),         QStringLiteral("link-lost"),
            QStringLiteral("garbage"),    QStringLiteral("slow"),         QStringLiteral("memory")};
}

std::optional<Scenario> Scenario::parse(const QString& spec, QString* error)
{
    // Writes the reason only when the caller passed an error pointer.
    auto fail = [error](const QString& why) -> std::optional<Scenario> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    const QString name = spec.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    // section(':', 1) keeps everything after the first colon, so a value may itself contain
    // colons.
    const QString value = spec.contains(QLatin1Char(':')) ? spec.section(QLatin1Char(':'), 1).trimmed()
                                                          : QString();
    // An empty value gives the fallback. A non-number, zero or a negative value clears ok, so
    // 'slow:0' and 'slow:abc' both fail.
    auto intValue = [&value](int fallback, bool* ok) {
        *ok = true;
        if (value.isEmpty())
            return fallback;
        const int v = value.toInt(ok);
        if (*ok && v <= 0)
            *ok = false;
        return v;
    };

    Scenario s;
    s.name = name;
    bool ok = true;
    // normal-adult is accepted and stored under the name normal.
    if (name == QLatin1String("normal") || name == QLatin1String("normal-adult")) {
        s.name = QStringLiteral("normal");
    } else if (name == QLatin1String("hypertensive")) {
        s.sbp = 170; s.dbp = 105; s.hr = 78; s.amplitudeMmHg = 2.2;
    } else if (name == QLatin1String("hypotensive")) {
        s.sbp = 90; s.dbp = 55; s.hr = 80; s.amplitudeMmHg = 2.0;
    } else if (name == QLatin1String("child")) {
        s.sbp = 105; s.dbp = 65; s.hr = 92; s.amplitudeMmHg = 1.8; s.respirationHz = 0.35;
    } else if (name == QLatin1String("infant")) {
        s.sbp = 82; s.dbp = 50; s.hr = 130; s.amplitudeMmHg = 1.2; s.respirationHz = 0.6;
    } else if (name == QLatin1String("ectopic")) {
        s.rhythm = Rhythm::Ectopic;
    } else if (name == QLatin1String("af")) {
        s.rhythm = Rhythm::AtrialFibrillation; s.hr = 85;
    } else if (name == QLatin1String("weak-pulse")) {
        s.amplitudeMmHg = 0.5;
    } else if (name == QLatin1String("motion")) {
        s.motionArtefacts = true;
    } else if (name == QLatin1String("no-inflate")) {
        // A cuff off the arm or a disconnected tube: the pump cannot get above ~10 mmHg.
        s.leakPerSecond = 1.0;
    } else if (name == QLatin1String("leak")) {
        // The pump still wins at low pressure, but the cuff settles near 140 mmHg.
        s.leakPerSecond = 0.03;
    } else if (name == QLatin1String("link-lost")) {
        s.linkLostAfterSamples = intValue(1500, &ok);
    } else if (name == QLatin1String("garbage")) {
        s.garbageEverySamples = intValue(250, &ok);
    } else if (name == QLatin1String("slow")) {
        s.replyDelayMs = intValue(400, &ok);
    } else if (name == QLatin1String("memory")) {
        s.preloadPatients = 3;
        s.preloadMeasurements = 2;
        if (!value.isEmpty()) {
            // The value is lowercased before matching, so '4X2' passes as well as '4x2'; anything
            // but digits, x and digits fails.
            static const QRegularExpression re(QStringLiteral("^(\\d+)x(\\d+)$"));
            const auto m = re.match(value.toLower());
            if (!m.hasMatch())
                return fail(QStringLiteral("memory scenario wants KxM, got '%1'").arg(value));
            s.preloadPatients = m.captured(1).toInt();
            s.preloadMeasurements = m.captured(2).toInt();
            // Only the patient count is checked against the limit of 100.
            if (s.preloadPatients > 100)
                return fail(QStringLiteral("the device memory holds at most 100 patients"));
        }
    } else {
        return fail(QStringLiteral("unknown scenario '%1' (known: %2)").arg(name, names().join(QStringLiteral(", "))));
    }
    // Reached only by the integer-valued names whose value intValue refused.
    if (!ok)
        return fail(QStringLiteral("bad value '%1' for scenario %2").arg(value, name));
    return s;
}

} // namespace tv::devsim
