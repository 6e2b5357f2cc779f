#pragma once

// The normatives window ("Parameter normatives"): the sets of system/minmax and the 22 rows
// of the chosen one, over NormativesLogic.

#include "screens/normativeslogic.h"

#include <QDialog>
#include <QMap>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace tv {

class NormativesWindow : public QDialog {
    Q_OBJECT
public:
    explicit NormativesWindow(TOptionData& options, SecretStore* secrets = nullptr, QWidget* parent = nullptr);

    NormativesLogic& logic() { return m_logic; }
    QListWidget* setList() const { return m_sets; }
    QTableWidget* rows() const { return m_rows; }
    QLineEdit* nameBox() const { return m_name; }
    QPushButton* button(const QString& name) const { return m_buttons.value(name); }

    // "Save": the typed rows under the typed name; asks before replacing another set.
    bool save();
    // "Delete" of the shown set after "Подтвердите удаление".
    bool removeShown();

private:
    QPushButton* addButton(const QString& name, const char* caption);
    void showSet(const QString& name);
    void fillList();
    void setEditing(bool on);
    void openWorkbook(const QString& path);

    NormativesLogic m_logic;
    QListWidget* m_sets;
    QLineEdit* m_name;
    QLineEdit* m_state;
    QLineEdit* m_comment;
    QTableWidget* m_rows;
    QLabel* m_note;
    QMap<QString, QPushButton*> m_buttons;
};

}
