/*
 * Validates ".rec" service files and turns them into measurements for the store command.
 * check_rec_file runs first and rejects unreadable or short files. replay_rec_file then feeds the
 * readings through a MeasurementSession that has no device, and waits in a local event loop for
 * the session's finished signal before it takes the output.
 */
#include "recreplay.h"

#include "core/textfile.h"
#include "device/repeatinterval.h"

#include <QEventLoop>

namespace tv::admin {

QString check_rec_file(const QString& path, RecFile& rec)
{
    QString problem;
    if (!read_rec_file(path, rec, &problem))
        return problem;
    // The reader keeps what it could read; a measurement needs every reading it names.
    const long long declared = rec.count;
    const auto read = static_cast<long long>(rec.readings.size());
    if (read < declared)
        return path + QStringLiteral(": damaged or cut short: %1 of %2 readings").arg(read).arg(declared);
    return {};
}

bool replay_rec_file(const QString& path, const MeasurementSettings& settings, LiveMeasurement& out,
                     QString& problem)
{
    RepeatInterval repeat; // a replay starts no cuff, so no earlier measurement holds it back
    MeasurementSession session(nullptr, settings, repeat);
    QEventLoop loop;
    // The value -1 means the session has not finished. The connection is made before replay(), so
    // a finish signalled inside replay() is still caught and the event loop is then skipped.
    int result = -1;
    QObject::connect(&session, &MeasurementSession::finished, &loop, [&](int r) {
        result = r;
        loop.quit();
    });
    if (!session.replay(path, 0)) {
        problem = path + QStringLiteral(": the readings cannot be replayed");
        return false;
    }
    if (result < 0)
        loop.exec();
    out = session.output();
    // Every nonzero finish code is reported as too few readings, with the number read and the
    // minimum the session needs.
    if (result != 0) {
        problem = path + QStringLiteral(": %1 readings are no measurement (at least %2 are needed)")
                             .arg(session.samples())
                             .arg(MeasurementSession::kMinimumSamples);
        return false;
    }
    return true;
}

}  // namespace tv::admin
