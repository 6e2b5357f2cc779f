#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tv {

// The side panel of server-workstation mode ("Server AWP mode"): the counters of the
// measurements processed, the countdown to the next refresh and the two actions on the
// clicked patient.
class ServerAwpPanel : public QWidget {
    Q_OBJECT
public:
    explicit ServerAwpPanel(QWidget* parent = nullptr);

    void setCounters(int received, int errors, double speed);
    void setCountdown(int percent);
    void setActionsEnabled(bool criticalLevel, bool selfControl);
    QPushButton* criticalButton() const { return m_critical; }
    QPushButton* selfControlButton() const { return m_selfControl; }

signals:
    void criticalLevelClicked();
    void selfControlClicked();
    void exitClicked();

private:
    QLabel* m_received;
    QLabel* m_errors;
    QLabel* m_speed;
    QProgressBar* m_countdown;
    QPushButton* m_critical;
    QPushButton* m_selfControl;
};

}
