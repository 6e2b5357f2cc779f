/*
 * Holds selection lists of ids and stores them as count-prefixed text files in the data folder.
 * load_selection clears the list first, so a failed load leaves it empty, and add's duplicate
 * check keeps loaded ids unique.
 */
#include "db/tbmarks.h"

#include "core/datafolder.h"
#include "core/textfile.h"

#include <QFile>

namespace tv {

bool TBmarks::add(const QString& id)
{
    if (m_ids.contains(id))
        return false;
    m_ids.append(id);
    return true;
}

bool TBmarks::remove(const QString& id)
{
    const qsizetype i = m_ids.indexOf(id);
    if (i < 0)
        return false;
    m_ids.removeAt(i);
    return true;
}

bool load_selection(TBmarks& list, const QString& programFolder, const QString& name)
{
    list.clear();
    const QString path = path_inside(programFolder, name);
    if (path.isEmpty())
        return false;
    if (!QFile::exists(path))
        return true; // nothing selected yet
    const QStringList lines = read_text_lines(path);
    if (lines.isEmpty())
        return false;
    bool ok = false;
    // With a first line of "2" the file needs at least two more lines, and any ids past the count
    // are ignored.
    const int count = lines[0].trimmed().toInt(&ok);
    if (!ok || count < 0 || count > lines.size() - 1)
        return false;
    for (int i = 1; i <= count; ++i) {
        const QString id = lines[i].trimmed();
        // Blank lines and repeated ids are dropped, so the loaded size can fall below the stored
        // count.
        if (!id.isEmpty())
            list.add(id);
    }
    return true;
}

bool save_selection(const TBmarks& list, const QString& programFolder, const QString& name)
{
    const QString path = path_inside(programFolder, name);
    if (path.isEmpty())
        return false;
    // The count goes first so that load_selection can check the file's length against it.
    QString out = QString::number(list.size()) + QLatin1Char('\n');
    for (const QString& id : list.ids())
        out += id + QLatin1Char('\n');
    return write_text_file(path, out);
}

void add_to_selection(TBmarks& list, const QString& id)
{
    list.add(id);
}

void remove_from_selection(TBmarks& list, const QString& id)
{
    list.remove(id);
}

}
