/*
 * Creates a unique temporary folder with system/arc and recs inside; QTemporaryDir deletes it
 * afterwards.
 */
#include "support/tempdatafolder.h"

#include <QDir>

namespace tv::test {

TempDataFolder::TempDataFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/tavrin-test-XXXXXX"))
{
    if (m_dir.isValid()) {
        QDir d(m_dir.path());
        d.mkpath(QStringLiteral("system/arc"));
        d.mkpath(QStringLiteral("recs"));
    }
}

}
