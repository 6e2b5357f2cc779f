/*
 * Reads and writes rows of the `schemes` table through Tdbform::run_sql with bound parameters, and
 * shapes them into list entries, details and periods. insert_scheme makes a fresh key, while
 * update_scheme and finish_scheme change only a row matched by both the scheme id and the patient
 * id. save_scheme chooses between insert and update and may set the patient's unread_online flag.
 * Each read calls run_sql with true as its second argument, then walks db.query(WorkQuery::temp)
 * for the result rows.
 */
#include "db/schemestore.h"

#include "db/keygenerator.h"
#include "db/tdbform.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace tv {

namespace {

// Used both to write times into statements and to parse them back in from_scheme_time, with a
// 24-hour clock.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Written into sch_findate by every insert.
const QString kZeroTime = QStringLiteral("0000-00-00 00:00:00");
// The options every scheme gets from this window: a quadratic trend line, colour 0.
constexpr int kDegree = 2;
constexpr int kColor = 0;

QString time_text(const QDateTime& t)
{
    // An invalid QDateTime gives an empty text.
    return t.toString(kTimeFormat);
}

// A DATE or DATETIME column as the statements' text form; zero dates read back empty.
QString column_time(const QSqlRecord& r, const char* name)
{
    const QVariant v = r.value(QLatin1String(name));
    // A DATE gives "yyyy-MM-dd" without a time, and a DATETIME gives the full kTimeFormat. Any
    // other type, such as a driver's string, passes through toString unchanged.
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? v.toDateTime().toString(kTimeFormat) : QString();
    return v.toString();
}

QString column_text(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toString();
}

std::string utf8(const QString& s)
{
    // toStdString encodes as UTF-8, which is why the SchemeRow texts are UTF-8.
    return s.toStdString();
}

SchemeRow scheme_row(const QSqlRecord& r)
{
    // A column missing from the record yields an empty text, because QSqlRecord::value then gives
    // an invalid QVariant. A table not yet upgraded therefore still reads.
    SchemeRow row;
    row.sch_id = utf8(column_text(r, "sch_id"));
    row.sch_pid = utf8(column_text(r, "sch_pid"));
    row.sch_datebeg = utf8(column_time(r, "sch_datebeg"));
    row.sch_dateend = utf8(column_time(r, "sch_dateend"));
    row.sch_edit = utf8(column_time(r, "sch_edit"));
    row.sch_findate = utf8(column_time(r, "sch_findate"));
    row.sch_author = utf8(column_text(r, "sch_author"));
    row.sch_authawp = utf8(column_text(r, "sch_authawp"));
    row.sch_name = utf8(column_text(r, "sch_name"));
    row.sch_desc = utf8(column_text(r, "sch_desc"));
    row.sch_finished = utf8(column_text(r, "sch_finished"));
    row.sch_type = utf8(column_text(r, "sch_type"));
    row.sch_options = utf8(column_text(r, "sch_options"));
    return row;
}

QDateTime from_scheme_time(const std::string& text)
{
    const QString t = QString::fromStdString(text);
    // A date-only text, as column_time gives for a DATE, fails the first parse and becomes
    // midnight of that day. An empty text, as a zero date reads back, stays an invalid QDateTime.
    QDateTime dt = QDateTime::fromString(t, kTimeFormat);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

} // namespace

bool raise_unread_online(Tdbform& db, const QString& patientId)
{
    // This sets the flag to 1 rather than counting. The column exists only after the adpatient
    // upgrade.
    return db.run_sql(QStringLiteral("update `adpatient` set unread_online=1 where id=?;"), false, {patientId});
}

bool insert_scheme(Tdbform& db, const SchemeOrigin& origin, const QString& patientId, const QString& author,
                   const QString& description, const QDateTime& begin, const QDateTime& end, bool finished,
                   bool online, const QDateTime& now, QString* newId)
{
    // The key comes from new_key(now). The author code and the type depend on `online` and on the
    // origin, and sch_name is always left empty.
    const QString id = new_key(now);
    const QString awp = QString::fromStdString(SchemeAuthorAwp(online, origin.armcode.toStdString()));
    const QString type = QString::fromStdString(SchemeType(online, origin.centralawp));
    const bool failed = !db.run_sql(
        QStringLiteral("insert into `schemes` set sch_id=?, sch_pid=?, sch_datebeg=?, sch_dateend=?, sch_edit=?, "
                       "sch_findate=?, sch_author=?, sch_authawp=?, sch_name=?, sch_desc=?, sch_finished=?, "
                       "sch_type=?, sch_options=?"),
        false,
        {id, patientId, time_text(begin), time_text(end), time_text(now), kZeroTime, author, awp, QString(),
         description, finished ? QStringLiteral("1") : QStringLiteral("0"), type,
         QString::fromStdString(SchemeOptions(kDegree, kColor))});
    // On failure, `newId` is left untouched and no flag is raised.
    if (failed)
        return false;
    if (newId)
        *newId = id;
    // The result of raising the flag is ignored; the insert still counts as a success.
    if (online)
        raise_unread_online(db, patientId);
    return true;
}

bool update_scheme(Tdbform& db, const SchemeOrigin& origin, const QString& patientId, const QString& schId,
                   const QString& author, const QString& description, const QDateTime& begin,
                   const QDateTime& end, bool finished, const QDateTime& now)
{
    // sch_type and sch_findate are not changed here. sch_authawp takes the trimmed armcode
    // directly, not through SchemeAuthorAwp as the insert does, and requiring both ids keeps
    // another patient's row untouched.
    return db.run_sql(
        QStringLiteral("update `schemes` set  sch_datebeg=?, sch_dateend=?, sch_edit=?, sch_author=?, "
                       "sch_authawp=?, sch_name=?, sch_desc=?, sch_finished=?, sch_options=? "
                       "where sch_id=? and sch_pid=?"),
        false,
        {time_text(begin), time_text(end), time_text(now), author, origin.armcode.trimmed(), QString(), description,
         finished ? QStringLiteral("1") : QStringLiteral("0"), QString::fromStdString(SchemeOptions(kDegree, kColor)),
         schId, patientId});
}

bool finish_scheme(Tdbform& db, const QString& patientId, const QString& schId, const QDateTime& now)
{
    // The finish date and the edit time both get `now`. sch_finished is written as the text '1',
    // the value the reads compare with.
    return db.run_sql(QStringLiteral("update `schemes` set sch_finished='1', sch_findate=?, sch_edit=? "
                                     "where sch_id=? and sch_pid=?"),
                      false, {time_text(now), time_text(now), schId, patientId});
}

std::vector<SchemeListEntry> list_schemes(Tdbform& db, const QString& patientId)
{
    std::vector<SchemeListEntry> list;
    // Newest start first; among schemes with the same start, the latest edit comes first.
    if (!db.run_sql(QStringLiteral("select * from `schemes` where sch_pid=? order by sch_datebeg desc, sch_edit desc"),
                    true, {patientId}))
        return list;
    QSqlQuery& q = db.query(WorkQuery::temp);
    while (q.next()) {
        const QSqlRecord r = q.record();
        SchemeListEntry e;
        e.started = column_time(r, "sch_datebeg");
        e.finished = column_time(r, "sch_dateend");
        e.name = column_text(r, "sch_name");
        e.appointments = column_text(r, "sch_desc");
        e.awpCode = column_text(r, "sch_authawp");
        // An empty author code still leaves the leading space, e.g. " X" for author "X".
        e.setBy = e.awpCode + QLatin1Char(' ') + column_text(r, "sch_author");
        e.id = column_text(r, "sch_id");
        e.edited = column_time(r, "sch_edit");
        e.type = column_text(r, "sch_type");
        e.completed = column_text(r, "sch_finished") == QLatin1String("1");
        if (e.completed)
            e.completedOn = column_time(r, "sch_findate");
        list.push_back(std::move(e));
    }
    // Numbers are assigned only after the loop, because SchemeListNumber needs the total count as
    // well as the position.
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i)
        list[static_cast<std::size_t>(i)].number = SchemeListNumber(i, count);
    return list;
}

std::optional<SchemeDetails> load_scheme(Tdbform& db, const QString& schId)
{
    // Only the first row is used. When several rows share the id (the key is sch_id with
    // sch_datebeg), the earliest start wins, and among those the latest edit.
    if (!db.run_sql(QStringLiteral("select * from `schemes` where sch_id=? order by sch_datebeg,sch_edit desc"), true,
                    {schId}))
        return std::nullopt;
    QSqlQuery& q = db.query(WorkQuery::temp);
    if (!q.next())
        return std::nullopt;
    const SchemeRow row = scheme_row(q.record());
    SchemeDetails d;
    d.name = QString::fromStdString(row.sch_name);
    d.description = QString::fromStdString(row.sch_desc);
    d.author = QString::fromStdString(row.sch_author);
    // degree and graph colour are read back from the options text under the keys "degree" and
    // "graph_color".
    d.degree = QString::fromStdString(SchemeOption(row.sch_options, "degree"));
    d.graphColor = QString::fromStdString(SchemeOption(row.sch_options, "graph_color"));
    d.begin = from_scheme_time(row.sch_datebeg);
    d.end = from_scheme_time(row.sch_dateend);
    d.finished = row.sch_finished == "1";
    return d;
}

std::vector<SchemePeriod> load_scheme_periods(Tdbform& db, const QString& patientId, QStringList* lines,
                                              const QDate& today)
{
    // Cleared first, so a failed select also leaves the lines empty.
    if (lines)
        lines->clear();
    // In the order of their starts: each period ends where the next begins, and the keys
    // (random first) would give the server's order no meaning.
    if (!db.run_sql(QStringLiteral("select * from `schemes` where sch_pid=? order by sch_datebeg, sch_edit;"), true,
                    {patientId}))
        return {};
    std::vector<SchemeRow> rows;
    QSqlQuery& q = db.query(WorkQuery::temp);
    while (q.next())
        rows.push_back(scheme_row(q.record()));
    // QDate's month and day are converted to unsigned for the chrono calendar types, turning today
    // into a sys_days for SchemePeriods.
    const std::chrono::sys_days day{std::chrono::year{today.year()} / std::chrono::month{static_cast<unsigned>(today.month())}
                                    / std::chrono::day{static_cast<unsigned>(today.day())}};
    std::vector<SchemePeriod> periods = SchemePeriods(rows, day);
    if (lines) {
        for (const SchemePeriod& p : periods)
            lines->append(QString::fromStdString(SchemePeriodLine(p)));
    }
    return periods;
}

bool save_scheme(Tdbform& db, const SchemeOrigin& origin, const QString& patientId, const QString& editedId,
                 const SchemeSave& save, const QDateTime& now)
{
    // A non-empty message means the save is refused: false is returned and nothing is written.
    if (!save.message.empty())
        return false;
    const QString author = QString::fromStdString(save.author);
    const QString description = QString::fromStdString(save.description);
    bool ok = false;
    // Both the start and the end get `now`, and the scheme is never saved as finished; an update
    // changes the row `editedId`.
    if (save.update)
        ok = update_scheme(db, origin, patientId, editedId, author, description, now, now, false, now);
    else
        ok = insert_scheme(db, origin, patientId, author, description, now, now, false, save.online, now);
    // An online insert has raised it already; an update by the consulting doctor still must.
    if (save.raiseUnread && (save.update || !save.online))
        ok = raise_unread_online(db, patientId) && ok;
    return ok;
}

} // namespace tv
