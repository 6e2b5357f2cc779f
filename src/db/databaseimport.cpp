/*
 * Merges another database of the program into the open one through Tdbform's second connection.
 * import_database checks the name, builds the source account, opens the source, checks that it
 * holds adpatient and admeas, and hands the work to an Importer. The Importer reads the source
 * through the ex and ex2 queries and the open database through temp, temp2 and temp3, and adds
 * every count to the ImportSummary it was given. Patients are merged first, then the other tables
 * by key; once the source is closed, each patient that gained measurements is renumbered and all
 * patients are recounted.
 */
#include "db/databaseimport.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/measurementstore.h"
#include "db/privateserver.h"
#include "db/serveraddress.h"
#include "db/tdbform.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

namespace tv {

namespace {

// The card a patient's doctor edits; counters and workstation state are left out of the
// comparison, they are recounted or belong to the open database.
const QStringList kCardColumns{
    QStringLiteral("namp"),   QStringLiteral("ncart"),  QStringLiteral("b_date"), QStringLiteral("sex"),
    QStringLiteral("height"), QStringLiteral("weight"), QStringLiteral("diagnoz"), QStringLiteral("notes"),
    QStringLiteral("icdfld"), QStringLiteral("divfld"), QStringLiteral("catfld"), QStringLiteral("quefld"),
    QStringLiteral("innfld"), QStringLiteral("visorcode")};

// The parts are joined with U+001F, so ("1","23") and ("12","3") give different keys where a plain
// join would not; rows from both databases pass through here, so their keys compare as equal text.
QString key_of(const QSqlRecord& r, const QStringList& keyColumns)
{
    QStringList parts;
    for (const QString& c : keyColumns)
        parts << r.value(c).toString();
    return parts.join(QChar(0x1f));
}

// A value as it is bound into the open database: a zero date reads back invalid and would
// become NULL, which the NOT NULL date columns refuse.
QVariant bindable(const QSqlField& field)
{
    const QVariant v = field.value();
    // Only QDate and QDateTime fields are changed; for example, a source b_date stored as zero
    // reads back as an invalid QDate and is sent as the text "0000-00-00".
    switch (field.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().isValid() ? v : QVariant(QStringLiteral("0000-00-00"));
    case QMetaType::QDateTime:
        return v.toDateTime().isValid() ? v : QVariant(QStringLiteral("0000-00-00 00:00:00"));
    default:
        return v;
    }
}

QString back_quoted(const QString& column)
{
    return QLatin1Char('`') + column + QLatin1Char('`');
}

// Holds the open database and the summary by reference, so it must not outlive either; each method
// adds its counts straight into the summary.
class Importer {
public:
    Importer(Tdbform& db, ImportSummary& summary) : m_db(db), m_sum(summary) {}

    // The tables the source database holds.
    QSet<QString> sourceTables(const QString& database)
    {
        QSet<QString> tables;
        // The source name is bound, not spliced in; a failed statement gives an empty set, which
        // import_database reports as not a database of the program.
        if (m_db.run_sql(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema=?"), true,
                         {database}, WorkQuery::ex)) {
            QSqlQuery& q = m_db.query(WorkQuery::ex);
            while (q.next())
                tables.insert(q.value(0).toString());
        }
        return tables;
    }

    // The columns of a table of the open database (fixed names of our own schema).
    QStringList targetColumns(const QString& table)
    {
        QStringList columns;
        // LIMIT 0 returns no rows, but the record still carries the column names; columns that
        // fail is_safe_identifier are dropped, so they are neither copied nor compared.
        if (!m_db.run_sql(QStringLiteral("SELECT * FROM ") + back_quoted(table) + QStringLiteral(" LIMIT 0"), true))
            return columns;
        const QSqlRecord r = m_db.query(WorkQuery::temp).record();
        for (int i = 0; i < r.count(); ++i)
            if (is_safe_identifier(r.fieldName(i)))
                columns << r.fieldName(i);
        return columns;
    }

    // Returns every key of the open database's table as key_of text; a failed statement gives an
    // empty set, so every source row then counts as missing.
    QSet<QString> targetKeys(const QString& table, const QStringList& keyColumns)
    {
        QSet<QString> keys;
        QStringList quoted;
        for (const QString& c : keyColumns)
            quoted << back_quoted(c);
        if (!m_db.run_sql(QStringLiteral("SELECT ") + quoted.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                              + back_quoted(table),
                          true))
            return keys;
        QSqlQuery& q = m_db.query(WorkQuery::temp);
        while (q.next())
            keys.insert(key_of(q.record(), keyColumns));
        return keys;
    }

    // Inserts a source row with the columns both databases have.
    bool insert(const QString& table, const QStringList& columns, const QSqlRecord& row)
    {
        QStringList names, marks;
        QVariantList values;
        // Only columns that are in the target list and also in the source row are named; a target
        // column the source lacks gets its SQL default.
        for (const QString& c : columns) {
            const int i = row.indexOf(c);
            if (i < 0)
                continue;
            names << back_quoted(c);
            marks << QStringLiteral("?");
            values << bindable(row.field(i));
        }
        const bool ok = m_db.run_sql(QStringLiteral("INSERT INTO ") + back_quoted(table) + QStringLiteral(" (")
                                         + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                                         + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                     false, values, WorkQuery::temp2);
        // A refused row counts in failedRows, and the caller's added count is left as it was.
        if (!ok)
            ++m_sum.failedRows;
        return ok;
    }

    // Copies the rows of `table` whose key the open database lacks; the added rows' first
    // key column values are collected in `touched` when given. The keys are read first and
    // each missing row on its own, so a database of many recorded signals is never held in
    // memory whole.
    void copyMissing(const QString& table, const QStringList& keyColumns, int& added, int* present = nullptr,
                     QSet<QString>* touched = nullptr, const QString& touchColumn = {})
    {
        const QStringList columns = targetColumns(table);
        const QSet<QString> keys = targetKeys(table, keyColumns);
        QStringList quoted, where;
        for (const QString& c : keyColumns) {
            quoted << back_quoted(c);
            where << back_quoted(c) + QStringLiteral("=?");
        }
        // Nothing is copied when the target columns could not be read or the source key list
        // fails.
        if (columns.isEmpty()
            || !m_db.run_sql(QStringLiteral("SELECT ") + quoted.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                 + back_quoted(table),
                             true, {}, WorkQuery::ex))
            return;
        QList<QVariantList> missing;
        QSet<QString> seen;
        QSqlQuery& list = m_db.query(WorkQuery::ex);
        while (list.next()) {
            const QSqlRecord row = list.record();
            const QString key = key_of(row, keyColumns);
            // A key already in the target, and a key repeated in the source after its first row,
            // both count as present; with two source rows of id_m 7 and none in the target, one is
            // copied and one is counted present.
            if (keys.contains(key) || seen.contains(key)) {
                if (present)
                    ++*present;
                continue;
            }
            seen.insert(key);
            QVariantList values;
            for (const QString& c : keyColumns)
                values << bindable(row.field(c));
            missing << values;
        }
        const QString one = QStringLiteral("SELECT * FROM ") + back_quoted(table) + QStringLiteral(" WHERE ")
            + where.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1");
        for (const QVariantList& key : missing) {
            // Each full row is fetched on ex2 while ex keeps its key list; a key whose row cannot
            // be read again counts as a failed row.
            if (!m_db.run_sql(one, true, key, WorkQuery::ex2) || !m_db.query(WorkQuery::ex2).next()) {
                ++m_sum.failedRows;
                continue;
            }
            const QSqlRecord row = m_db.query(WorkQuery::ex2).record();
            if (insert(table, columns, row)) {
                ++added;
                if (touched)
                    touched->insert(row.value(touchColumn).toString());
            }
        }
    }

    // Walks every source patient. An id new to the open database is inserted whole. For an id
    // already present, only the card columns are compared: matching cards count as present, and
    // differing ones are kept unless choose answers Replace, in which case only the differing
    // columns are updated.
    void patients(const std::function<ConflictChoice(const PatientConflict&)>& choose)
    {
        const QStringList columns = targetColumns(QStringLiteral("adpatient"));
        QStringList card;
        // Only card columns the open database has take part in the comparison and in any update.
        for (const QString& c : kCardColumns)
            if (columns.contains(c))
                card << c;
        QStringList quotedCard;
        for (const QString& c : card)
            quotedCard << back_quoted(c);
        const QSet<QString> present = targetKeys(QStringLiteral("adpatient"), {QStringLiteral("id")});
        if (!m_db.run_sql(QStringLiteral("SELECT * FROM `adpatient`"), true, {}, WorkQuery::ex))
            return;
        QSqlQuery& q = m_db.query(WorkQuery::ex);
        while (q.next()) {
            const QSqlRecord row = q.record();
            const QString id = row.value(QStringLiteral("id")).toString();
            if (!present.contains(id)) {
                if (insert(QStringLiteral("adpatient"), columns, row))
                    ++m_sum.patientsAdded;
                continue;
            }
            if (!m_db.run_sql(QStringLiteral("SELECT ") + quotedCard.join(QLatin1Char(','))
                                  + QStringLiteral(" FROM `adpatient` WHERE id=?"),
                              true, {id}, WorkQuery::temp3)
                || !m_db.query(WorkQuery::temp3).next()) {
                ++m_sum.failedRows;
                continue;
            }
            const QSqlRecord mine = m_db.query(WorkQuery::temp3).record();
            PatientConflict conflict{id, mine.value(QStringLiteral("namp")).toString(),
                                     row.value(QStringLiteral("namp")).toString(), {}};
            QStringList sets;
            QVariantList values;
            for (const QString& c : card) {
                const int i = row.indexOf(c);
                // Values are compared as text after bindable, so a zero date on both sides matches
                // as "0000-00-00"; heights of 170 and 172 differ, and height then joins the
                // conflict.
                if (i < 0 || bindable(row.field(i)).toString() == bindable(mine.field(c)).toString())
                    continue;
                conflict.columns << c;
                sets << back_quoted(c) + QStringLiteral("=?");
                values << bindable(row.field(i));
            }
            if (conflict.columns.isEmpty()) {
                ++m_sum.patientsPresent;
                continue;
            }
            // Without a choose callback, every differing card is kept.
            if (!choose || choose(conflict) != ConflictChoice::Replace) {
                ++m_sum.patientsKept;
                continue;
            }
            // The id is bound last to fill the trailing WHERE id=?.
            values << id;
            if (m_db.run_sql(QStringLiteral("UPDATE `adpatient` SET ") + sets.join(QLatin1Char(','))
                                 + QStringLiteral(" WHERE id=?"),
                             false, values, WorkQuery::temp2))
                ++m_sum.patientsReplaced;
            else
                ++m_sum.failedRows;
        }
    }

private:
    Tdbform& m_db;
    ImportSummary& m_sum;
};

} // namespace

QStringList ImportSummary::lines() const
{
    // A failed import reports only its error and lists no counts.
    if (!ok)
        return {error};
    QStringList out;
    auto line = [&out](const char* caption, int n) { out << translate(caption) + QStringLiteral(": ") + QString::number(n); };
    line(TV_TR_NOOP("Patients added"), patientsAdded);
    line(TV_TR_NOOP("Patients already present"), patientsPresent);
    line(TV_TR_NOOP("Patient cards replaced"), patientsReplaced);
    line(TV_TR_NOOP("Patient cards kept unchanged"), patientsKept);
    line(TV_TR_NOOP("Measurements added"), measurementsAdded);
    line(TV_TR_NOOP("Measurements already present"), measurementsPresent);
    line(TV_TR_NOOP("Height/weight entries added"), historyAdded);
    line(TV_TR_NOOP("Treatment schemes added"), schemesAdded);
    line(TV_TR_NOOP("Messages added"), messagesAdded);
    // The refused-rows line appears only when at least one row was refused.
    if (failedRows > 0)
        line(TV_TR_NOOP("Rows refused by the database"), failedRows);
    return out;
}

ImportSummary import_database(Tdbform& db, const ImportSource& source,
                              const std::function<ConflictChoice(const PatientConflict&)>& choose)
{
    ImportSummary sum;
    if (!is_safe_identifier(source.database)) {
        sum.error = translate("The database name may hold letters, digits and \"_\" only");
        return sum;
    }
    if (!db.ensure_connected(true)) {
        sum.error = translate("The open database cannot be reached");
        return sum;
    }
    const TOptionData& opt = db.options();
    // The source account starts as the open database's own: the networked server and account when
    // networking is 1, otherwise the local server with the local account.
    ConnectionSettings from = opt.networking == 1
        ? ConnectionSettings{opt.Server, source.database, opt.User, opt.Pass}
        : ConnectionSettings{local_server_setting(opt), source.database, opt.User_l, opt.Pass_l};
    const bool sameServer = source.server.isEmpty();
    if (!sameServer)
        from.server = source.server;
    // A source password is used only together with a source user; a password given without a user
    // is ignored.
    if (!source.user.isEmpty()) {
        from.user = source.user;
        from.password = source.password;
    }
    // The names are compared only when both use the same server, so a database of the same name on
    // another server is allowed.
    if (sameServer && source.database == db.databaseName()) {
        sum.error = translate("A database cannot be imported into itself");
        return sum;
    }
    if (!db.connect_second(from, true)) {
        sum.error = translate("The database to import cannot be opened") + QStringLiteral(": ") + db.last_connect_error();
        return sum;
    }
    Importer importer(db, sum);
    const QSet<QString> tables = importer.sourceTables(source.database);
    if (!tables.contains(QStringLiteral("adpatient")) || !tables.contains(QStringLiteral("admeas"))) {
        // The second connection is closed on this early return as well.
        db.disconnect_second();
        sum.error = translate("This is not a database of the program");
        return sum;
    }
    importer.patients(choose);
    QSet<QString> touched;
    importer.copyMissing(QStringLiteral("admeas"), {QStringLiteral("id_m")}, sum.measurementsAdded,
                         &sum.measurementsPresent, &touched, QStringLiteral("id"));
    // These tables are optional in the source; when a table is absent, its count stays 0.
    if (tables.contains(QStringLiteral("hwhist")))
        importer.copyMissing(QStringLiteral("hwhist"), {QStringLiteral("hw_id"), QStringLiteral("hw_date")},
                             sum.historyAdded);
    if (tables.contains(QStringLiteral("schemes")))
        importer.copyMissing(QStringLiteral("schemes"), {QStringLiteral("sch_id")}, sum.schemesAdded);
    if (tables.contains(QStringLiteral("messages")))
        importer.copyMissing(QStringLiteral("messages"), {QStringLiteral("mess_id")}, sum.messagesAdded);
    // The results of renumbering and recounting are ignored and do not change ok.
    db.disconnect_second();
    // The numbers and counts the lists show follow the measurements now held.
    for (const QString& id : touched)
        std::ignore = renumber_measurements(db, id);
    std::ignore = recount_patients(db);
    sum.ok = true;
    return sum;
}

}
