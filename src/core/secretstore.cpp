/*
 * Keeps named secrets in the system keyring through QtKeychain, each under the service name with
 * an entry of the form scope#key. Every job runs to completion in a local event loop. Whether a
 * keyring answers is found once with a probe read and cached. Read and write give false when it
 * does not.
 */
#include "core/secretstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tv {

namespace {

const QString kService = QStringLiteral("tavrin");

// Runs a keyring job to its end without blocking the event loop; a keyring that does not
// answer within a few seconds counts as absent.
bool run_job(QKeychain::Job& job)
{
    if (!QCoreApplication::instance())
        return false;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.start();
    // The job may already have finished inside start(); entering the loop then would wait out the
    // full timeout.
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

}

SecretStore::SecretStore(QString scope)
    : m_scope(std::move(scope))
{
}

QString SecretStore::entry(const QString& key) const
{
    return m_scope + QLatin1Char('#') + key;
}

bool SecretStore::available() const
{
    if (m_available < 0) {
        if (qEnvironmentVariableIntValue("TAVRIN_NO_KEYRING") == 1 || !QCoreApplication::instance()) {
            m_available = 0;
        } else {
            // A read of a missing entry answers EntryNotFound when a keyring runs.
            QKeychain::ReadPasswordJob probe(kService);
            probe.setKey(entry(QStringLiteral("probe")));
            run_job(probe);
            // EntryNotFound still proves a keyring answered. Any other result marks it absent for
            // the life of the object.
            m_available = (probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound) ? 1 : 0;
        }
    }
    return m_available == 1;
}

bool SecretStore::read(const QString& key, QString& value) const
{
    if (!available())
        return false;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(entry(key));
    if (!run_job(job))
        return false;
    value = job.textData();
    return true;
}

bool SecretStore::write(const QString& key, const QString& value)
{
    if (!available())
        return false;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(entry(key));
    job.setTextData(value);
    return run_job(job);
}

}
