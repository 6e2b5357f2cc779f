#pragma once

#include "screens/connectdialoglogic.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tv {

// "Connecting to server": shown when the network database does not answer. The settings
// group is hidden until Ctrl+I. While an attempt runs the dialog stays responsive and says
// so; its buttons wait for the answer.
class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    ConnectDialog(Tdbform& db, TOptionData& options, const QString& awpCode,
                  std::function<void(const TOptionData&)> save, std::function<void()> reload,
                  QWidget* parent = nullptr);

    ConnectDialogLogic& logic() { return m_logic; }
    bool settingsShown() const;
    void showSettings();
    QPushButton* connectButton() const { return m_connect; }
    // Set by a test or a run for pictures: the failure message goes here instead of a window.
    void setMessageSink(std::function<void(const QString&)> sink) { m_sink = std::move(sink); }

private:
    void connectAgain();
    void setBusy(bool busy);

    ConnectDialogLogic m_logic;
    QGroupBox* m_settings;
    QLineEdit* m_server;
    QLineEdit* m_user;
    QLineEdit* m_database;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QLabel* m_status;
    QProgressBar* m_waiting;
    QPushButton* m_connect;
    QList<QPushButton*> m_buttons;
    std::function<void(const QString&)> m_sink;
};

}
