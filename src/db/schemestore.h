#pragma once

// Statements of the treatment schemes (`schemes` table). Values are bound, never spliced
// into the statement text.

#include "analysis/treatmentscheme.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tv {

class Tdbform;

// Where a scheme is written: the workstation's AWP code (requisites `armcode`) and
// whether it is the central workstation (`centralawp` = 1).
struct SchemeOrigin {
    QString armcode;
    int centralawp = 0;
};

// One line of the schemes window's list, newest first.
struct SchemeListEntry {
    QString started;     // sch_datebeg
    QString finished;    // sch_dateend
    QString name;        // sch_name
    QString appointments;// sch_desc
    QString setBy;       // sch_authawp + " " + sch_author
    QString awpCode;     // sch_authawp
    QString id;          // sch_id
    QString edited;      // sch_edit
    int number = 0;      // "№": the newest gets the number of schemes, the oldest 1
    QString type;        // sch_type; "c2a" rows are drawn in blue
    bool completed = false; // sch_finished = "1": the treatment was ended
    QString completedOn;    // sch_findate, when completed
};

// A scheme read for editing.
struct SchemeDetails {
    QString name;
    QString description;
    QString author;
    QString degree;
    QString graphColor;
    QDateTime begin;
    QDateTime end;
    bool finished = false;
};

// Inserts a new scheme under a new key (stored into *newId when given): degree 2, colour 0,
// `sch_name` empty, type and AWP code by origin and `online`. An online scheme also raises
// `unread_online` of the patient. True on success.
bool insert_scheme(Tdbform& db, const SchemeOrigin& origin, const QString& patientId, const QString& author,
                   const QString& description, const QDateTime& begin, const QDateTime& end, bool finished,
                   bool online, const QDateTime& now = QDateTime::currentDateTime(), QString* newId = nullptr);

// Rewrites a scheme of the patient; `sch_type` stays as it is.
bool update_scheme(Tdbform& db, const SchemeOrigin& origin, const QString& patientId, const QString& schId,
                   const QString& author, const QString& description, const QDateTime& begin,
                   const QDateTime& end, bool finished, const QDateTime& now = QDateTime::currentDateTime());

// Ends a treatment: `sch_finished` 1 and `sch_findate` now, for the scheme of that patient.
bool finish_scheme(Tdbform& db, const QString& patientId, const QString& schId,
                   const QDateTime& now = QDateTime::currentDateTime());

// "update `adpatient` set unread_online=1" for the patient.
bool raise_unread_online(Tdbform& db, const QString& patientId);

std::vector<SchemeListEntry> list_schemes(Tdbform& db, const QString& patientId);
std::optional<SchemeDetails> load_scheme(Tdbform& db, const QString& schId);

// The patient's schemes as periods, in the order of their starts; the last ends
// 365 days after today. With `lines`, the statistics window's list lines are filled too.
std::vector<SchemePeriod> load_scheme_periods(Tdbform& db, const QString& patientId, QStringList* lines = nullptr,
                                              const QDate& today = QDate::currentDate());

// The "Save" action of the schemes window after its checks (PrepareSchemeSave): updates
// or inserts, then raises `unread_online` when the consulting doctor wrote. False when a
// statement failed or the checks refused (save.message set).
bool save_scheme(Tdbform& db, const SchemeOrigin& origin, const QString& patientId, const QString& editedId,
                 const SchemeSave& save, const QDateTime& now = QDateTime::currentDateTime());

} // namespace tv
