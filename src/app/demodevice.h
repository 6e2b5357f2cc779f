#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tv {

// The demonstration's device: the simulator program with a normal adult in the cuff, on a
// pseudo-terminal of this run's own, at real-time speed. It ends with the program, also when
// the program crashes (the simulator watches its parent).
class DemoDevice {
public:
    DemoDevice();
    ~DemoDevice();

    // Starts the simulator next to this program's executable; false (with `error`) when it
    // cannot be started.
    bool start(const QString& binaryFolder, QString* error);
    // The pseudo-terminal the measurement window opens.
    QString port() const { return m_link; }

private:
    QTemporaryDir m_dir;
    QString m_link;
    QProcess m_process;
};

}
