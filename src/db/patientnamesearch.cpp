/*
 * Builds a contains-search on namp: backslash is escaped first so the escapes added for % and _
 * are not doubled, then "%text%" is bound; "50%" binds "%50\%%".
 */
#include "db/patientnamesearch.h"

namespace tv {

BoundSql patient_name_search(const QString& qualifiedTable, const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    BoundSql st;
    st.text(QStringLiteral("SELECT id, namp, b_date, height, weight FROM ") + qualifiedTable
            + QStringLiteral(" WHERE namp LIKE "))
        .bind(QLatin1Char('%') + escaped + QLatin1Char('%'))
        .text(QStringLiteral(" ORDER BY namp"));
    return st;
}

}
