/*
 * Appends each failed statement with the server's message and a timestamp to a log file below the
 * data folder. When no folder is set, path() returns an empty string and append() writes nothing
 * and returns false.
 */
#include "db/sqlerrorlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace tv {

SqlErrorLog::SqlErrorLog(QString dataFolder)
    : m_folder(std::move(dataFolder))
{
}

QString SqlErrorLog::path() const
{
    if (m_folder.isEmpty())
        return {};
    return QDir(m_folder).filePath(QStringLiteral("system/sql-errors.log"));
}

bool SqlErrorLog::append(const QString& statement, const QString& serverError) const
{
    const QString p = path();
    if (p.isEmpty())
        return false;
    // If the folder cannot be created, the open below fails and append returns false.
    QDir().mkpath(QDir(m_folder).filePath(QStringLiteral("system")));
    QFile f(p);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Created with owner-only permissions, so that no other user can read it even for a moment.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownerOnly))
        return false;
    // A file that already existed keeps its earlier mode on open, so its permissions are narrowed
    // here.
    if (f.permissions() != ownerOnly)
        f.setPermissions(ownerOnly);
    const QString entry = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n')
        + QStringLiteral("statement: ") + statement + QLatin1Char('\n') + QStringLiteral("error: ") + serverError
        + QStringLiteral("\n\n");
    return f.write(entry.toUtf8()) >= 0;
}

}
