#pragma once
// tavrin-measure run as a separate program.

#include "support/eventloop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace tv::test {

struct ToolRun
{
    int exitCode = -1;   // -1: it did not end
    QJsonObject json;    // the JSON line on standard output
    QString err;
};

// The event loop keeps turning meanwhile, so a device served from this process answers.
inline ToolRun runMeasure(const QStringList& args)
{
    ensure_application();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-measure"), args);
    ToolRun r;
    if (!wait_until([&p] { return p.state() == QProcess::NotRunning; }, std::chrono::minutes(3))) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitCode();
    r.json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}
