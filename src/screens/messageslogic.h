#pragma once

#include "db/messagestore.h"

#include <QStringList>

namespace tv {

// What the message window does for one patient: the grid, the send button's caption and
// state, and sending. The window asks "Are you sure?" before a send to an address other than
// the consulting doctor and shows the message send() returns.
class MessagesLogic {
public:
    MessagesLogic(Tdbform& db, QString patientId, QString ownAwp, bool central, bool useAwp);

    static QString consultingDoctor(); // "Consulting doctor"
    static QStringList headers();      // "Date", "Read ", "Answ.", "From  ", "To ", "Message text"

    const QList<PatientMessage>& refresh();
    const QList<PatientMessage>& rows() const { return m_rows; }
    void select(int row) { m_selected = row; }
    int selected() const { return m_selected; }

    QString sendCaption() const; // "Answer " on the central workstation, else "Send"
    // Enabled for the address: the consulting doctor always; on the central workstation only
    // on a question row; on an ordinary one while the limit allows (with `useawp`).
    bool sendEnabled(const QString& address) const;
    bool limitLabelShown(const QString& address) const; // "Consultations limit exceeded"
    bool needsConfirmation(const QString& address) const;
    // The editor's lines joined with blanks; the message to show (empty: nothing to show).
    // `sent` tells whether the editor is to be cleared.
    QString send(const QStringList& lines, const QString& address, bool* sent = nullptr);
    // "Back": every message read.
    void closeWithBack();

private:
    Tdbform& m_db;
    QString m_patient;
    QString m_awp;
    bool m_central;
    bool m_useAwp;
    int m_left = 0;
    int m_selected = -1;
    QList<PatientMessage> m_rows;
};

}
