#pragma once

#include <QString>
#include <QStringList>

namespace tv {

// A selection list: patient ids or measurement ids, in the order they were marked, without
// duplicates.
class TBmarks {
public:
    // Adds `id` unless it is present already; true when it was added.
    bool add(const QString& id);
    // Removes the first occurrence of `id`; true when it was there.
    bool remove(const QString& id);
    bool contains(const QString& id) const { return m_ids.contains(id); }
    void clear() { m_ids.clear(); }
    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    const QString& at(qsizetype i) const { return m_ids.at(i); }
    const QStringList& ids() const { return m_ids; }

private:
    QStringList m_ids;
};

// The selections of the process: marked patients (file "pb") and measurements (file "mb").
struct Selections {
    TBmarks patients;
    TBmarks measurements;
};

inline const QString kPatientSelectionFile = QStringLiteral("pb");
inline const QString kMeasurementSelectionFile = QStringLiteral("mb");

// The selection file `name` in the data folder: the number of ids, then one id per line.
// A missing file is an empty selection; a damaged one (or a name leading outside the
// folder) leaves the list empty and returns false.
bool load_selection(TBmarks& list, const QString& programFolder, const QString& name);
bool save_selection(const TBmarks& list, const QString& programFolder, const QString& name);
void add_to_selection(TBmarks& list, const QString& id);
void remove_from_selection(TBmarks& list, const QString& id);

}
