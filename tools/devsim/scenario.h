#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tv::devsim {

enum class Rhythm { Regular, Ectopic, AtrialFibrillation };

// One named situation the simulated device can be put in: the simulated patient's usual
// values and the faults of the cuff, the link or the memory. Written NAME or NAME:VALUE
// (link-lost:N samples, slow:MS, memory:KxM, garbage:N samples between injections).
struct Scenario
{
    QString name = QStringLiteral("normal");
    int sbp = 120;
    int dbp = 80;
    int hr = 70;
    double respirationHz = 0.25;
    // Peak-to-peak cuff oscillation (mmHg) where the cuff pressure equals mean pressure.
    double amplitudeMmHg = 2.5;
    Rhythm rhythm = Rhythm::Regular;
    bool motionArtefacts = false;
    // Fraction of the cuff pressure lost per second through leaks (a sound cuff: 0.001).
    double leakPerSecond = 0.001;
    int linkLostAfterSamples = 0; // 0: the link never breaks
    int garbageEverySamples = 0;  // 0: a clean line
    int replyDelayMs = 0;         // added before every reply
    int preloadPatients = 0;
    int preloadMeasurements = 0;

    static std::optional<Scenario> parse(const QString& spec, QString* error = nullptr);
    static QStringList names();
};

} // namespace tv::devsim
