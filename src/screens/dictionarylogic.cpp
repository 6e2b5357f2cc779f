/*
 * Edits the entries of one of six fixed dictionary files, read when the object is built and
 * written back by save. A file outside the list leaves m_info null, so the title is empty, there
 * are no entries and save fails. m_modified records edits not yet saved.
 */
#include "screens/dictionarylogic.h"

#include "core/translation.h"
#include "screens/patientcardstore.h"

namespace tv {

const std::vector<DictionaryInfo>& DictionaryLogic::dictionaries()
{
    // The list is built once and returned by reference, so m_info's pointers into it stay valid.
    static const std::vector<DictionaryInfo> list{
        {"cbicode", TV_TR_NOOP("Disease codes"), TV_TR_NOOP("Disease code")},
        {"cbque", TV_TR_NOOP("Queues"), TV_TR_NOOP("Queues")},
        {"cbcat", TV_TR_NOOP("Patient categories"), TV_TR_NOOP("Patient categories")},
        {"cbdiv", TV_TR_NOOP("Divisions"), TV_TR_NOOP("Divisions")},
        {"cbmedz", TV_TR_NOOP("Formalized med. conclusions"), TV_TR_NOOP("Formalized med. conclusions")},
        {"cbcond", TV_TR_NOOP("Measurement conditions"), TV_TR_NOOP("Measurement conditions")},
    };
    return list;
}

DictionaryLogic::DictionaryLogic(const QString& programFolder, const QString& file)
    : m_folder(programFolder)
{
    for (const DictionaryInfo& d : dictionaries())
        if (file == QLatin1String(d.file))
            m_info = &d;
    if (m_info)
        m_entries = PatientCardStore::read_dictionary(m_folder, file);
}

QString DictionaryLogic::title() const
{
    return m_info ? translate(m_info->title) : QString();
}

int DictionaryLogic::add(const QString& text)
{
    const QString t = text.trimmed();
    // Text is trimmed first, and an empty or duplicate text is refused with -1. On success the new
    // entry's row is returned.
    if (t.isEmpty() || m_entries.contains(t))
        return -1;
    m_entries << t;
    m_modified = true;
    return static_cast<int>(m_entries.size()) - 1;
}

bool DictionaryLogic::replace(int index, const QString& text)
{
    const QString t = text.trimmed();
    if (index < 0 || index >= m_entries.size() || t.isEmpty())
        return false;
    const qsizetype other = m_entries.indexOf(t);
    // Replacing an entry with its own text is allowed; only a match at another row is refused.
    if (other >= 0 && other != index)
        return false;
    m_entries[index] = t;
    m_modified = true;
    return true;
}

void DictionaryLogic::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    m_modified = true;
}

int DictionaryLogic::move(int index, int delta)
{
    const int to = index + delta;
    // Example: index 0 with delta -1 gives to = -1, so 0 is returned with no change.
    if (index < 0 || index >= m_entries.size() || to < 0 || to >= m_entries.size())
        return index;
    m_entries.move(index, to);
    m_modified = true;
    return to;
}

bool DictionaryLogic::save()
{
    // m_modified stays set when the write fails.
    if (!m_info || !PatientCardStore::write_dictionary(m_folder, QLatin1String(m_info->file), m_entries))
        return false;
    m_modified = false;
    return true;
}

}
