#pragma once

#include "db/boundsql.h"

#include <QString>
#include <QTime>

namespace tv {

class Tdbform;

// Daily averaging groups the measurements of one patient and day taken inside a time
// window: each such measurement gets the tag "<patient id>_<date>" in `mtags`, all others an
// empty tag. Both ends of the window are exclusive.

// The bound form of a window end as compared with the stored "hh:mm" times: "hh:mm" when
// the seconds are 0 (so a measurement at exactly the end is left out), else "hh:mm:ss".
QString daily_window_time(const QTime& time);

QString daily_tags_clear_statement();
BoundSql daily_tags_statement(const QTime& start, const QTime& end);

// Runs both statements; false when either failed.
bool apply_daily_tags(Tdbform& db, const QTime& start, const QTime& end);

}
