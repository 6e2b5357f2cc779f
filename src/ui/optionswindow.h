#pragma once

// The options dialog ("Settings"): the check boxes, number boxes, port, port type and
// language of OptionsLogic, and the buttons that open the other configuration windows.

#include "screens/optionslogic.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tv {

class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    explicit OptionsWindow(TOptionData& options, SecretStore* secrets = nullptr, QWidget* parent = nullptr);

    OptionsLogic& logic() { return m_logic; }

    // The buttons that open other windows, by name: "requisites", "bpLevels", "normatives",
    // "monitoring", "databaseService", "dataServer", and the dictionaries "cbicode",
    // "cbque", "cbcat", "cbdiv", "cbmedz", "cbcond". A button without an opener is
    // shown disabled as not available yet.
    void setOpener(const QString& name, std::function<void()> open);
    QPushButton* button(const QString& name) const;

    QComboBox* portBox() const { return m_port; }
    QComboBox* portTypeBox() const { return m_portType; }
    QComboBox* languageBox() const { return m_language; }
    QLineEdit* numberBox(OptionsLogic::Number box) const;
    QProgressBar* searchProgress() const { return m_progress; }

    // "Save": the boxes to the settings and the report options; false (with the message
    // shown) when a file could not be written.
    bool save();

private:
    QWidget* buildChecks(QWidget* parent, int first, int last, const QString& title);
    QLineEdit* addNumber(OptionsLogic::Number box, int width);
    QPushButton* addButton(const QString& name, const char* caption);
    void fillPorts();
    void onSearchFinished(int found);
    void refreshModeButtons();

    OptionsLogic m_logic;
    QMap<QString, QPushButton*> m_buttons;
    QMap<int, QLineEdit*> m_numbers;
    QComboBox* m_port;
    QComboBox* m_portType;
    QComboBox* m_language;
    QPushButton* m_auto;
    QProgressBar* m_progress;
    QLabel* m_searchNote;
};

}
