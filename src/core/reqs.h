#pragma once

#include <QString>

namespace tv {

// The workstation's requisites (file `req`, section [all]): institution texts printed on
// protocols, the AWP code used in data exchange and the workstation password.
struct TReqs {
    QString nm;     // institution name
    QString divnm;  // division name
    QString inm = QStringLiteral("Компьютерная осциллография");
    QString docnm = QStringLiteral("Протокол исследования гемодинамики");
    QString doctnm = QStringLiteral("Врач");
    QString addr = QStringLiteral("Тел/факс");
    QString armcode = QStringLiteral("A0001");
    QString password = QStringLiteral("58241");
};

void load_requisites(TReqs& reqs, const QString& folder);
// `req` holds the workstation password, so it is written readable by its owner only.
bool save_requisites(const TReqs& reqs, const QString& folder);

}
