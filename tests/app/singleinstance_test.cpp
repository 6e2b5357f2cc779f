#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

const QString kProgram = QStringLiteral(TAVRIN_BIN_DIR "/tavrin");

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavrin.startup=true"));
    return env;
}

// A data folder whose settings skip the greeting and the database creation, so the first
// instance reaches its message loop at once.
void prepareHome(const QString& home)
{
    QFile config(QDir(home).filePath(QStringLiteral("config")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[intro]\nshow=0\n[General]\nLanguage=en\n");
}

bool waitForLine(QProcess& process, const QByteArray& needle, QByteArray& seen, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardError();
        if (seen.contains(needle))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

}

TEST(SingleInstance, SecondStartRaisesTheFirstAndExitsZero)
{
    app();
    QTemporaryDir home;
    prepareHome(home.path());

    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(kProgram, {QStringLiteral("--home"), home.path()});
    QByteArray firstLog;
    ASSERT_TRUE(waitForLine(first, "main window shown", firstLog, 60000)) << firstLog.constData();

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(kProgram, {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForLine(first, "raise requested", firstLog, 10000)) << firstLog.constData();
    EXPECT_FALSE(second.readAllStandardError().contains("main window shown"));

    first.terminate();
    first.waitForFinished(10000);
}

TEST(SingleInstance, OtherDataFolderIsAnotherWorkstation)
{
    app();
    QTemporaryDir homeA, homeB;
    prepareHome(homeA.path());
    prepareHome(homeB.path());
    QProcess a, b;
    QByteArray logA, logB;
    a.setProcessEnvironment(environment());
    b.setProcessEnvironment(environment());
    a.start(kProgram, {QStringLiteral("--home"), homeA.path()});
    ASSERT_TRUE(waitForLine(a, "main window shown", logA, 60000)) << logA.constData();
    b.start(kProgram, {QStringLiteral("--home"), homeB.path()});
    EXPECT_TRUE(waitForLine(b, "main window shown", logB, 60000)) << logB.constData();
    a.terminate();
    b.terminate();
    a.waitForFinished(10000);
    b.waitForFinished(10000);
}

TEST(Version, PrintsAndExitsWithoutAWindow)
{
    app();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(kProgram, {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("tavrin "));
}
