#pragma once

#include "core/optiondata.h"
#include "screens/schemeslogic.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tv {

class Tdbform;

// "Treatment schemes": the patient's schemes, newest first, with the editor for adding or
// rewriting one, "Finish" for ending a treatment and "Print" for the scheme report.
class SchemesWindow : public QDialog {
    Q_OBJECT
public:
    SchemesWindow(Tdbform& db, const TOptionData& options, const QString& patientId, const QString& patientName,
                  QWidget* parent = nullptr);

    SchemesLogic& logic() { return m_logic; }
    QTableWidget* table() const { return m_table; }
    QLineEdit* doctorEdit() const { return m_doctor; }
    QLineEdit* consultingEdit() const { return m_consulting; }
    QPlainTextEdit* appointmentsEdit() const { return m_text; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* finishButton() const { return m_finish; }

    // Column of the list ("Started" … "№"); hidden ones included.
    enum Column { Started, Finished, Name, Appointments, SetBy, AwpCode, Id, Edited, Number, Type, ColumnCount };

    // The button actions, as the buttons run them (tests call them too).
    void onSave();
    void onEdit();
    // "Finish" asks first; `confirmed` stands in for the answer when given.
    void onFinish(std::optional<bool> confirmed = std::nullopt);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void relist();
    void showState();
    void print();

    Tdbform& m_db;
    TOptionData m_options;
    QString m_patientId;
    SchemesLogic m_logic;
    QTableWidget* m_table;
    QLineEdit* m_doctor;
    QLineEdit* m_consulting;
    QPlainTextEdit* m_text;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_save;
    QPushButton* m_finish;
    QPushButton* m_print;
    QPushButton* m_back;
};

// The requisites' AWP code and the settings' central mark: where new schemes come from.
SchemeOrigin scheme_origin(const TOptionData& options);

}
