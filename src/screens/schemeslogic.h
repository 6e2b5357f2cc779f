#pragma once

// The "Treatment schemes" window without its widgets: the patient's schemes newest first,
// "Add", "Edit", "Save", "Back", and "Finish" for ending a treatment, with the enabled
// state of each button and of the editor, and the messages to show.

#include "db/schemestore.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace tv {

class Tdbform;

class SchemesLogic {
public:
    SchemesLogic(Tdbform& db, SchemeOrigin origin, QString patientId, QString patientName);

    // "Treatment schemes, <name>" (translated).
    QString title() const;

    // On every activation and after each save: reads the list again, clears and locks the
    // editor, disables "Edit" and "Save".
    void activate();
    const std::vector<SchemeListEntry>& rows() const { return m_rows; }

    // A click on row `row` chooses that scheme for "Edit" and "Finish".
    void clickRow(int row);
    // "Add": an empty editor for a new scheme.
    void add();
    // "Edit": the chosen scheme into the editor. Returns the message to show (source
    // text) when no row was chosen; the editor is opened all the same, empty.
    QString edit();
    // "Save" with the editor's texts. Returns the message to show (source text), empty
    // when saved. A failed statement gives "The scheme could not be saved".
    QString save(const QString& doctor, const QString& consultingDoctor, const QString& appointments,
                 const QDateTime& now = QDateTime::currentDateTime());
    // "Back": "Add" enabled again, "Save" disabled.
    void back();
    // "Finish" (after the user confirmed): ends the chosen scheme's treatment. False when
    // no unfinished scheme is chosen or the statement failed.
    bool finish(const QDateTime& now = QDateTime::currentDateTime());

    // The editor's texts after "Edit" (the doctor field and the appointments).
    const QString& editorDoctor() const { return m_editorDoctor; }
    const QString& editorAppointments() const { return m_editorText; }

    const QString& editedId() const { return m_editedId; }
    int chosenRow() const { return m_chosenRow; }
    bool addEnabled() const { return m_addEnabled; }
    bool editEnabled() const { return m_editEnabled; }
    bool saveEnabled() const { return m_saveEnabled; }
    bool editorEnabled() const { return m_editorEnabled; }
    // The consulting-doctor field is offered for new schemes only.
    bool consultingEnabled() const { return m_consultingEnabled; }
    bool finishEnabled() const;

private:
    Tdbform& m_db;
    SchemeOrigin m_origin;
    QString m_patientId;
    QString m_patientName;
    std::vector<SchemeListEntry> m_rows;
    QString m_editedId;
    int m_chosenRow = -1;
    QString m_editorDoctor;
    QString m_editorText;
    bool m_addEnabled = true;
    bool m_editEnabled = false;
    bool m_saveEnabled = false;
    bool m_editorEnabled = false;
    bool m_consultingEnabled = false;
};

}
