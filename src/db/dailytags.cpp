/*
 * Builds and runs the two statements that retag measurements for daily averaging: first a blanket
 * clear of every row's tag, then a bound update for the rows inside the window.
 */
#include "db/dailytags.h"

#include "db/tdbform.h"

namespace tv {

QString daily_window_time(const QTime& time)
{
    // 08:30:00 becomes "08:30", while 08:30:15 stays "08:30:15".
    return time.toString(time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

QString daily_tags_clear_statement()
{
    return QStringLiteral("update `admeas` set mtags=''");
}

BoundSql daily_tags_statement(const QTime& start, const QTime& end)
{
    BoundSql s;
    s.text(QStringLiteral("update `admeas` a, `adpatient` p set a.mtags=CONCAT(p.id,'_',a.d_m) where a.id=p.id and "
                          "a.time>"))
        .bind(daily_window_time(start))
        .text(QStringLiteral(" and a.time<"))
        .bind(daily_window_time(end));
    return s;
}

bool apply_daily_tags(Tdbform& db, const QTime& start, const QTime& end)
{
    // Both statements run even when the clear fails; the result is false if either of them failed.
    const bool clearFailed = !db.run_sql(daily_tags_clear_statement());
    const BoundSql tag = daily_tags_statement(start, end);
    const bool tagFailed = !db.run_sql(tag.sql, false, tag.values);
    return !clearFailed && !tagFailed;
}

}
