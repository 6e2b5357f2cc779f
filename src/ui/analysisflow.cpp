/*
 * Opens the data-analysis window from the main window and builds off-screen analysis, graphs and
 * distribution windows for pictures. open_analysis works on the main window's own session and
 * hides the main window. The analysis window's closed signal later reloads the list and shows the
 * main window again. The picture functions instead copy the session, clear its selections and load
 * the current patient into the copy. A DataAnalysisWindow is kept alive as owner of the
 * statistics. The returned close callback holds shared pointers to everything and releases the
 * shown window before the analysis window it reads from.
 */
#include "ui/analysisflow.h"

#include "analysis/parametertable.h"
#include "core/translation.h"
#include "db/patientstore.h"
#include "screens/mainwindowlogic.h"
#include "screens/workstationsession.h"
#include "ui/dataanalysiswindow.h"
#include "ui/distributionwindow.h"
#include "ui/graphswindow.h"
#include "ui/mainwindow.h"
#include "ui/patientlistmodel.h"
#include "ui/questionwindow.h"

#include <QApplication>
#include <QPointer>

namespace tv {

DataAnalysisWindow* open_analysis(MainWindow& main)
{
    // With no database, options or logic, the function returns null without a message.
    if (!main.database() || !main.options() || !main.logic())
        return nullptr;
    if (!main.model() || main.model()->rowCount() == 0) {
        show_message(translate("Please add a card"), &main);
        return nullptr;
    }
    WorkstationSession& session = main.session();
    // When this returns false, the current patient must be a real patient and load into the
    // session, or nothing opens.
    const bool several = main.logic()->startAnalysis();
    const QString id = main.currentId();
    if (!several && (!MainWindowLogic::is_real_patient(id)
                     || !load_patient_by_id(session.patient, id, *main.database(), session.patientValues)))
        return nullptr;
    auto* window = new DataAnalysisWindow(*main.database(), *main.options(), session, &main);
    // Qt deletes the window itself when it closes, so the caller does not own it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A window that fails to open was never shown, so the close-time deletion would never happen;
    // it is deleted here instead.
    if (!window->open()) {
        delete window;
        return nullptr;
    }
    // The QPointer guard skips the callback if the main window has been destroyed before the
    // analysis window closes.
    QObject::connect(window, &DataAnalysisWindow::closed, &main, [main = QPointer<MainWindow>(&main)] {
        if (!main)
            return;
        main->reloadList();
        main->show();
        main->activateWindow();
    });
    window->show();
    main.hide();
    return window;
}

namespace {

// A copy of the session on the current patient with nothing selected: the pictures leave the
// session in use as it was.
std::shared_ptr<WorkstationSession> picture_session(MainWindow& main)
{
    // A copy, so clearing selections and loading the patient leave the main window's session
    // untouched.
    auto scratch = std::make_shared<WorkstationSession>(main.session());
    scratch->selections = Selections{};
    if (!main.database() || !MainWindowLogic::is_real_patient(main.currentId())
        || !load_patient_by_id(scratch->patient, main.currentId(), *main.database(), scratch->patientValues))
        return nullptr;
    return scratch;
}

// The data-analysis window kept out of sight as the owner of the statistics.
struct PictureAnalysis {
    std::shared_ptr<WorkstationSession> session;
    std::unique_ptr<DataAnalysisWindow> window;
};

std::shared_ptr<PictureAnalysis> picture_analysis(MainWindow& main)
{
    auto kept = std::make_shared<PictureAnalysis>();
    kept->session = picture_session(main);
    if (!kept->session || !main.options())
        return nullptr;
    // The database is non-null here, because picture_session returns null when it is missing.
    kept->window = std::make_unique<DataAnalysisWindow>(*main.database(), *main.options(), *kept->session, &main);
    if (!kept->window->open())
        return nullptr;
    return kept;
}

}

ShownWindow open_analysis_picture(MainWindow& main)
{
    const std::shared_ptr<PictureAnalysis> kept = picture_analysis(main);
    if (!kept)
        return {};
    kept->window->show();
    // The callback holds `kept`, so the session copy outlives the window until the callback
    // destroys the window.
    return {kept->window.get(), [kept]() mutable { kept->window.reset(); }};
}

ShownWindow open_graphs_picture(MainWindow& main)
{
    const std::shared_ptr<PictureAnalysis> kept = picture_analysis(main);
    if (!kept)
        return {};
    // The window sits in a shared unique_ptr so that the copyable close callback can destroy it.
    // The graphs use the analysis window's logic, so they are built after it.
    auto graphs = std::make_shared<std::unique_ptr<GraphsWindow>>(std::make_unique<GraphsWindow>(
        main.database(), *main.options(), *kept->session, kept->window->logic(), &main));
    (*graphs)->choose(0, kSBP);
    (*graphs)->choose(1, kDBP);
    (*graphs)->choose(2, kHR);
    (*graphs)->show();
    return {graphs->get(), [kept, graphs]() mutable {
                // The graphs go first, since they use the analysis window's logic, which is
                // destroyed next.
                graphs->reset();
                kept->window.reset();
            }};
}

ShownWindow open_distribution_picture(MainWindow& main)
{
    const std::shared_ptr<PictureAnalysis> kept = picture_analysis(main);
    if (!kept)
        return {};
    auto window = std::make_shared<std::unique_ptr<DistributionWindow>>(std::make_unique<DistributionWindow>(
        *main.options(), *kept->session, kept->window->logic(), &main));
    (*window)->choose(0);
    // A list without spread would answer with a message box; the picture shows it uncalculated.
    if (kept->window->logic().statistics().recs[0].sigma > 0)
        (*window)->calculate();
    (*window)->show();
    return {window->get(), [kept, window]() mutable {
                // The same order as for the graphs: the dependent window is destroyed before the
                // analysis window.
                window->reset();
                kept->window.reset();
            }};
}

}
