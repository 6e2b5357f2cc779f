#include "screens/freshmeasurement.h"

#include "analysis/oscillogramanalysis.h"
#include "core/optiondata.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

namespace tv {

void take_live_signal(const LiveMeasurement& m, TParm& parm, SignalScale& scale)
{
    parm.adc = m.readings;
    parm.dcnt = m.dcnt;
    parm.ratio = m.ratio;
    parm.lperiod = m.sampleRate;
    if (m.timeStart.isValid())
        parm.timestart = day_number(m.timeStart);
    if (m.timeEnd.isValid())
        parm.timeend = day_number(m.timeEnd);
    scale.kp = m.scale;
    scale.offset = m.zeroOffset;
    scale.kamp = m.gain;
    scale.lperiod = m.sampleRate;
}

FreshMeasurement store_fresh_measurement(Tdbform& db, const TOptionData& options, WorkstationSession& session,
                                         const LiveMeasurement& m, const QString& conditions, const QDate& today)
{
    FreshMeasurement out;
    TParm& parm = out.record;
    const QDateTime at = m.measuredAt.isValid() ? m.measuredAt : QDateTime::currentDateTime();
    parm.store_dt = true;
    parm.d_m = day_number(at.date());
    parm.time = at.time().toString(QStringLiteral("hh:mm"));
    parm.cond = conditions.trimmed();

    NewMeasurementContext nc;
    nc.patient = &session.patient;
    take_live_signal(m, parm, nc.scale);
    nc.steps = session.patientValues.roundingSteps;
    nc.critical_react = options.critical_react;
    nc.central_awp = options.centralawp == 1;
    nc.dataFolder = options.programFolder;
    nc.analyse = [&out, &session, &options, today](TParm& p) {
        OscillogramAnalysis analysis;
        out.analysisCode = analyse_for_patient(p, session.patient, today, options, analysis, &out.why);
    };
    out.store = store_new_measurement(db, parm, m.pairs, nc);
    if (out.store.stored)
        session.signalScale = nc.scale;

    // The next window's highlights: the analysis failed (and repeat), or the compression
    // was too slow for the samples to fit the usual 30 to 60 s.
    session.repeatInterval.adviceMarks = {};
    if (out.analysisCode != 0) {
        session.repeatInterval.adviceMarks[0] = true;
        session.repeatInterval.adviceMarks[2] = true;
    }
    if (m.samples() > 6900)
        session.repeatInterval.adviceMarks[1] = true;
    return out;
}

} // namespace tv
