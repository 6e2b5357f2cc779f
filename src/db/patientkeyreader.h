#pragma once

#include "db/boundsql.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace tv {

class Tdbform;

// The keys of one row of the patient list: what the searches and the lookup by id need.
struct PatientKey {
    QString id;
    QString name;
    QDate lastMeasured;
};

// Reads the keys of the whole patient list in a thread of its own, on a connection of its
// own (a clone of the working connection), so the window keeps turning while the server
// orders the list. The keys come back on the reader's own thread through keysRead().
class PatientKeyReader : public QObject {
    Q_OBJECT
public:
    // The select list of a key read (see ListStatement::keyReading).
    static constexpr const char* kKeyColumns = "p.id, p.namp, p.d_m";

    explicit PatientKeyReader(Tdbform& db, QObject* parent = nullptr);
    // Reads still running stop taking rows; their threads are waited for.
    ~PatientKeyReader() override;

    // Starts reading the keys of `statement` (it selects id, namp and d_m in list order)
    // for the opening `generation` of the list; reads of earlier openings are told to stop.
    // False when there is no working connection to clone: use read() then.
    bool start(int generation, const BoundSql& statement);
    // The same read on the working connection, in the calling thread. False when the
    // statement failed (it is in the SQL error log).
    static bool read(Tdbform& db, const BoundSql& statement, QVector<PatientKey>& keys);
    // Reads whose threads are still at work.
    int running() const;
    // Blocks until every read's thread has ended; keys on their way stay undelivered until
    // the event loop turns.
    void waitForRunning() const;
    // Reads whose keys have not been handed over yet (running or on their way).
    int undelivered() const { return static_cast<int>(m_jobs.size()); }

signals:
    // `ok` false: the statement failed and is in the SQL error log; `keys` is then empty.
    void keysRead(int generation, const QVector<PatientKey>& keys, bool ok);

private:
    struct Job {
        int number = 0;
        int generation = 0;
        std::shared_ptr<std::atomic_bool> stop;
        std::unique_ptr<QThread> thread;
    };
    void finish(int number, int generation, const QVector<PatientKey>& keys, bool ok, const QString& statement,
                const QString& error);

    Tdbform& m_db;
    std::vector<Job> m_jobs;
    int m_nextNumber = 0;
};

}
