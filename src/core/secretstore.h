#pragma once

#include <QString>

namespace tv {

// Where the database passwords are kept: the desktop keyring when one runs, so that no
// secret sits in a readable file. Without a keyring (or with TAVRIN_NO_KEYRING=1) the store
// reports itself unavailable and the settings keep the passwords in `config`, which is then
// written readable by its owner only.
class SecretStore {
public:
    // `scope` separates installations (the data folder) inside the one keyring.
    explicit SecretStore(QString scope);

    bool available() const;
    bool read(const QString& key, QString& value) const;
    bool write(const QString& key, const QString& value);

private:
    QString entry(const QString& key) const;
    QString m_scope;
    mutable int m_available = -1; // -1 unknown, 0 no, 1 yes
};

}
