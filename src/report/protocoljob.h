#pragma once

// What the "Protocol" buttons and tavrin-report print: the protocol's content with the
// routine that draws its oscillogram, ready to become a report.

#include "report/examinationprotocol.h"
#include "report/report.h"
#include "screens/baseselectionlogic.h"

namespace tv {

class OscillogramAnalysis;
class ReviewLogic;
struct WorkstationSession;

struct ProtocolSettings {
    TOptionData options;
    TReqs reqs;
    ProtocolOptions flags = ProtocolOptions::defaults();
    QDate today = QDate::currentDate();
    QString normativeSet; // empty: the settings' `minmaxfile`
};

// The settings, requisites and report options of a data folder.
ProtocolSettings protocol_settings(const TOptionData& options, const QDate& today = QDate::currentDate());

struct ProtocolJob {
    ProtocolContent content;
    report::PaintRoutine oscillogram;
    report::Report report() const;
};

// The single form for an analysed record; `analysis` and `signal` (the series as analysed)
// draw its oscillogram.
ProtocolJob single_protocol(const TParm& record, const OscillogramAnalysis& analysis, const TParm& signal,
                            const TPatient& patient, const ProtocolSettings& settings);
// The averaged form over stored measurements.
ProtocolJob averaged_protocol(const QList<TParm>& measurements, const TPatient& patient,
                              const ProtocolSettings& settings);
// The dynamic form for the base chosen in the base-selection window.
ProtocolJob dynamic_protocol(const BaseSelectionLogic::Outcome& chosen, const TPatient& patient,
                             const ProtocolSettings& settings, const QStringList& schemeLines = {});

// The review window's "Protocol": with fewer than two measurements selected the shown one,
// otherwise the averaged form over the selection (in list order). False when there is
// nothing to print (no measurement shown, a selection whose measurements are not listed).
bool review_protocol(const ReviewLogic& review, const WorkstationSession& session,
                     const ProtocolSettings& settings, ProtocolJob& job);

// The stored measurements of `listed` with the keys `ids`, in list order; false, with the
// first key not found in `missing`, when one is not listed.
bool listed_measurements(const QList<TParm>& listed, const QStringList& ids, QList<TParm>& out,
                         QString* missing = nullptr);

}
