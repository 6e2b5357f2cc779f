#pragma once

// The BP levels classification window without its widgets: the grades the assessment
// gives, each with the systolic and diastolic pressures that lead to it. Read-only.

#include <QList>
#include <QString>

namespace tv {

struct BpLevelRow {
    int grade = 0;      // 1 .. 7
    QString text;       // translated grade text
    QString systolic;   // e.g. "140 - 159", "> 180", "< 100"
    QString diastolic;
};

class BpLevelsLogic {
public:
    static QString caption() { return QStringLiteral("BP Levels classification"); }
    // The seven grades, ranges read off the assessment's own class functions so that the
    // table can never disagree with the judgment.
    static QList<BpLevelRow> rows();
    // The note below the table: a systolic grade over a diastolic one below grade 4.
    static QString isolated_note();
};

}
