#pragma once

// The rules editor ("Automatic Data Analysis") without its widgets: the .da text of a
// normative set, checked as it is typed, and saved as typed once its errors were seen.

#include <QString>
#include <QStringList>

namespace tv {

class RulesEditorLogic {
public:
    // Loads the file; a missing file gives an empty text.
    explicit RulesEditorLogic(QString path);

    static QString caption() { return QStringLiteral("Automatic Data Analysis"); }

    const QString& path() const { return m_path; }
    QString text() const { return m_loaded; }

    // The rules' faults, one text per fault with its line ("Line 3: ...").
    static QStringList check(const QString& text);

    enum class Outcome { Saved, HasErrors, Failed };
    // A text with faults is saved only when `anyway` (the user saw them); otherwise the
    // faults come back in `message`.
    Outcome save(const QString& text, bool anyway, QString* message);

private:
    QString m_path;
    QString m_loaded;
};

}
