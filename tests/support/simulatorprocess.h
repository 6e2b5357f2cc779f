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
    // Starts `tavrin-devsim --pty link extra...` and waits until the link is there. A
    // `timeScale` above 0 runs the simulated device that many times faster than real time.
    SimulatorProcess(const QString& link, const QStringList& extra, double timeScale = 0.0)
    {
        QStringList args{QStringLiteral("--pty"), link};
        if (timeScale > 0.0)
            args << QStringLiteral("--time-scale") << QString::number(timeScale);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-devsim"), args + extra);
        QElapsedTimer t;
        t.start();
        while (!QFileInfo(link).isSymLink() && t.elapsed() < 20000 && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(20);
        m_ready = QFileInfo(link).isSymLink();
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
    // The link is there to be opened.
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

}
