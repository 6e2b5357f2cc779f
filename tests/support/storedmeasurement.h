#pragma once
// Header only: the test programs that include it link the storage and the window logic.

#include "core/signalcodec.h"
#include "db/measurementstore.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

#include <QFile>

namespace tv::test {

// Stores a recorded signal of tests/fixtures/analysis as a live measurement is stored (new
// row, samples, analysis for the session's patient) and returns what the store answered.
inline StoreResult store_recorded_measurement(Tdbform& db, const TOptionData& options, WorkstationSession& session,
                                              const char* file, const QDate& date, const char* time,
                                              const QDate& today)
{
    QFile f(QStringLiteral(TAVRIN_FIXTURES "/analysis/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    TParm parm;
    parm.store_dt = true;
    parm.d_m = day_number(date);
    parm.time = QLatin1String(time);
    parm.ratio = QStringLiteral("1");
    NewMeasurementContext nc;
    nc.patient = &session.patient;
    nc.steps = session.patientValues.roundingSteps;
    nc.dataFolder = options.programFolder;
    nc.analyse = [&](TParm& p) {
        OscillogramAnalysis analysis;
        analyse_for_patient(p, session.patient, today, options, analysis);
    };
    return store_new_measurement(db, parm, read_sga(std::string_view(bytes.constData(), bytes.size())), nc);
}

}
