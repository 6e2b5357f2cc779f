#pragma once

// The requisites dialog: the institution texts of the reports and the workstation's data.

#include "screens/requisiteslogic.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tv {

class RequisitesWindow : public QDialog {
    Q_OBJECT
public:
    explicit RequisitesWindow(TOptionData& options, QWidget* parent = nullptr);

    // "Save": the values to the files; stays open with the message when refused.
    bool save();

    QLineEdit* field(const char* name) const; // "nm", "divnm", ... "armcode", "password"

private:
    RequisitesLogic m_logic;
    QPlainTextEdit* m_awps;
    QComboBox* m_type;
};

}
