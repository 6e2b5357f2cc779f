#pragma once

#include <QDialog>

class QSpinBox;
class QTableWidget;

namespace tv {

class DateField;
class Tdbform;

// The height/weight history of one patient: lists the entries, adds, changes and deletes them.
class HwHistoryWindow : public QDialog {
    Q_OBJECT
public:
    HwHistoryWindow(Tdbform& db, const QString& patientId, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    DateField* dateEdit() const { return m_date; }
    QSpinBox* heightSpin() const { return m_height; }
    QSpinBox* weightSpin() const { return m_weight; }
    // Saves the edit fields as the entry of their date (replacing the selected entry when
    // its date was changed). False with a message when the entry is invalid.
    bool saveEntry();
    bool deleteSelected();
    void reload();

private:
    Tdbform& m_db;
    QString m_id;
    QTableWidget* m_table;
    DateField* m_date;
    QSpinBox* m_height;
    QSpinBox* m_weight;
};

}
