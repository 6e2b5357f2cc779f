#pragma once

// The normatives window without its widgets: the normative sets of system/minmax, the 22
// rows of the chosen set, and what "Save", "Delete", "Add", "Default" and the two pediatric
// "Default" buttons do to the files and to the current set of the settings.

#include "analysis/normativesetfolder.h"
#include "analysis/tmmax.h"

#include <QString>
#include <QStringList>

namespace tv {

class SecretStore;
struct TOptionData;

class NormativesLogic {
public:
    explicit NormativesLogic(TOptionData& options, SecretStore* secrets = nullptr);

    static QString caption() { return QStringLiteral("Parameter normatives"); }

    QStringList names() const;
    QString current() const; // the set the settings name
    QString restingName() const;

    // Loads a set into the rows; the name box shows it. False when the file is damaged
    // (the rows read so far stay).
    bool select(const QString& name);
    QString name() const { return m_name; }
    TMMax& set() { return m_set; }
    const TMMax& set() const { return m_set; }

    // Rows as shown: parameter name, unit and the limits by the parameter's display step.
    static QString parameter_name(int row);
    static QString parameter_unit(int row);
    static QString limit_text(int row, double value);
    // Takes the typed limits of a row; false (row unchanged) when one is not a number.
    bool setRow(int row, const QString& min, const QString& max, bool shown);

    bool editing() const { return m_editing; }
    void startEditing() { m_editing = true; }
    // "Add": a new set from the shown rows, with an empty name to type.
    void add();

    enum class Outcome { Done, NeedsConfirmation, Refused, Failed };
    // "Save" under `name`: asks first (confirmed == false) when another existing set would be
    // replaced; then writes N.mnx and makes N the current set.
    Outcome save(const QString& name, bool confirmed, QString* message);
    // "Перезаписать N?"
    static QString overwrite_question(const QString& name);
    // "Delete": refused for the resting-state set; deletes the four files of the set and
    // makes the resting-state set current.
    Outcome remove(const QString& name, QString* message);
    static QString delete_question() { return QStringLiteral("Подтвердите удаление"); }
    // "Default": the factory set written as the resting-state set, which becomes current.
    Outcome restoreFactory(QString* message);
    // The pediatric "Default" buttons.
    bool copyRestingPercentiles();
    bool copyRestingNormatives();

    QString percentilesWorkbook() const;
    QString normativesWorkbook() const;
    QString rulesFile() const;

private:
    bool makeCurrent(const QString& name);

    TOptionData& m_opt;
    SecretStore* m_secrets;
    NormativeSetFolder m_folder;
    TMMax m_set;
    QString m_name;
    bool m_editing = false;
};

}
