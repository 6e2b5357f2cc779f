#pragma once
// A ".rec" service file stored as a measurement: its raw readings go through the live
// measurement's own service replay, so the row is what the measurement window would have
// stored for the same readings.

#include "core/tparm.h"
#include "device/measurementsession.h"
#include "device/servicefiles.h"
#include "screens/freshmeasurement.h"

#include <QString>

namespace tv::admin {

// Reads the header and readings of a ".rec" file. Empty when it can be stored; otherwise
// what is wrong with it: an unreadable or special file, a damaged header or one holding a
// value no device gives, or fewer readings than its count line names (a file cut short or
// a reading line that is not a number).
QString check_rec_file(const QString& path, RecFile& rec);

// Replays the file through a measurement session without a device, as the window's
// service replay does (it also writes the replayed oscillation beside the file, as "1"
// appended to its name). False, with `problem` set, when the replay gives no measurement
// (too few readings).
bool replay_rec_file(const QString& path, const MeasurementSettings& settings, LiveMeasurement& out,
                     QString& problem);

}  // namespace tv::admin
