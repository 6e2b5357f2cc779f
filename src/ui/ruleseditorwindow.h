#pragma once

// The rules editor ("Automatic Data Analysis") of a normative set's .da file: the rules are
// checked as they are typed, each fault shown with its line.

#include "screens/ruleseditorlogic.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace tv {

class RulesEditorWindow : public QDialog {
    Q_OBJECT
public:
    explicit RulesEditorWindow(const QString& path, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_text; }
    QLabel* faults() const { return m_faults; }
    // "Save": a text with faults is saved only after the user agreed.
    bool save();

private:
    void recheck();

    RulesEditorLogic m_logic;
    QPlainTextEdit* m_text;
    QLabel* m_faults;
};

}
