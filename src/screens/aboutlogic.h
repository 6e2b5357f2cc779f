#pragma once

// The about window's texts: the program, its version and build date, the database server's
// version, the data folder, and the libraries the program ships with and their licences.

#include <QList>
#include <QString>

namespace tv {

struct LibraryLicence {
    QString library;
    QString licence;
};

class AboutLogic {
public:
    static QString caption() { return QStringLiteral("About"); }
    static QString program_name(const QString& language);
    static QString version_text();
    static QString build_date();
    // The Qt version the program runs with.
    static QString toolkit_version();
    static QList<LibraryLicence> licences();
};

}
