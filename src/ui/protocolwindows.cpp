/*
 * Opens review windows for the main window's current patient. Each window works on copies of the
 * session and options. review_current_patient builds those copies, loads the patient and opens its
 * measurements; it returns an empty PatientReview when any step fails. Callers test the review
 * pointer and then return an empty ShownWindow.
 */
#include "ui/protocolwindows.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/patientstore.h"
#include "report/protocoljob.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"
#include "ui/baseselectionwindow.h"
#include "ui/mainwindow.h"
#include "ui/questionwindow.h"
#include "ui/reportpreview.h"
#include "ui/requisiteswindow.h"

#include <QApplication>
#include <QCursor>

namespace tv {

namespace {

// The current patient with his measurements listed, on copies: a picture changes nothing
// the main window holds.
struct PatientReview {
    // ReviewLogic is built on references to the option and session copies, so all three are kept
    // together in shared pointers.
    std::shared_ptr<WorkstationSession> session;
    std::shared_ptr<TOptionData> options;
    std::shared_ptr<ReviewLogic> review;
};

PatientReview review_current_patient(MainWindow& main)
{
    PatientReview r;
    // No database or no current patient leaves every pointer null.
    if (!main.database() || main.currentId().isEmpty())
        return r;
    auto session = std::make_shared<WorkstationSession>(main.session());
    auto options = std::make_shared<TOptionData>(*main.options());
    if (!load_patient_by_id(session->patient, main.currentId(), *main.database(), session->patientValues))
        return r;
    auto review = std::make_shared<ReviewLogic>(*main.database(), *options, *session);
    // A patient without measurements also yields an empty review.
    if (!review->openPatient() || review->count() == 0)
        return r;
    return {session, options, review};
}

} // namespace

void preview_review_protocol(const ReviewLogic& review, const WorkstationSession& session,
                             const TOptionData& options, QWidget* parent)
{
    // Nothing to print for the anonymous patient, an empty list or a low-pressure record.
    if (session.patient.id == QLatin1String("0") || review.current() < 1 || review.record().stored_low_pressure)
        return;
    ProtocolJob job;
    // The wait cursor is restored before any message is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = review_protocol(review, session, protocol_settings(options), job);
    QApplication::restoreOverrideCursor();
    if (!built) {
        // When the protocol cannot be built, the user gets a message and no preview.
        show_message(translate("Error completing the protocol, please restart the application and try again"), parent);
        return;
    }
    preview_report(job.report(), parent);
}

ShownWindow open_protocol_preview(MainWindow& main)
{
    const PatientReview r = review_current_patient(main);
    if (!r.review)
        return {};
    ProtocolJob job;
    if (!review_protocol(*r.review, *r.session, protocol_settings(*r.options), job))
        return {};
    auto preview = std::make_unique<ReportPreview>(job.report(), &main);
    // The preview opens at a fixed 820 × 1100 size.
    preview->resize(820, 1100);
    return ShownWindow::owned(std::move(preview));
}

ShownWindow open_base_selection(MainWindow& main)
{
    const PatientReview r = review_current_patient(main);
    if (!r.review)
        return {};
    return ShownWindow::owned(std::make_unique<BaseSelectionWindow>(
        r.session->measurements, r.session->selections.measurements.ids(), &main));
}

ShownWindow open_requisites(MainWindow& main)
{
    if (!main.options())
        return {};
    // The requisites window works on a copy of the options, not on the main window's own options.
    auto scratch = std::make_shared<TOptionData>(*main.options());
    ShownWindow shown = ShownWindow::owned(std::make_unique<RequisitesWindow>(*scratch, &main));
    // The close function is wrapped to capture scratch, so the copy lives as long as the close
    // function is held.
    shown.close = [close = shown.close, scratch] { close(); };
    return shown;
}

}
