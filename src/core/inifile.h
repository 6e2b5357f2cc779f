#pragma once

#include <QString>
#include <memory>

namespace tv {

// An INI file whose sections and keys match without regard to case, read in UTF-8 or code
// page 1251 and written in UTF-8. Missing files read as empty; nothing here ever fails loudly.
class IniFile {
public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    bool exists() const { return m_exists; }
    bool has(const QString& section, const QString& key) const;
    // The raw text of a key, or `fallback` when the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback = {}) const;
    // A whole decimal integer; missing or malformed text gives `fallback`.
    int readInt(const QString& section, const QString& key, int fallback) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInt(const QString& section, const QString& key, int value);
    void remove(const QString& section, const QString& key);

    bool save(bool ownerOnly = false) const;
    // Takes every permission from group and others (mode 0600) when the file has any: a
    // file holding a secret that an older installation wrote readable by everyone. True
    // when the file is owner-only afterwards.
    bool make_owner_only() const;
    const QString& path() const { return m_path; }

    // Strict integer parsing as the settings need it: optional sign, decimal digits,
    // surrounding blanks allowed, nothing else.
    static bool parseInt(const QString& text, int& value);

private:
    struct Data;
    QString m_path;
    bool m_exists = false;
    std::unique_ptr<Data> m_data;
};

}
