#pragma once

// The requisites dialog ("Requisites") without its widgets: the institution texts printed on
// every report, the workstation's AWP code, its additional AWPs and type, and its password.

#include "core/reqs.h"

#include <QString>
#include <QStringList>

namespace tv {

struct TOptionData;

class RequisitesLogic {
public:
    // Reads `req`, "system/arms" and "system/armst" of the data folder.
    explicit RequisitesLogic(TOptionData& options);

    static QString caption() { return QStringLiteral("Requisites"); }
    // The AWP types offered; the chosen one is kept first in "system/armst".
    static QStringList awp_types();

    TReqs requisites;          // the password is never handed to the dialog
    QStringList additionalAwps; // one AWP code a line
    QString awpType;

    // "Save": the eight values to `req` (an empty new password keeps the old one), the
    // workstation lists to "system/arms" and "system/armst", and the settings. An empty
    // text, or an AWP code not of 5 to 13 characters, is refused with the message to show.
    bool save(const QString& newPassword, QString* message);

private:
    TOptionData& m_opt;
    QString m_storedPassword;
};

}
