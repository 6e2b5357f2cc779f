#pragma once

#include "screens/patientcardrules.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tv {

class DateField;

class Tdbform;

// The patient card: edits one patient (or a new one) and saves it when it is valid.
class PatientCardWindow : public QDialog {
    Q_OBJECT
public:
    // `id` "0" (or empty) opens an empty card for a new patient.
    PatientCardWindow(Tdbform& db, const QString& programFolder, const QString& id, QWidget* parent = nullptr);

    // The card as the fields hold it now.
    PatientCard card() const;
    void setCard(const PatientCard& card);
    // Validates and saves; shows the problems and stays open when the card is invalid.
    bool save();
    // The id of the saved patient (new patients get theirs on saving).
    const QString& savedId() const { return m_savedId; }

    QLineEdit* nameEdit() const { return m_name; }
    DateField* birthEdit() const { return m_birth; }
    QComboBox* sexCombo() const { return m_sex; }
    QSpinBox* heightSpin() const { return m_height; }
    QSpinBox* weightSpin() const { return m_weight; }
    QSpinBox* limitSpin(int i) const { return m_limits[i]; }
    QPushButton* historyButton() const { return m_history; }
    QPushButton* schemesButton() const { return m_schemes; }

private:
    void showHistory();
    void showSchemes();

    Tdbform& m_db;
    QString m_folder;
    TPatient m_before;
    QString m_savedId;
    QLineEdit* m_name;
    QLineEdit* m_document;
    DateField* m_birth;
    QComboBox* m_sex;
    QSpinBox* m_height;
    QSpinBox* m_weight;
    QLineEdit* m_diagnosis;
    QPlainTextEdit* m_notes;
    std::array<QComboBox*, 4> m_dicts; // division, category, queue, disease code
    QLineEdit* m_awp;
    QLineEdit* m_visor;
    std::array<QSpinBox*, 12> m_limits; // alarm then critical: SBP low/high, DBP low/high, HR low/high
    QSpinBox* m_cdays;
    QPushButton* m_history;
    QPushButton* m_schemes;
};

}
