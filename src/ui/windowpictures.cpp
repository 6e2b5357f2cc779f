/*
 * Builds a fixed, ordered table of every workstation window, pairing each file name with a
 * function that opens that window on the main window's current patient. Each function returns a
 * ShownWindow holding the widget to grab and a close callback. When a prerequisite such as the
 * database or options is missing, it returns an empty one. take_window_pictures walks the table,
 * grabs and saves each window that opened, and then calls close. Windows built only for their
 * picture go through ShownWindow::owned, whose close callback holds the only owning reference.
 * Entries that must not touch live settings or filters work on shared copies kept alive by that
 * callback.
 */
#include "ui/windowpictures.h"

#include "core/optiondata.h"
#include "core/signalcodec.h"
#include "screens/measurewindowlogic.h"
#include "screens/monitorwindowlogic.h"
#include "screens/workstationsession.h"
#include "ui/analysisflow.h"
#include "ui/backupwindow.h"
#include "ui/configurationwindows.h"
#include "ui/connectdialog.h"
#include "ui/dataserverwindow.h"
#include "ui/filterwindow.h"
#include "ui/greetingwindow.h"
#include "ui/hwhistorywindow.h"
#include "ui/importwindow.h"
#include "ui/livetrace.h"
#include "ui/mainwindow.h"
#include "ui/measurewindow.h"
#include "ui/monitorwindow.h"
#include "ui/patientcardwindow.h"
#include "ui/protocolwindows.h"
#include "ui/reviewwindow.h"
#include "ui/schemeswindow.h"
#include "ui/setupwindow.h"
#include "ui/signalimportwindow.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace tv {

ShownWindow ShownWindow::owned(std::unique_ptr<QWidget> window)
{
    // The unique owner becomes a shared one captured by the close lambda. The widget lives until
    // that lambda resets it or is itself destroyed, which happens at the latest when the
    // ShownWindow goes out of scope at the end of a loop pass.
    std::shared_ptr<QWidget> kept(std::move(window));
    kept->show();
    // The stored window is a QPointer, so it turns null rather than dangling once close deletes
    // the widget.
    return {kept.get(), [kept]() mutable { kept.reset(); }};
}

const std::vector<WindowPicture>& window_pictures()
{
    // To add a window: one entry that opens it on main.currentId() (and the session's
    // loaded measurements) and puts it away. Names follow the designed "pics" set.
    static const std::vector<WindowPicture> set{
        {QStringLiteral("Пациенты"),
         [](MainWindow& main) { return ShownWindow{&main, [] {}}; }},
        {QStringLiteral("Архив"),
         [](MainWindow& main) {
             if (!main.hasDatabasePanel())
                 return ShownWindow{};
             // The main window itself is pictured with its database panel showing, and close hides
             // the panel again.
             main.showDatabasePanel(true);
             return ShownWindow{&main, [&main] { main.showDatabasePanel(false); }};
         }},
        {QStringLiteral("Результаты"),
         [](MainWindow& main) {
             // The current patient's last measurement, as "Results" opens it.
             if (!main.database() || main.currentId().isEmpty() || main.reviewWindow())
                 return ShownWindow{};
             ReviewWindow* review = main.openResults();
             if (!review)
                 return ShownWindow{};
             // The capture is a QPointer, so close does nothing if the review window has already
             // been deleted elsewhere.
             return ShownWindow{review, [review = QPointer<ReviewWindow>(review)] {
                                    if (review)
                                        review->close();
                                }};
         }},
        {QStringLiteral("Измерение"),
         [](MainWindow& main) {
             // The measurement window before Start, with the patient's last recorded signal
             // on its trace so that the picture shows what a measurement looks like.
             if (!main.options())
                 return ShownWindow{};
             MeasureWindowLogic::Context context;
             context.ageYears = main.session().patient.age;
             context.patientSelected = !main.currentId().isEmpty();
             // The logic is created without a parent and then handed to the window, so deleting
             // the window in close also deletes the logic.
             auto* logic = new MeasureWindowLogic(nullptr, *main.options(), main.session().repeatInterval, context);
             auto window = std::make_unique<MeasureWindow>(*logic, &main);
             logic->setParent(window.get());
             LiveTrace* trace = window->trace();
             ShownWindow shown = ShownWindow::owned(std::move(window));
             // Events run before drawing so the trace has its real height, which the gain below
             // depends on.
             QApplication::processEvents();   // the trace takes its size before drawing
             if (!main.session().measurements.isEmpty()) {
                 const MdataSignal s = decode_mdata(main.session().measurements.last().mdata);
                 // The stored oscillation is renormalised: drawn around its own mean.
                 double mean = 0;
                 for (int32_t v : s.osc)
                     mean += v;
                 // Dividing by at least 1 keeps an empty signal from dividing by zero, and the
                 // mean stays 0.
                 mean /= std::max<std::size_t>(1, s.osc.size());
                 double largest = 1;
                 for (int32_t v : s.osc)
                     largest = std::max(largest, std::abs(v - mean));
                 // For osc {10, 20, 30}, the mean is 20 and the largest deviation is 10, so a
                 // trace 200 pixels high gets gain 200 × 0.4 / 10 = 8, and peaks reach 40% of the
                 // height. Because largest starts at 1, a flat signal never divides by zero.
                 trace->setGain(trace->height() * 0.4 / largest);
                 // Samples are paired only up to the shorter of the two arrays, numbered from 1.
                 // Each oscillation value is shifted by the mean and truncated to int.
                 for (std::size_t i = 0; i < s.press.size() && i < s.osc.size(); ++i)
                     trace->addSample(static_cast<int>(i + 1), s.press[i], static_cast<int>(s.osc[i] - mean));
             }
             return shown;
         }},
        {QStringLiteral("Прибор"),
         [](MainWindow& main) {
             if (!main.devicePanel())
                 return ShownWindow{};
             // The device panel page is shown on the main window, and close switches it back.
             main.showDevicePanelPage(true);
             return ShownWindow{&main, [&main] { main.showDevicePanelPage(false); }};
         }},
        {QStringLiteral("Карта"),
         [](MainWindow& main) {
             if (!main.database())
                 return ShownWindow{};
             return ShownWindow::owned(std::make_unique<PatientCardWindow>(
                 *main.database(), main.options()->programFolder, main.currentId(), &main));
         }},
        {QStringLiteral("Карта_рост_вес"),
         [](MainWindow& main) {
             // Opened from a saved card only, as the card's button allows.
             if (!main.database() || main.currentId().isEmpty())
                 return ShownWindow{};
             return ShownWindow::owned(std::make_unique<HwHistoryWindow>(*main.database(), main.currentId(), &main));
         }},
        {QStringLiteral("Схемы_лечения"),
         [](MainWindow& main) {
             if (!main.database() || main.currentId().isEmpty() || !main.options())
                 return ShownWindow{};
             return ShownWindow::owned(std::make_unique<SchemesWindow>(
                 *main.database(), *main.options(), main.currentId(), main.session().patient.namp, &main));
         }},
        {QStringLiteral("Импорт_базы"),
         [](MainWindow& main) {
             if (!main.database())
                 return ShownWindow{};
             return ShownWindow::owned(std::make_unique<ImportWindow>(*main.database(), &main));
         }},
        {QStringLiteral("Фильтр"),
         [](MainWindow& main) {
             if (!main.database())
                 return ShownWindow{};
             // On a copy of the filters: the window moves its working row, and the picture
             // must not change the filters in use.
             auto scratch = std::make_shared<TFilterLists>(main.session().filters);
             ShownWindow shown = ShownWindow::owned(
                 std::make_unique<FilterWindow>(*main.database(), *main.options(), *scratch, &main));
             // The replacement lambda runs the original close and also holds the filter copy. The
             // window is therefore deleted before the copy it references is released.
             shown.close = [close = shown.close, scratch] { close(); };
             return shown;
         }},
        {QStringLiteral("Приветствие"),
         [](MainWindow& main) { return ShownWindow::owned(std::make_unique<GreetingWindow>(false, &main)); }},
        {QStringLiteral("Импорт_сигнала"),
         [](MainWindow& main) {
             if (!main.options())
                 return ShownWindow{};
             // "recs" is appended to the program folder without adding a separator.
             auto window = std::make_unique<SignalImportWindow>(main.options()->programFolder + QStringLiteral("recs"), &main);
             window->resize(1100, 600);
             return ShownWindow::owned(std::move(window));
         }},
        {QStringLiteral("Настройка_прибора"),
         [](MainWindow& main) {
             // As Ctrl+S opens it, before Start: no port is opened for the picture.
             if (!main.options())
                 return ShownWindow{};
             auto window = std::make_unique<SetupWindow>(*main.options(), main.session(), &main);
             // A fixed size is set before showing, so every picture of this window has the same
             // dimensions.
             window->resize(1280, 900);
             return ShownWindow::owned(std::move(window));
         }},
        {QStringLiteral("Анализ"), open_analysis_picture},
        {QStringLiteral("Графики"), open_graphs_picture},
        {QStringLiteral("Графики_распределение"), open_distribution_picture},
        {QStringLiteral("Протокол"), open_protocol_preview},
        {QStringLiteral("Выбор_базы"), open_base_selection},
        {QStringLiteral("Реквизиты"), open_requisites},
        {QStringLiteral("Мониторинг"),
         [](MainWindow& main) {
             // The run as the state file left it; with no channel bound, the current patient
             // on channel 1 with his last measurement (in memory only: nothing is written).
             if (!main.database() || !main.options())
                 return ShownWindow{};
             auto window = std::make_unique<MonitorWindow>(*main.database(), *main.options(), main.secrets(), &main);
             const WorkstationSession& s = main.session();
             // The preview gets the last loaded measurement, or nullptr when the session holds
             // none.
             window->logic().preview(main.currentId(), s.patient.namp,
                                     s.measurements.isEmpty() ? nullptr : &s.measurements.last());
             // Refreshed after the preview so the grabbed picture shows the preview data.
             window->refresh();
             return ShownWindow::owned(std::move(window));
         }},
        {QStringLiteral("Соединение"),
         [](MainWindow& main) {
             if (!main.database())
                 return ShownWindow{};
             // On a copy of the settings with nothing saved: the picture changes nothing.
             auto scratch = std::make_shared<TOptionData>(*main.options());
             // The empty string and do-nothing callbacks mean the dialog works only on the copied
             // settings and saves nothing.
             auto dialog = std::make_unique<ConnectDialog>(*main.database(), *scratch, QString(),
                                                           [](const TOptionData&) {}, [] {}, &main);
             dialog->showSettings();
             ShownWindow shown = ShownWindow::owned(std::move(dialog));
             shown.close = [close = shown.close, scratch] { close(); };
             return shown;
         }},
        {QStringLiteral("Сервер_данных"),
         [](MainWindow& main) {
             if (!main.options())
                 return ShownWindow{};
             // The same copy pattern as the connection dialog, with the copy released after the
             // window is deleted.
             auto scratch = std::make_shared<TOptionData>(*main.options());
             ShownWindow shown = ShownWindow::owned(
                 std::make_unique<DataServerWindow>(*scratch, [](const TOptionData&) {}, [] {}, &main));
             shown.close = [close = shown.close, scratch] { close(); };
             return shown;
         }},
        {QStringLiteral("Резервные_копии"),
         [](MainWindow& main) {
             if (!main.database())
                 return ShownWindow{};
             return ShownWindow::owned(std::make_unique<BackupWindow>(*main.database(), *main.options(), &main));
         }},
        {QStringLiteral("Настройки"), open_options_picture},
        {QStringLiteral("Нормативы"), open_normatives_picture},
        {QStringLiteral("Нормативы_правила"), open_rules_picture},
        {QStringLiteral("Уровни_АД"), open_bp_levels_picture},
        {QStringLiteral("Справочник"), open_dictionary_picture},
        {QStringLiteral("Сервис_базы"), open_database_service_picture},
        {QStringLiteral("О_программе"), open_about_picture},
    };
    return set;
}

WindowPicturesResult take_window_pictures(MainWindow& main, const QString& folder, const char* format)
{
    WindowPicturesResult result;
    const QDir dir(folder);
    // If the folder cannot be created, only its path is reported as failed and no window is
    // opened.
    if (!QDir().mkpath(dir.path())) {
        result.failed << dir.path();
        return result;
    }
    // The format text is lowercased after a dot, so "PNG" gives ".png" and "BMP" gives ".bmp".
    const QString extension = QLatin1Char('.') + QString::fromLatin1(format).toLower();
    for (const WindowPicture& picture : window_pictures()) {
        // The main window is shown on every pass, because several entries picture the main window
        // itself or a panel inside it.
        main.show();
        ShownWindow shown = picture.open(main);
        // Entries that return no window appear in neither result list.
        if (!shown.window)
            continue;
        shown.window->raise();
        // Layouts settle and the first paint happens before the grab.
        QApplication::processEvents();
        const QString path = dir.filePath(picture.fileName + extension);
        // The widget is rendered into a pixmap and saved with the explicit format. If saving
        // fails, the path goes to the failed list instead.
        if (shown.window->grab().save(path, format))
            result.written << path;
        else
            result.failed << path;
        if (shown.close)
            shown.close();
        // Events run again after close so the hiding or deletion settles before the next entry
        // opens.
        QApplication::processEvents();
    }
    return result;
}

}
