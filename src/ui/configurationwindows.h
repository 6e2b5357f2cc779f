#pragma once

// The options dialog and the configuration windows it opens, wired for the main window's
// "Settings" and "About" and for the picture set. Another window that belongs behind one
// of the dialog's buttons gets its opener in open_options_dialog().

#include "ui/windowpictures.h"

namespace tv {

class OptionsWindow;

struct TOptionData;

// Gives the dialog's buttons their windows, working on `settings`.
void connect_configuration_windows(OptionsWindow& options, TOptionData& settings, MainWindow& main);

// "Settings": the options dialog, modal.
void open_options_dialog(MainWindow& main);

// Pictures: the dialog on a copy of the settings.
ShownWindow open_options_picture(MainWindow& main);

}
