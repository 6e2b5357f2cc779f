#pragma once

#include "db/txfilter.h"

#include <QList>
#include <QString>

#include <array>

namespace tv {

// What an alarm filter made of a channel's current values.
struct AlarmJudgement {
    bool matched = false;
    QString text;   // one line per "More" or "Less" row that held: name, value, sign, limit
};

// Judges the current values (the 22 parameters) by the measurement-filter rows of an alarm
// filter: each row compares its parameter with its value; the rows fold left to right, a
// further row joining by AND when its connector is blank and its operator a comparison, by
// OR otherwise. A row on a field that is no parameter, or whose value is no number, is false.
AlarmJudgement judge_alarm_filter(const QList<TXFilter>& rows, const std::array<double, 22>& current);

} // namespace tv
