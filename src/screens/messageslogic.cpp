/*
 * Runs one patient's message window over the message store functions. refresh() reloads the rows
 * and the count of messages left, and resets a selection that no longer fits. Whether sending is
 * allowed depends on the address, the central flag, the selected row and that count. send() sends
 * a question or an answer and then refreshes.
 */
#include "screens/messageslogic.h"

#include "core/translation.h"

namespace tv {

MessagesLogic::MessagesLogic(Tdbform& db, QString patientId, QString ownAwp, bool central, bool useAwp)
    : m_db(db)
    , m_patient(std::move(patientId))
    , m_awp(std::move(ownAwp))
    , m_central(central)
    , m_useAwp(useAwp)
{
}

QString MessagesLogic::consultingDoctor()
{
    return translate("Consulting doctor");
}

QStringList MessagesLogic::headers()
{
    return {translate("Date"), translate("Read "), translate("Answ."), translate("From  "), translate("To "),
            translate("Message text")};
}

const QList<PatientMessage>& MessagesLogic::refresh()
{
    m_rows = messages::read(m_db, m_patient);
    m_left = messages::messages_left(m_db, m_patient);
    // A selection past the new last row becomes -1, so send and sendEnabled never index a missing
    // row.
    if (m_selected >= m_rows.size())
        m_selected = -1;
    return m_rows;
}

QString MessagesLogic::sendCaption() const
{
    return m_central ? translate("Answer ") : translate("Send");
}

bool MessagesLogic::sendEnabled(const QString& address) const
{
    if (address == consultingDoctor())
        return true;
    // On the central workstation an answer needs a selected row of type "a2c".
    if (m_central)
        return m_selected >= 0 && m_selected < m_rows.size() && m_rows[m_selected].type == QLatin1String("a2c");
    // Without `useawp` an ordinary workstation may always send; with it, only while messages are
    // left.
    return !m_useAwp || m_left > 0;
}

bool MessagesLogic::limitLabelShown(const QString& address) const
{
    return !m_central && address != consultingDoctor() && !sendEnabled(address);
}

bool MessagesLogic::needsConfirmation(const QString& address) const
{
    return address != consultingDoctor();
}

QString MessagesLogic::send(const QStringList& lines, const QString& address, bool* sent)
{
    if (sent)
        *sent = false;
    const QString text = lines.join(QLatin1Char(' ')).trimmed();
    // Empty text sends nothing, and `sent` stays false. Only the central workstation gets a
    // prompt.
    if (text.isEmpty())
        return m_central ? translate("Please input answer") : QString();
    bool ok = false;
    if (address == consultingDoctor()) {
        const auto r = messages::send_question(m_db, m_patient, text, true, address, m_awp);
        ok = r == messages::SendResult::sent;
    } else if (m_central) {
        if (m_selected < 0 || m_selected >= m_rows.size())
            return translate("Please select message for answer");
        // The answer refers to the selected row's id.
        ok = messages::send_answer(m_db, m_patient, m_rows[m_selected].id, address, text, m_awp);
    } else {
        const auto r = messages::send_question(m_db, m_patient, text, false, address, m_awp);
        if (r == messages::SendResult::limitReached) {
            // Refreshing here updates the count so that the limit label shows at once.
            refresh();
            return translate("Message limit reached");
        }
        ok = r == messages::SendResult::sent;
    }
    refresh();
    if (sent)
        *sent = ok;
    return ok ? QString() : translate("Error");
}

void MessagesLogic::closeWithBack()
{
    // The central flag is passed on to the store.
    messages::mark_all_read(m_db, m_patient, m_central);
}

}
