#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace tv {

class Tdbform;

// One row of `messages` about a patient.
struct PatientMessage {
    QString id;       // mess_id
    QDateTime date;
    bool read = false;
    bool answered = false;
    QString from;
    QString to;
    QString text;
    QString type;     // "a2c" question from a workstation, "c2a" answer of the central one
};

// The statements of the message window; every value bound, so a text with quotes is sent
// as it stands.
namespace messages {

// The patient's messages, newest first.
QList<PatientMessage> read(Tdbform& db, const QString& patientId);
// The consultations the patient may still ask for; -1 when it cannot be read.
int messages_left(Tdbform& db, const QString& patientId);

enum class SendResult { sent, limitReached, failed };
// A question about the patient to `to`. To the consulting doctor (`toConsultant`) it is
// addressed to the workstation itself, sets `unread_online` and does not use up the limit;
// otherwise it needs `messages_left` > 0 and lowers it by one.
SendResult send_question(Tdbform& db, const QString& patientId, const QString& text, bool toConsultant,
                         const QString& to, const QString& ownAwp, const QDateTime& now = QDateTime::currentDateTime());
// The central workstation's answer to message `answeredId`; false when nothing was stored.
bool send_answer(Tdbform& db, const QString& patientId, const QString& answeredId, const QString& to,
                 const QString& text, const QString& ownAwp, const QDateTime& now = QDateTime::currentDateTime());
// One message read; the patient's unread count recounted (and on an ordinary workstation
// its unread answers cleared).
bool mark_read(Tdbform& db, const QString& patientId, const QString& messageId, bool central);
// Every message of the patient read (the window closed with "Back").
bool mark_all_read(Tdbform& db, const QString& patientId, bool central);

}

}
