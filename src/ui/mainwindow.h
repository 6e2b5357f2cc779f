#pragma once

#include <QMainWindow>

class QLabel;

namespace tv {

// The workstation's home window, captioned "ORTEN - TAVRIN". For now it shows the state
// of the database and the data folder; the patient list grows into it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void setDatabaseStatus(const QString& status);
    QString databaseStatus() const;
    void setDataFolder(const QString& folder);
    // The first command-line argument "file" arms the watch for a measurement request.
    void setFileWatchArmed(bool armed) { m_fileWatchArmed = armed; }
    bool fileWatchArmed() const { return m_fileWatchArmed; }

    // A second start asked for this window: show it, restore it and bring it forward.
    void bringToFront();

private:
    QLabel* m_databaseStatus;
    QLabel* m_dataFolder;
    bool m_fileWatchArmed = false;
};

}
