/*
 * Reads and writes a patient's consultation messages in `messages` and keeps the patient row's
 * counters (unread flags, messages_total, messages_left) in step with them. Every statement goes
 * through run_sql with bound values, and reads then walk the shared temp query. Sending inserts
 * the message first and only then touches the counters. Marking read updates the messages before
 * the patient row is recounted.
 */
#include "db/messagestore.h"

#include "db/keygenerator.h"
#include "db/tdbform.h"

#include <QSqlQuery>
#include <tuple>

namespace tv::messages {

QList<PatientMessage> read(Tdbform& db, const QString& patientId)
{
    QList<PatientMessage> list;
    // A failed query returns the empty list, the same as a patient with no messages; messages with
    // the same date are ordered by id.
    if (!db.run_sql(QStringLiteral("SELECT mess_id, mess_date, mess_read, mess_answered, mess_from, mess_to, mess_text, "
                                   "mess_type FROM `messages` WHERE mess_pid=? ORDER BY mess_date DESC, mess_id"),
                    true, {patientId}))
        return list;
    QSqlQuery& q = db.query(WorkQuery::temp);
    while (q.next()) {
        PatientMessage m;
        m.id = q.value(0).toString();
        m.date = q.value(1).toDateTime();
        // Only a stored 1 counts as read or answered.
        m.read = q.value(2).toInt() == 1;
        m.answered = q.value(3).toInt() == 1;
        m.from = q.value(4).toString();
        m.to = q.value(5).toString();
        m.text = q.value(6).toString();
        m.type = q.value(7).toString();
        list.append(m);
    }
    return list;
}

int messages_left(Tdbform& db, const QString& patientId)
{
    if (!db.run_sql(QStringLiteral("SELECT messages_left FROM `adpatient` WHERE id=?"), true, {patientId}))
        return -1;
    QSqlQuery& q = db.query(WorkQuery::temp);
    // A missing patient row also gives -1.
    return q.next() ? q.value(0).toInt() : -1;
}

namespace {

bool insert_message(Tdbform& db, const QString& patientId, const QString& text, const QString& from, const QString& to,
                    const char* type, bool answered, const QDateTime& now)
{
    // mess_id comes from new_key(now). Sender and addressee are trimmed, the text is stored as
    // given, and the date is written as text.
    return db.run_sql(QStringLiteral("INSERT INTO `messages` SET mess_read=0, mess_answered=?, mess_theme='', mess_id=?, "
                                     "mess_pid=?, mess_date=?, mess_text=?, mess_from=?, mess_to=?, mess_type=?"),
                      false,
                      {answered ? 1 : 0, new_key(now), patientId, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text,
                       from.trimmed(), to.trimmed(), QLatin1String(type)});
}

}

SendResult send_question(Tdbform& db, const QString& patientId, const QString& text, bool toConsultant,
                         const QString& to, const QString& ownAwp, const QDateTime& now)
{
    // An unreadable limit (-1) counts as none left here, so the question is refused with
    // limitReached rather than failed.
    if (!toConsultant && messages_left(db, patientId) <= 0)
        return SendResult::limitReached;
    const QString addressee = toConsultant ? ownAwp : to;
    if (!insert_message(db, patientId, text, ownAwp, addressee, "a2c", false, now))
        return SendResult::failed;
    // The counter updates' results are ignored: once the message is inserted, the call reports
    // sent.
    if (toConsultant) {
        std::ignore = db.run_sql(QStringLiteral("UPDATE `adpatient` SET unread_mess=1, unread_online=1, "
                                                "messages_total=messages_total+1 WHERE id=?"),
                                 false, {patientId});
    } else {
        // Never below zero, should two workstations spend the last one together.
        std::ignore = db.run_sql(QStringLiteral("UPDATE `adpatient` SET unread_mess=1, messages_left=GREATEST(messages_left-1,0), "
                                                "messages_total=messages_total+1 WHERE id=?"),
                                 false, {patientId});
    }
    return SendResult::sent;
}

bool send_answer(Tdbform& db, const QString& patientId, const QString& answeredId, const QString& to,
                 const QString& text, const QString& ownAwp, const QDateTime& now)
{
    // A text of only whitespace is refused before anything is written.
    if (text.trimmed().isEmpty())
        return false;
    if (!insert_message(db, patientId, text, ownAwp, to, "c2a", true, now))
        return false;
    // Both follow-up updates are best effort; the result depends only on the insert.
    std::ignore = db.run_sql(QStringLiteral("UPDATE `messages` SET mess_answered=1 WHERE mess_pid=? AND mess_id=?"), false,
                             {patientId, answeredId});
    std::ignore = db.run_sql(QStringLiteral("UPDATE `adpatient` SET unread_answers=1, messages_total=messages_total+1 WHERE id=?"),
                             false, {patientId});
    return true;
}

bool mark_read(Tdbform& db, const QString& patientId, const QString& messageId, bool central)
{
    // When the message cannot be marked, the patient row is left untouched.
    if (!db.run_sql(QStringLiteral("UPDATE `messages` SET mess_read=1 WHERE mess_pid=? AND mess_id=?"), false,
                    {patientId, messageId}))
        return false;
    // Runs after the mark so that the recount no longer includes this message; unread_mess becomes
    // the number still unread, e.g. 2, not just a flag.
    bool ok = db.run_sql(QStringLiteral("UPDATE `adpatient` SET unread_mess=(SELECT COUNT(mess_id) FROM `messages` "
                                        "WHERE mess_read=0 AND mess_pid=?) WHERE id=?"),
                         false, {patientId, patientId});
    if (!central)
        ok = db.run_sql(QStringLiteral("UPDATE `adpatient` SET unread_answers=0 WHERE id=?"), false, {patientId}) && ok;
    return ok;
}

bool mark_all_read(Tdbform& db, const QString& patientId, bool central)
{
    bool ok = db.run_sql(QStringLiteral("UPDATE `messages` SET mess_read=1 WHERE mess_pid=?"), false, {patientId});
    // Runs even when marking the messages failed. The central workstation clears unread_mess, any
    // other clears unread_answers.
    ok = db.run_sql(central ? QStringLiteral("UPDATE `adpatient` SET unread_mess=0 WHERE id=?")
                            : QStringLiteral("UPDATE `adpatient` SET unread_answers=0 WHERE id=?"),
                    false, {patientId})
        && ok;
    return ok;
}

}
