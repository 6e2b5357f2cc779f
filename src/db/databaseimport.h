#pragma once

// Database import: the patients, measurements, height/weight history, treatment schemes and
// messages of another database of this program (on the same server or another one, a
// restored backup say) merged into the open database by their keys. A row whose key is
// there already is never copied twice; a patient present in both with a different card is
// replaced only when the caller's `choose` says so. The patients' counters are recounted.

#include <QString>
#include <QStringList>

#include <functional>

namespace tv {

class Tdbform;

struct ImportSource {
    QString database;
    QString server;   // "host:port" or a socket path; empty: the server of the open database
    QString user;     // empty: the account of the open database
    QString password; // with `user`
};

// A patient present in both databases whose card differs.
struct PatientConflict {
    QString id;
    QString name;        // as the open database has it
    QString importedName;
    QStringList columns; // the card columns that differ
};

enum class ConflictChoice { Keep, Replace };

struct ImportSummary {
    bool ok = false;
    QString error; // why nothing was imported (source unreachable, not a database of ours)
    int patientsAdded = 0;
    int patientsPresent = 0; // the same card in both
    int patientsReplaced = 0;
    int patientsKept = 0;    // different, kept as they were
    int measurementsAdded = 0;
    int measurementsPresent = 0;
    int historyAdded = 0;
    int schemesAdded = 0;
    int messagesAdded = 0;
    int failedRows = 0; // rows the open database refused (see the SQL error log)

    // What came in, one translated line per count.
    QStringList lines() const;
};

ImportSummary import_database(Tdbform& db, const ImportSource& source,
                              const std::function<ConflictChoice(const PatientConflict&)>& choose);

}
