/*
 * Builds print jobs for the examination protocol. Each form function fills a ProtocolInput from
 * shared ProtocolSettings and lets build_protocol produce the content; only the single form also
 * gets a routine that paints the record's oscillogram. protocol_settings should be called first to
 * gather the settings. review_protocol picks the single or averaged form from the review window's
 * selection, and ProtocolJob::report passes the content and routine to protocol_report for layout.
 */
#include "report/protocoljob.h"

#include "analysis/oscillogramanalysis.h"
#include "report/oscillogramchart.h"
#include "report/oscillogrampicture.h"
#include "report/protocolreport.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

#include <QPainter>

#include <memory>

namespace tv {

namespace {

// The chart the review window shows, drawn into the protocol by the same routine.
report::PaintRoutine oscillogram_routine(const OscillogramAnalysis& analysis, const TParm& signal,
                                         const TParm& record)
{
    // The picture is held by a shared pointer so the returned routine, which may be copied and
    // called at each painting, keeps it alive after this function returns; the trend passed is
    // empty.
    auto picture = std::make_shared<const OscillogramPicture>(
        oscillogram_picture(analysis, signal.osc_series, signal.press_series, TTrend{}, record));
    // An empty routine makes protocol_report leave the oscillogram block out.
    if (picture->empty())
        return {};
    return [picture](QPainter& painter, const QRectF& target) {
        QFont font = report::style_font(report::TextStyle{}.withPoints(7));
        painter.setFont(font);
        draw_oscillogram(painter, target, *picture, ChartView{});
    };
}

// Copies every shared setting; callers then add the measurements their kind needs.
ProtocolInput input_for(ProtocolKind kind, const TPatient& patient, const ProtocolSettings& s)
{
    ProtocolInput in;
    in.kind = kind;
    in.patient = patient;
    in.options = s.options;
    in.reqs = s.reqs;
    in.flags = s.flags;
    in.today = s.today;
    in.normativeSet = s.normativeSet;
    return in;
}

} // namespace

ProtocolSettings protocol_settings(const TOptionData& options, const QDate& today)
{
    ProtocolSettings s;
    s.options = options;
    load_requisites(s.reqs, options.programFolder);
    s.flags = load_protocol_options(options.programFolder);
    s.today = today;
    return s;
}

report::Report ProtocolJob::report() const
{
    return protocol_report(content, oscillogram);
}

ProtocolJob single_protocol(const TParm& record, const OscillogramAnalysis& analysis, const TParm& signal,
                            const TPatient& patient, const ProtocolSettings& settings)
{
    ProtocolInput in = input_for(ProtocolKind::Single, patient, settings);
    in.measurements = {record};
    ProtocolJob job;
    job.content = build_protocol(in);
    // The routine is built only when the content shows the oscillogram, so with that option off
    // the job carries an empty routine.
    if (job.content.oscillogramShown)
        job.oscillogram = oscillogram_routine(analysis, signal, record);
    return job;
}

ProtocolJob averaged_protocol(const QList<TParm>& measurements, const TPatient& patient,
                              const ProtocolSettings& settings)
{
    ProtocolInput in = input_for(ProtocolKind::Averaged, patient, settings);
    in.measurements = measurements;
    return ProtocolJob{build_protocol(in), {}};
}

ProtocolJob dynamic_protocol(const BaseSelectionLogic::Outcome& chosen, const TPatient& patient,
                             const ProtocolSettings& settings, const QStringList& schemeLines)
{
    ProtocolInput in = input_for(ProtocolKind::Dynamic, patient, settings);
    in.measurements = chosen.compared;
    in.base = chosen.base;
    in.schemeLines = schemeLines;
    return ProtocolJob{build_protocol(in), {}};
}

bool listed_measurements(const QList<TParm>& listed, const QStringList& ids, QList<TParm>& out, QString* missing)
{
    // out is cleared first and keeps the matches found so far when false is returned.
    out.clear();
    // Matches follow the order of listed, not of ids; an id present twice in listed yields both
    // entries.
    for (const TParm& m : listed)
        if (ids.contains(m.id_m))
            out.append(m);
    // Ids are checked in the order given, so missing gets the first absent one; an empty ids list
    // returns true with out empty.
    for (const QString& id : ids) {
        const bool found = std::any_of(out.begin(), out.end(), [&](const TParm& p) { return p.id_m == id; });
        if (!found) {
            if (missing)
                *missing = id;
            return false;
        }
    }
    return true;
}

bool review_protocol(const ReviewLogic& review, const WorkstationSession& session, const ProtocolSettings& settings,
                     ProtocolJob& job)
{
    // Judged against the set the review window shows.
    ProtocolSettings s = settings;
    // Working on a copy lets the session's normative set override the caller's settings for this
    // job only.
    if (!session.normativeSet.isEmpty())
        s.normativeSet = session.normativeSet;
    const QStringList& selected = session.selections.measurements.ids();
    // Zero or one selected id prints the record the review window shows; a current index below 1
    // means none is shown.
    if (selected.size() < 2) {
        if (review.current() < 1)
            return false;
        job = single_protocol(review.record(), review.analysis(), review.analysedSignal(), session.patient, s);
        return true;
    }
    QList<TParm> chosen;
    // job is left untouched on every false return.
    if (!listed_measurements(session.measurements, selected, chosen))
        return false;
    job = averaged_protocol(chosen, session.patient, s);
    return true;
}

}
