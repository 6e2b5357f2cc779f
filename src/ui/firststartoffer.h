#pragma once

#include <QFrame>

class QPushButton;

namespace tv {

// What the main window shows over the empty patient list of a new database: the three ways
// on for a new user (the first patient's card, the demonstration with a simulated device, a
// clinic's network database).
class FirstStartOffer : public QFrame {
    Q_OBJECT
public:
    explicit FirstStartOffer(QWidget* parent = nullptr);

    // "addPatient", "demo", "network".
    QPushButton* button(const QString& name) const;

signals:
    void addPatientRequested();
    void demoRequested();
    void networkRequested();

private:
    QPushButton* m_add;
    QPushButton* m_demo;
    QPushButton* m_network;
};

}
