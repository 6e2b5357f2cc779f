#include "screens/aboutlogic.h"

#include "core/translation.h"
#include "core/version.h"

#include <QDate>
#include <QLocale>
#include <QtGlobal>

namespace tv {

QString AboutLogic::program_name(const QString& language)
{
    return application_title(language);
}

QString AboutLogic::version_text()
{
    return QString::fromLatin1(version());
}

QString AboutLogic::build_date()
{
    // __DATE__ reads "Mmm dd yyyy"; shown as the program shows every date.
    const QDate d = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString::fromLatin1(__DATE__);
}

QString AboutLogic::toolkit_version()
{
    return QString::fromLatin1(qVersion());
}

// The libraries the program links; a new one gets its line here.
QList<LibraryLicence> AboutLogic::licences()
{
    return {
        {QStringLiteral("Qt ") + toolkit_version(), QStringLiteral("LGPL-3.0")},
        {QStringLiteral("MariaDB Connector/C"), QStringLiteral("LGPL-2.1")},
        {QStringLiteral("SimpleIni"), QStringLiteral("MIT")},
        {QStringLiteral("FreeXL"), QStringLiteral("MPL-1.1 / GPL-2.0+ / LGPL-2.1+")},
        {QStringLiteral("libxlsxwriter"), QStringLiteral("BSD-2-Clause")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause")},
    };
}

}
