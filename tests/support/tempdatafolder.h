#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tv::test {

// A fresh data folder for one test, with the subfolders the program expects; removed at the end.
class TempDataFolder {
public:
    TempDataFolder();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // The form kept in TOptionData::programFolder (trailing "/").
    QString programFolder() const { return m_dir.path() + QLatin1Char('/'); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

}
