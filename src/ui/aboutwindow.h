#pragma once

// The about window: program, version, build date, database server, data folder (with a
// button that opens it) and the licences of the libraries shipped with the program.

#include <QDialog>

namespace tv {

class Tdbform;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // `db` may be null (no database open): the server line then says so.
    AboutWindow(Tdbform* db, const QString& dataFolder, const QString& language, QWidget* parent = nullptr);
};

}
