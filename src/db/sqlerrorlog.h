#pragma once

#include <QString>

namespace tv {

// The SQL error log `system/sql-errors.log` in the data folder: every failed statement with
// the server's message and the time, so that a failure is never lost silently. The file is
// readable by its owner only (statements carry patient data).
class SqlErrorLog {
public:
    explicit SqlErrorLog(QString dataFolder = {});
    void setDataFolder(const QString& dataFolder) { m_folder = dataFolder; }
    QString path() const;
    // Appends one entry; false when the file cannot be written.
    bool append(const QString& statement, const QString& serverError) const;

private:
    QString m_folder;
};

}
