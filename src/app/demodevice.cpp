/*
 * Runs the device simulator as a child process on a pseudo-terminal link inside a private
 * temporary folder, and stops it on destruction. Start must succeed before port names a usable
 * link.
 */
#include "app/demodevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace tv {

DemoDevice::DemoDevice() = default;

DemoDevice::~DemoDevice()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // After terminate, the simulator gets five seconds to end before it is killed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

bool DemoDevice::start(const QString& binaryFolder, QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no private folder for the simulated device");
        return false;
    }
    m_link = m_dir.filePath(QStringLiteral("cuff"));
    const QString program = QDir(binaryFolder).filePath(QStringLiteral("tavrin-devsim"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The simulator's standard output is discarded, and its errors reach this program's error
    // stream.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program, {QStringLiteral("--pty"), m_link, QStringLiteral("--scenario"), QStringLiteral("normal"),
                              QStringLiteral("--exit-with-parent"), QString::number(QCoreApplication::applicationPid())});
    if (!m_process.waitForStarted(5000)) {
        *error = program + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // The simulator creates the link itself, so polling in 20 ms waits stops when the link
    // appears, after 10 s, or when the simulator exits.
    while (!QFileInfo(m_link).isSymLink() && t.elapsed() < 10000 && m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(20);
    if (!QFileInfo(m_link).isSymLink()) {
        *error = QStringLiteral("the simulated device did not open its port");
        return false;
    }
    return true;
}

}
