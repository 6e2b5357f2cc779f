#pragma once

#include <QString>
#include <QStringList>

namespace tv {

// The one folder that holds everything the program keeps as files (settings, selections,
// system/, recs/). Chosen in this order: --home DIR, $TAVRIN_HOME, the executable's folder
// when it already holds a `config` (portable install), $XDG_DATA_HOME/tavrin.
QString resolve_data_folder(const QString& homeArgument, const QString& executableFolder);

// Finds "--home DIR" or "--home=DIR" among the arguments; empty when absent.
QString home_argument(const QStringList& arguments);

// Where the factory files come from for a program in `executableFolder`: an installed
// program (/usr/bin/tavrin) takes them from the share folder beside its bin folder
// (/usr/share/tavrin/factory); one run from its build folder from the copy compiled in.
QString factory_folder(const QString& executableFolder);

// Copies the factory files into `folder` where they are missing; the user's own files are
// never overwritten. `source` defaults to factory_folder of the running program. Returns the
// relative paths it copied.
QStringList install_factory_files(const QString& folder, const QString& source = {});

// `folder` + "/" + `relative`, or an empty string when the result would leave `folder`
// (a name typed by a user or read from a file must not reach other places on the disk).
QString path_inside(const QString& folder, const QString& relative);

// The folder with a trailing "/", as the program folder is kept in the settings record.
QString with_trailing_slash(const QString& folder);

}
