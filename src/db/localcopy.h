#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tv {

class Tdbform;
struct ConnectionSettings;
struct TOptionData;

// The columns that travel between the network database and a workstation's local copy.
// Columns not named (the measurement's timestart, timeend, timecorr; the patient's message
// and transfer counters) stay where they are.
const QStringList& local_copy_patient_columns();     // 41
const QStringList& local_copy_measurement_columns(); // 76

// "lcopy_" + the AWP code; empty when the code cannot name a database.
QString local_copy_name(const QString& awpCode);

// What the progress window shows: a caption, then steps of `total`.
struct LocalCopyProgress {
    std::function<void(const QString& caption, int total)> begin;
    std::function<void(int done)> step;
    std::function<void()> end;
};

struct LocalCopyResult {
    bool connected = false;     // the local server answered
    int rows = 0;               // rows read from the source
    int copied = 0;             // rows written (or found already there)
    int failed = 0;             // rows left where they were for the next attempt
    int patientsUploaded = 0;   // patient rows sent to the network after the measurements
};

// The local server's settings (`Server_l`, `User_l`, `Pass_l`) with `database`.
ConnectionSettings local_copy_settings(const TOptionData& options, const QString& database);

// Network -> local copy: the AWP code's patients are copied into "lcopy_" + code on the
// local server (created with the program's tables on first use). Patients already in the
// local copy are left as they are.
LocalCopyResult refresh_local_copy(Tdbform& db, const QString& awpCode, const LocalCopyProgress& progress = {});

// Local copy -> network: every local measurement is inserted into the network database and
// deleted from the local copy only once the network has it (an existing row with the same
// key counts as had), so an upload broken off anywhere and repeated loses and duplicates
// nothing. Then, only when measurements were waiting, the local patients go up (network
// rows keep their values) and the counters are recounted. Nothing while the temporary
// local copy is in use.
LocalCopyResult upload_local_copy(Tdbform& db, const QString& awpCode, const LocalCopyProgress& progress = {});

}
