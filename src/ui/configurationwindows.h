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

// "About", modal.
void open_about(MainWindow& main);
// Ctrl+Alt+F3 and the dialog's "Сервис базы данных": the database window, modal.
void open_database_service(MainWindow& main, QWidget* parent);

// Pictures: the dialog on a copy of the settings, and the windows behind its buttons.
ShownWindow open_options_picture(MainWindow& main);
ShownWindow open_normatives_picture(MainWindow& main);
ShownWindow open_rules_picture(MainWindow& main);
ShownWindow open_bp_levels_picture(MainWindow& main);
ShownWindow open_dictionary_picture(MainWindow& main);
ShownWindow open_database_service_picture(MainWindow& main);
ShownWindow open_about_picture(MainWindow& main);

}
