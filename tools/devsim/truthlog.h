#pragma once

#include "devsim/deviceoptions.h"

#include <QString>

namespace tv::devsim {

// Appends one JSON line per measurement to a file, so that a test can compare what the
// workstation found with what the simulated patient really had.
class TruthLog
{
public:
    explicit TruthLog(QString path) : m_path(std::move(path)) {}

    bool append(const MeasurementTruth& truth) const;
    static QByteArray toJsonLine(const MeasurementTruth& truth);

private:
    QString m_path;
};

} // namespace tv::devsim
