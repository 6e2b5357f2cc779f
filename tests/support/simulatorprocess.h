#pragma once
// The device simulator program serving a pseudo-terminal for one test. Header-only: the test
// program that includes it names the binary folder (TAVRIN_BIN_DIR).

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace tv::test {

class SimulatorProcess {
public:
    // Starts `tavrin-devsim --pty link extra...` and waits until the link is there.
    SimulatorProcess(const QString& link, const QStringList& extra)
    {
        m_process.start(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-devsim"), QStringList{QStringLiteral("--pty"), link} + extra);
        QElapsedTimer t;
        t.start();
        while (!QFileInfo(link).isSymLink() && t.elapsed() < 20000 && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(20);
    }
    ~SimulatorProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

}
