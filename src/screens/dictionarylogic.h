#pragma once

// The list editor of a text dictionary (system/cbicode, cbque, cbcat, cbdiv, cbmedz, cbcond):
// one entry a line, edited and written back. Only the six dictionaries can be opened, so a
// name never reaches another file.

#include <QString>
#include <QStringList>

#include <vector>

namespace tv {

struct DictionaryInfo {
    const char* file;    // in system/ of the data folder
    const char* caption; // the options dialog's button
    const char* title;   // the editor's title
};

class DictionaryLogic {
public:
    static const std::vector<DictionaryInfo>& dictionaries();

    DictionaryLogic(const QString& programFolder, const QString& file);

    bool valid() const { return m_info != nullptr; }
    QString title() const;
    const QStringList& entries() const { return m_entries; }

    // A trimmed, non-empty text not yet listed; the index it got, or -1.
    int add(const QString& text);
    // False when the text is empty or another entry holds it already.
    bool replace(int index, const QString& text);
    void remove(int index);
    // Moves an entry one place up (-1) or down (+1); its new index.
    int move(int index, int delta);
    bool modified() const { return m_modified; }
    bool save();

private:
    const DictionaryInfo* m_info = nullptr;
    QString m_folder;
    QStringList m_entries;
    bool m_modified = false;
};

}
