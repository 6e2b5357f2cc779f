#include "ui/configurationwindows.h"

#include "core/optiondata.h"
#include "ui/mainwindow.h"
#include "ui/optionswindow.h"
#include "ui/requisiteswindow.h"

namespace tv {

void connect_configuration_windows(OptionsWindow& options, TOptionData& settings, MainWindow& main)
{
    (void)main;
    options.setOpener(QStringLiteral("requisites"), [&settings, &options] {
        RequisitesWindow window(settings, &options);
        window.exec();
    });
    // "Monitoring" stays disabled here until the monitor settings give it an opener.
}

void open_options_dialog(MainWindow& main)
{
    if (!main.options())
        return;
    OptionsWindow window(*main.options(), main.secrets(), &main);
    connect_configuration_windows(window, *main.options(), main);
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

}
