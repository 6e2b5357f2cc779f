#pragma once

#include "screens/dataserverlogic.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace tv {

// "Data Server": the address given to devices with a mobile link and the outgoing queue.
class DataServerWindow : public QDialog {
    Q_OBJECT
public:
    // `configureConnection` opens the connect dialog ("Configure connection"); the button is
    // hidden without it.
    DataServerWindow(TOptionData& options, std::function<void(const TOptionData&)> save,
                     std::function<void()> configureConnection, QWidget* parent = nullptr);

    DataServerLogic& logic() { return m_logic; }
    void fillQueue();
    QTableWidget* queueTable() const { return m_queue; }

private:
    DataServerLogic m_logic;
    QLineEdit* m_name;
    QLineEdit* m_port;
    QLineEdit* m_apn;
    QCheckBox* m_auto;
    QTableWidget* m_queue;
};

}
