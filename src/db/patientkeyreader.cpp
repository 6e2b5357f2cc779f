#include "db/patientkeyreader.h"

#include "db/tdbform.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace tv {

namespace {

QAtomicInt g_cloneCounter;

// Takes the rows of a list that has run; `stop` ends the reading early.
bool take_rows(QSqlQuery& q, QVector<PatientKey>& keys, const std::atomic_bool* stop)
{
    const QSqlRecord r = q.record();
    const int iId = r.indexOf(QStringLiteral("id")), iName = r.indexOf(QStringLiteral("namp")),
              iDate = r.indexOf(QStringLiteral("d_m"));
    while (q.next()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        keys.append({q.value(iId).toString(), q.value(iName).toString(), q.value(iDate).toDate()});
    }
    return true;
}

// In the reading thread: a clone of the working connection, owned by this thread from its
// creation to its removal (a connection may only be used by the thread that made it).
bool read_on_clone(const QString& source, const BoundSql& st, QVector<PatientKey>& keys, const std::atomic_bool& stop,
                   QString& error)
{
    const QString name = QStringLiteral("tavrin_keys_%1").arg(g_cloneCounter.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase clone = QSqlDatabase::cloneDatabase(source, name);
        if (!clone.isValid()) {
            error = QStringLiteral("no connection to clone: ") + source;
        } else if (!clone.open()) {
            error = clone.lastError().text();
        } else {
            QSqlQuery q(clone);
            // The same session as the working connection's, so texts and dates read alike.
            for (const QString& setup : Tdbform::session_setup())
                q.exec(setup);
            q.setForwardOnly(true);
            ok = Tdbform::run_bound(q, st, error) && take_rows(q, keys, &stop);
            q.finish();
        }
        clone.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}

PatientKeyReader::PatientKeyReader(Tdbform& db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
}

PatientKeyReader::~PatientKeyReader()
{
    for (Job& job : m_jobs)
        job.stop->store(true);
    for (Job& job : m_jobs)
        job.thread->wait();
}

int PatientKeyReader::running() const
{
    int n = 0;
    for (const Job& job : m_jobs)
        n += job.thread->isFinished() ? 0 : 1;
    return n;
}

void PatientKeyReader::waitForRunning() const
{
    for (const Job& job : m_jobs)
        job.thread->wait();
}

bool PatientKeyReader::start(int generation, const BoundSql& statement)
{
    if (!m_db.isOpen())
        return false;
    const QString source = m_db.working_connection_name();
    for (Job& job : m_jobs)
        job.stop->store(true);
    Job job;
    job.number = ++m_nextNumber;
    job.generation = generation;
    job.stop = std::make_shared<std::atomic_bool>(false);
    job.thread.reset(QThread::create([this, source, statement, stop = job.stop, number = job.number, generation] {
        QVector<PatientKey> keys;
        QString error;
        const bool ok = read_on_clone(source, statement, keys, *stop, error);
        if (!ok && stop->load())
            error.clear(); // stopped on purpose: nothing to log
        // This object outlives the thread (its destructor waits), so the call is safe to post.
        QMetaObject::invokeMethod(
            this,
            [this, number, generation, keys = std::move(keys), ok, sql = statement.sql, error] {
                finish(number, generation, keys, ok, sql, error);
            },
            Qt::QueuedConnection);
    }));
    job.thread->setObjectName(QStringLiteral("patient keys"));
    job.thread->start();
    m_jobs.push_back(std::move(job));
    return true;
}

void PatientKeyReader::finish(int number, int generation, const QVector<PatientKey>& keys, bool ok,
                              const QString& statement, const QString& error)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->number == number) {
            it->thread->wait(); // it posted this call as its last act
            m_jobs.erase(it);
            break;
        }
    }
    if (!error.isEmpty())
        m_db.error_log().append(statement, error);
    emit keysRead(generation, ok ? keys : QVector<PatientKey>{}, ok);
}

bool PatientKeyReader::read(Tdbform& db, const BoundSql& statement, QVector<PatientKey>& keys)
{
    const std::unique_ptr<QSqlQuery> q = db.open_result(statement);
    if (!q)
        return false;
    take_rows(*q, keys, nullptr);
    return true;
}

}
