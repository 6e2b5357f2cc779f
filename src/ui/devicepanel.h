#pragma once

#include "screens/devicepanellogic.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tv {

struct Selections;
struct TOptionData;
class Tdbform;

// The main window's device panel: "To device", "To PC" and "Operations with device", the
// device's patient list with its actions, the progress of a transfer with the time left,
// the reply counter and the service log, and "Back"; on DevicePanelLogic.
class DevicePanel : public QWidget {
    Q_OBJECT
public:
    DevicePanel(Tdbform& db, TOptionData& options, Selections& selections, QWidget* parent = nullptr);

    DevicePanelLogic& logic() { return m_logic; }
    QListWidget* list() const { return m_list; }
    QPushButton* button(const QString& name) const;
    QCheckBox* fastTransfer() const { return m_fast; }
    QWidget* progressBox() const { return m_progressBox; }
    QString timeLeftText() const;

private:
    void refresh();
    void refillList();

    DevicePanelLogic m_logic;
    QListWidget* m_list;
    QCheckBox* m_fast;
    QWidget* m_toPcActions;
    QWidget* m_operationActions;
    QWidget* m_progressBox;
    QLabel* m_patients;
    QLabel* m_measurements;
    QProgressBar* m_readings;
    QLabel* m_timeLeft;
    QLabel* m_replies;
    QPlainTextEdit* m_log;
    QStringList m_shownTexts;
};

}
