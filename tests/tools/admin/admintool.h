#pragma once

// tavrin-admin run as a separate program, the way an administrator runs it.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tv::test {

struct AdminRun {
    int exitCode = -1; // -1: it crashed or did not end
    QString out;
    QString err;
};

// Starts tavrin-admin on the data folder `home` (the keyring left alone).
inline std::unique_ptr<QProcess> start_admin(const QString& home, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    env.remove(QStringLiteral("TAVRIN_HOME"));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(TAVRIN_BIN_DIR "/tavrin-admin"), QStringList{QStringLiteral("--home"), home} + args);
    return p;
}

// Waits for the end of a started run and takes its output.
inline AdminRun finish(QProcess& p)
{
    AdminRun r;
    if (p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline AdminRun admin(const QString& home, const QStringList& args)
{
    return finish(*start_admin(home, args));
}

}
