#pragma once

// The list editor of one text dictionary, titled as the dictionary: its entries, a line to
// type a new or changed one, and Add / Change / Delete / Up / Down / Save / Back.

#include "screens/dictionarylogic.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace tv {

class DictionaryWindow : public QDialog {
    Q_OBJECT
public:
    DictionaryWindow(const QString& programFolder, const QString& file, QWidget* parent = nullptr);

    DictionaryLogic& logic() { return m_logic; }
    QListWidget* list() const { return m_list; }
    QLineEdit* line() const { return m_line; }

private:
    void refill(int current);

    DictionaryLogic m_logic;
    QListWidget* m_list;
    QLineEdit* m_line;
};

}
