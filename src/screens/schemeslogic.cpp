/*
 * Holds the button and editor state of the treatment-schemes window over a database handle and one
 * patient. activate reloads the patient's schemes and resets the editor. clickRow picks a row
 * whose id edit then loads into the editor, while add clears that id so that save creates a new
 * scheme instead of rewriting one. After a successful save or any finish, the id is cleared and
 * activate runs again, so the list and the flags start afresh.
 */
#include "screens/schemeslogic.h"

#include "core/translation.h"

namespace tv {

SchemesLogic::SchemesLogic(Tdbform& db, SchemeOrigin origin, QString patientId, QString patientName)
    : m_db(db), m_origin(std::move(origin)), m_patientId(std::move(patientId)), m_patientName(std::move(patientName))
{
}

QString SchemesLogic::title() const
{
    return translate("Treatment schemes") + QStringLiteral(", ") + m_patientName;
}

void SchemesLogic::activate()
{
    m_rows = list_schemes(m_db, m_patientId);
    m_editorDoctor.clear();
    m_editorText.clear();
    m_editorEnabled = false;
    m_consultingEnabled = false;
    m_editEnabled = false;
    m_saveEnabled = false;
    // activate leaves m_addEnabled as it was; only save and back turn it on again.
    m_chosenRow = -1;
}

void SchemesLogic::clickRow(int row)
{
    // Out-of-range rows, -1 included, are ignored and leave the previous choice in place.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_chosenRow = row;
    m_editedId = m_rows[static_cast<std::size_t>(row)].id;
    m_editEnabled = true;
}

void SchemesLogic::add()
{
    m_saveEnabled = true;
    m_addEnabled = false;
    m_editedId.clear();
    m_chosenRow = -1;
    m_editorDoctor.clear();
    m_editorText.clear();
    m_editorEnabled = true;
    m_consultingEnabled = true;
}

QString SchemesLogic::edit()
{
    QString message;
    if (m_editedId.isEmpty())
        message = QStringLiteral(TV_TR_NOOP("Please select element in the list"));
    m_editorDoctor.clear();
    m_editorText.clear();
    // Without a chosen id the database is not queried and the editor stays empty; a scheme that
    // load_scheme does not return leaves it empty too.
    if (const std::optional<SchemeDetails> d = m_editedId.isEmpty() ? std::nullopt : load_scheme(m_db, m_editedId)) {
        m_editorText = d->description;
        m_editorDoctor = d->author;
    }
    m_saveEnabled = true;
    m_editorEnabled = true;
    // A rewrite keeps its origin: the consulting doctor writes new schemes only.
    m_consultingEnabled = false;
    m_editEnabled = false;
    return message;
}

QString SchemesLogic::save(const QString& doctor, const QString& consultingDoctor, const QString& appointments,
                           const QDateTime& now)
{
    SchemeSaveInput in;
    in.editedId = m_editedId.toStdString();
    in.doctor = doctor.toStdString();
    in.consultingDoctor = consultingDoctor.toStdString();
    in.appointments = appointments.toStdString();
    // Rewriting a scheme with an empty text would erase the appointments for good.
    if (!m_editedId.isEmpty() && appointments.trimmed().isEmpty())
        return QStringLiteral(TV_TR_NOOP("Please fill the \"Medical appointments\" field"));
    // PrepareSchemeSave can reject the input with a message, and then nothing is written.
    const SchemeSave prepared = PrepareSchemeSave(in);
    if (!prepared.message.empty())
        return QString::fromStdString(prepared.message);
    if (!save_scheme(m_db, m_origin, m_patientId, m_editedId, prepared, now))
        return QStringLiteral(TV_TR_NOOP("The scheme could not be saved"));
    m_editedId.clear();
    activate();
    m_addEnabled = true;
    return {};
}

void SchemesLogic::back()
{
    m_addEnabled = true;
    m_saveEnabled = false;
}

bool SchemesLogic::finishEnabled() const
{
    // m_chosenRow is set only by clickRow within range and is reset to -1 by activate, the only
    // place m_rows changes, so the index always fits the current rows.
    return m_chosenRow >= 0 && !m_saveEnabled && !m_rows[static_cast<std::size_t>(m_chosenRow)].completed;
}

bool SchemesLogic::finish(const QDateTime& now)
{
    if (!finishEnabled())
        return false;
    // The chosen row's id comes from clickRow; the list is reloaded whether or not the statement
    // succeeded.
    const bool ok = finish_scheme(m_db, m_patientId, m_editedId, now);
    m_editedId.clear();
    activate();
    return ok;
}

}
