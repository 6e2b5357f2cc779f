/*
 * Converts a finished LiveMeasurement into the record and pressure scale the review works on, then
 * hands it to ReviewLogic. take_live_signal copies the signal, fresh_measurement adds date, time,
 * conditions, pairs and end flag, and hand_over_live_measurement opens the review on the result
 * and carries its outcome back.
 */
#include "screens/freshmeasurement.h"

#include "screens/workstationsession.h"

namespace tv {

void take_live_signal(const LiveMeasurement& m, TParm& parm, SignalScale& scale)
{
    parm.adc = m.readings;
    parm.dcnt = m.dcnt;
    parm.ratio = m.ratio;
    parm.lperiod = m.sampleRate;
    // Invalid packet times leave the record's existing start and end as they are.
    if (m.timeStart.isValid())
        parm.timestart = day_number(m.timeStart);
    if (m.timeEnd.isValid())
        parm.timeend = day_number(m.timeEnd);
    scale.kp = m.scale;
    scale.offset = m.zeroOffset;
    scale.kamp = m.gain;
    scale.lperiod = m.sampleRate;
}

FreshMeasurement fresh_measurement(const LiveMeasurement& m, const QString& conditions)
{
    FreshMeasurement fresh;
    // Without a valid measurement time the current time is used; only hours and minutes are
    // stored.
    const QDateTime at = m.measuredAt.isValid() ? m.measuredAt : QDateTime::currentDateTime();
    fresh.record.d_m = day_number(at.date());
    fresh.record.time = at.time().toString(QStringLiteral("hh:mm"));
    fresh.record.cond = conditions.trimmed();
    take_live_signal(m, fresh.record, fresh.scale);
    fresh.pairs = m.pairs;
    fresh.endFlag = m.endFlag;
    return fresh;
}

LiveHandOver hand_over_live_measurement(ReviewLogic& review, WorkstationSession& session, const LiveMeasurement& m,
                                        const QString& conditions)
{
    LiveHandOver out;
    out.open = review.openFresh(fresh_measurement(m, conditions));
    // Advice marks go to the session whatever the outcome; the key is read only after a store or
    // keep.
    session.repeatInterval.adviceMarks = out.open.adviceMarks;
    using Outcome = OpenFreshResult::Outcome;
    if (out.open.outcome == Outcome::stored || out.open.outcome == Outcome::kept)
        out.idM = review.record().id_m;
    return out;
}

} // namespace tv
