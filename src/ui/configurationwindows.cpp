/*
 * Gives the options dialog's buttons their configuration windows and opens the Settings, About and
 * database windows from the main window, either modally or as pictures.
 * connect_configuration_windows registers one opener per button name. Each opener builds its
 * window on the stack and runs it modally over the options dialog. The picture functions return a
 * ShownWindow that owns its window. Pictures that work on settings get a copy of the main window's
 * options, kept alive by the close callback, so the real options are never touched.
 */
#include "ui/configurationwindows.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "screens/dictionarylogic.h"
#include "ui/aboutwindow.h"
#include "ui/bplevelswindow.h"
#include "ui/databaseservicewindow.h"
#include "ui/dictionarywindow.h"
#include "ui/mainwindow.h"
#include "ui/normativeswindow.h"
#include "ui/optionswindow.h"
#include "ui/requisiteswindow.h"
#include "ui/ruleseditorwindow.h"

#include <QDir>

namespace tv {

namespace {

// A window of the picture set that works on files: on a copy of the settings, so that the
// picture changes nothing the session holds.
template <typename Window, typename... Args>
ShownWindow owned_on_copy(MainWindow& main, Args&&... args)
{
    // The window holds a reference to *scratch, so the copy must live at least as long as the
    // window.
    auto scratch = std::make_shared<TOptionData>(*main.options());
    ShownWindow shown = ShownWindow::owned(std::make_unique<Window>(*scratch, std::forward<Args>(args)...));
    // The new callback runs the old close and keeps `scratch` alive until the callback itself is
    // destroyed.
    shown.close = [close = shown.close, scratch] { close(); };
    return shown;
}

}

void connect_configuration_windows(OptionsWindow& options, TOptionData& settings, MainWindow& main)
{
    // settings, options and main are captured by reference, so an opener is only valid while those
    // objects live; in open_options_dialog all of them outlive exec().
    options.setOpener(QStringLiteral("requisites"), [&settings, &options] {
        RequisitesWindow window(settings, &options);
        window.exec();
    });
    options.setOpener(QStringLiteral("bpLevels"), [&options] {
        BpLevelsWindow window(&options);
        window.exec();
    });
    options.setOpener(QStringLiteral("normatives"), [&settings, &options, &main] {
        NormativesWindow window(settings, main.secrets(), &options);
        window.exec();
    });
    // Without a database, no opener is registered for "databaseService".
    if (main.database())
        options.setOpener(QStringLiteral("databaseService"), [&main, &options] { open_database_service(main, &options); });
    for (const DictionaryInfo& d : DictionaryLogic::dictionaries()) {
        const QString file = QLatin1String(d.file);
        // The file name is captured by value because `d` goes out of scope after the loop; the
        // opener's key is that same name.
        options.setOpener(file, [&settings, &options, file] {
            DictionaryWindow window(settings.programFolder, file, &options);
            window.exec();
        });
    }
    // "Monitoring" and "Data Server" stay disabled here until their windows give them openers.
}

void open_options_dialog(MainWindow& main)
{
    if (!main.options())
        return;
    // The dialog edits the main window's own options, unlike open_options_picture, which works on
    // a copy and passes null where this passes main.secrets().
    OptionsWindow window(*main.options(), main.secrets(), &main);
    connect_configuration_windows(window, *main.options(), main);
    window.exec();
}

void open_about(MainWindow& main)
{
    // Without options, the data folder is shown as an empty string.
    const QString folder = main.options() ? main.options()->programFolder : QString();
    AboutWindow window(main.database(), QDir::toNativeSeparators(folder), current_language(), &main);
    window.exec();
}

void open_database_service(MainWindow& main, QWidget* parent)
{
    if (!main.database())
        return;
    DatabaseServiceWindow window(*main.database(), parent);
    // The main window's list is reloaded after each database check, even when the window was
    // opened from the options dialog.
    QObject::connect(&window, &DatabaseServiceWindow::databaseChecked, &main, &MainWindow::reloadList);
    window.exec();
}

ShownWindow open_options_picture(MainWindow& main)
{
    if (!main.options())
        return {};
    auto scratch = std::make_shared<TOptionData>(*main.options());
    auto window = std::make_unique<OptionsWindow>(*scratch, nullptr, &main);
    connect_configuration_windows(*window, *scratch, main);
    ShownWindow shown = ShownWindow::owned(std::move(window));
    shown.close = [close = shown.close, scratch] { close(); };
    return shown;
}

ShownWindow open_normatives_picture(MainWindow& main)
{
    if (!main.options())
        return {};
    return owned_on_copy<NormativesWindow>(main, nullptr, &main);
}

ShownWindow open_rules_picture(MainWindow& main)
{
    if (!main.options())
        return {};
    // The copy lives only while the rules file name is read; the editor receives just that path.
    TOptionData copy = *main.options();
    const NormativesLogic normatives(copy);
    return ShownWindow::owned(std::make_unique<RulesEditorWindow>(normatives.rulesFile(), &main));
}

ShownWindow open_bp_levels_picture(MainWindow& main)
{
    return ShownWindow::owned(std::make_unique<BpLevelsWindow>(&main));
}

ShownWindow open_dictionary_picture(MainWindow& main)
{
    if (!main.options())
        return {};
    // The picture always opens the "cbcond" dictionary from the program folder.
    return ShownWindow::owned(
        std::make_unique<DictionaryWindow>(main.options()->programFolder, QStringLiteral("cbcond"), &main));
}

ShownWindow open_database_service_picture(MainWindow& main)
{
    if (!main.database())
        return {};
    // Unlike the settings pictures, this one works on the main window's real database.
    return ShownWindow::owned(std::make_unique<DatabaseServiceWindow>(*main.database(), &main));
}

ShownWindow open_about_picture(MainWindow& main)
{
    const QString folder = main.options() ? main.options()->programFolder : QString();
    return ShownWindow::owned(std::make_unique<AboutWindow>(main.database(), QDir::toNativeSeparators(folder),
                                                            current_language(), &main));
}

}
