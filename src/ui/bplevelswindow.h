#pragma once

// The BP levels classification window: the grades of the assessment and their pressures,
// read-only.

#include <QDialog>

class QTableWidget;

namespace tv {

class BpLevelsWindow : public QDialog {
    Q_OBJECT
public:
    explicit BpLevelsWindow(QWidget* parent = nullptr);
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
};

}
