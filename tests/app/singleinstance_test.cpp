/*
 * Starts the built program as a child process with its own temporary data folder, then judges
 * startup, single-instance and shutdown behaviour from its stderr log and from what it leaves on
 * disk. environment() forces the offscreen platform and turns on the startup log category. Its
 * lines ("main window shown", "raise requested", "shut down") are the checkpoints that waitForLine
 * polls for. Every test except the version check writes a config with prepareHome and passes the
 * folder with --home. The pid-file and /proc helpers check that the private database server a
 * workstation starts ends with it, whether the program is stopped, signalled or killed.
 */
#include "support/eventloop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The binary's folder comes from the TAVRIN_BIN_DIR macro fixed at compile time.
const QString kProgram = QStringLiteral(TAVRIN_BIN_DIR "/tavrin");

// Starts from the caller's whole environment so that PATH and similar variables are kept. The
// offscreen platform lets the GUI start with no display, and the logging rule enables the startup
// messages the tests read from stderr.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavrin.startup=true"));
    return env;
}

// A data folder whose settings skip the greeting; its private database server listens on a
// socket inside it, so tests running side by side never meet.
void prepareHome(const QString& home)
{
    // In INI form, [intro] show=0 keeps the greeting away; showGreeting later flips it to 1.
    QFile config(QDir(home).filePath(QStringLiteral("config")));
    // A fatal assertion in a void helper returns only from the helper, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[intro]\nshow=0\n[General]\nLanguage=en\n");
}

QByteArray configText(const QString& home)
{
    QFile config(QDir(home).filePath(QStringLiteral("config")));
    // Gives an empty array when there is no config, so contains() checks on it simply fail.
    return config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
}

void stop(QProcess& process)
{
    // On Unix terminate() sends SIGTERM. A NormalExit status means the program handled it and
    // exited by itself, rather than dying from the signal.
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

// Waits until the program's log has shown `needle` (false when it ends first).
bool waitForLine(QProcess& process, const QByteArray& needle, QByteArray& seen)
{
    // Adds stderr to `seen` on each poll, so one buffer per process holds everything printed so
    // far, and later waits still see earlier output. The predicate also stops when the process has
    // ended, and the outer contains() then decides. A program that exits without the line
    // therefore fails at once instead of after two minutes.
    return tv::test::wait_until([&] {
        seen += process.readAllStandardError();
        return seen.contains(needle) || process.state() == QProcess::NotRunning;
    }, std::chrono::minutes(2)) && seen.contains(needle);
}

}

// Both processes share one data folder. The second must hand over to the first, exit with code 0
// within 30 s and never show its window, and the first must log the raise request.
TEST(SingleInstance, SecondStartRaisesTheFirstAndExitsZero)
{
    tv::test::ensure_application();
    QTemporaryDir home;
    prepareHome(home.path());

    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(kProgram, {QStringLiteral("--home"), home.path()});
    QByteArray firstLog;
    // The first instance must be fully up before the second starts, so that it is the one already
    // holding the folder.
    ASSERT_TRUE(waitForLine(first, "main window shown", firstLog)) << firstLog.constData();

    QProcess second;
    second.setProcessEnvironment(environment());
    // Uses the same --home, which makes this a second start of the same workstation.
    second.start(kProgram, {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitForLine(first, "raise requested", firstLog)) << firstLog.constData();
    // The second process has finished, so this read holds all of its remaining output.
    EXPECT_FALSE(second.readAllStandardError().contains("main window shown"));

    stop(first);
}

// Two data folders count as two workstations: the second program must reach its own main window
// while the first is still running.
TEST(SingleInstance, OtherDataFolderIsAnotherWorkstation)
{
    tv::test::ensure_application();
    QTemporaryDir homeA, homeB;
    prepareHome(homeA.path());
    prepareHome(homeB.path());
    QProcess a, b;
    QByteArray logA, logB;
    a.setProcessEnvironment(environment());
    b.setProcessEnvironment(environment());
    a.start(kProgram, {QStringLiteral("--home"), homeA.path()});
    ASSERT_TRUE(waitForLine(a, "main window shown", logA)) << logA.constData();
    // b starts only after a has shown its window, so both really run at the same time.
    b.start(kProgram, {QStringLiteral("--home"), homeB.path()});
    EXPECT_TRUE(waitForLine(b, "main window shown", logB)) << logB.constData();
    stop(a);
    stop(b);
}

// Two runs on one folder. Each must report the local database, and while it runs the config must
// already hold createdb=0, so the second run does not create the database again.
TEST(Startup, FreshInstallationCreatesTheLocalDatabaseOnceAndStopsItsServer)
{
    tv::test::ensure_application();
    QTemporaryDir home;
    prepareHome(home.path());
    for (int run = 0; run < 2; ++run) {
        QProcess p;
        QByteArray log;
        p.setProcessEnvironment(environment());
        p.start(kProgram, {QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(waitForLine(p, "main window shown", log)) << log.constData();
        EXPECT_TRUE(log.contains("database: \"Local database: tavrin\"")) << log.constData();
        // Checked while the program is still running, so the flag must be saved during startup and
        // not only at exit.
        EXPECT_TRUE(configText(home.path()).contains("createdb=0"));
        stop(p);
        // The private server belongs to the workstation and ends with it.
        EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath(QStringLiteral("system/mysql/mysqld.pid"))));
    }
}

// Without QT_QPA_PLATFORM and DISPLAY there is no platform to open a window on, yet --version must
// print the program name and a space on stdout and exit 0 within 10 s.
TEST(Version, PrintsAndExitsWithoutAWindow)
{
    tv::test::ensure_application();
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

TEST(Startup, ArgumentFileReadsTheRequestHalfASecondAfterStart)
{
    tv::test::ensure_application();
    QTemporaryDir home;
    prepareHome(home.path());
    // The request file sits in the data folder, where the "file" argument makes the program look
    // for it.
    QFile request(QDir(home.path()).filePath(QStringLiteral("reg_in.ini")));
    ASSERT_TRUE(request.open(QIODevice::WriteOnly));
    // Only port=6 is checked later; the other keys just make up a complete [Init] section.
    request.write("[Init]\nname=Sidorov\nbirthday=05.06.1950\nsex=1\nport=6\n");
    request.close();
    QProcess p;
    QByteArray log;
    p.setProcessEnvironment(environment());
    p.start(kProgram, {QStringLiteral("file"), QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(waitForLine(p, "main window shown", log)) << log.constData();
    // The request's port becomes the serial-port setting, saved at once.
    EXPECT_TRUE(tv::test::wait_until([&] { return configText(home.path()).contains("Port=6"); }))
        << configText(home.path()).constData();
    // The port check above polls with wait_until's own timeout, because the setting is written
    // some time after the window appears.
    stop(p);
}

namespace {

// The data folder's private database server, by its pid file; 0 when none runs.
qint64 privateServerPid(const QString& home)
{
    // The pid file exists only while the server runs; the fresh-install test shows it is gone
    // after a normal stop.
    QFile pidFile(QDir(home).filePath(QStringLiteral("system/mysql/mysqld.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    // trimmed() drops the trailing newline, and toLongLong() gives 0 for text that is not a
    // number, so an unreadable file counts as no server.
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    // A /proc/<pid> entry is the Linux sign that the process is alive, so a pid file left by a
    // dead server also gives 0.
    return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)) ? pid : 0;
}

bool processGone(qint64 pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Polls every 100 ms until the process is gone or timeoutMs has passed. The last check comes after
// the loop, so a process that ends during the final sleep still counts as gone.
bool waitUntilGone(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!processGone(pid) && timer.elapsed() < timeoutMs)
        QThread::msleep(100);
    return processGone(pid);
}

// Swaps show=0 for show=1 in the text prepareHome wrote, so the greeting window opens at the next
// start. Truncate drops the old contents before the rewrite.
void showGreeting(const QString& home)
{
    QByteArray text = configText(home);
    text.replace("show=0", "show=1");
    QFile config(QDir(home).filePath(QStringLiteral("config")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(text);
}

}

// For each place the program can be waiting, a signal must end it within 5 s with exit code 128
// plus the signal, and its private server must be gone by then.
TEST(Termination, SignalEndsTheProgramWhereverItIsAndStopsItsServer)
{
    tv::test::ensure_application();
    // `where` labels failure messages, `greeting` reopens the greeting window, and `shown` is the
    // log line that proves the program has reached that place.
    struct Case {
        const char* where;
        bool greeting;
        QStringList arguments;
        QByteArray shown;
        int signal;
    };
    // "file" without a request file: the program says it cannot read it, in a modal window.
    const Case cases[] = {
        {"greeting", true, {}, "modal window shown: tv::GreetingWindow", SIGTERM},
        {"modal question", false, {QStringLiteral("file")}, "modal window shown: tv::QuestionWindow", SIGTERM},
        {"main loop", false, {}, "main window shown", SIGINT},
    };
    for (const Case& c : cases) {
        // Each case gets its own data folder and so its own private server.
        QTemporaryDir home;
        prepareHome(home.path());
        if (c.greeting)
            showGreeting(home.path());
        QProcess p;
        QByteArray log;
        p.setProcessEnvironment(environment());
        p.start(kProgram, c.arguments + QStringList{QStringLiteral("--home"), home.path()});
        ASSERT_TRUE(waitForLine(p, c.shown, log)) << c.where << log.constData();
        // Read while the program runs, because a normal shutdown removes the pid file.
        const qint64 server = privateServerPid(home.path());
        ASSERT_GT(server, 0) << c.where;
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(5000)) << c.where << ": still running 5 s after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.where;
        // For example SIGTERM (15) gives 143 and SIGINT (2) gives 130. Together with NormalExit
        // this shows the program caught the signal and exited on its own.
        EXPECT_EQ(p.exitCode(), 128 + c.signal) << c.where;
        // Collects what the program wrote while shutting down after the signal.
        log += p.readAllStandardError();
        // Only a run that reached the main window has to log the orderly shutdown; the modal cases
        // may end before it.
        if (log.contains("main window shown")) {
            EXPECT_TRUE(log.contains("shut down")) << c.where << ": no orderly shutdown" << log.constData();
        }
        // Checked right away, with no waiting: the server must end no later than the program does.
        EXPECT_TRUE(processGone(server)) << c.where << ": the private server outlived the program";
    }
}

// SIGKILL leaves the program no chance to clean up. Its server must still end within 30 s, and the
// next start on the same folder must come up with the local database again.
TEST(Termination, KilledProgramLeavesNoServerBehindAndTheNextStartRecovers)
{
    tv::test::ensure_application();
    QTemporaryDir home;
    prepareHome(home.path());
    QProcess p;
    QByteArray log;
    p.setProcessEnvironment(environment());
    p.start(kProgram, {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(waitForLine(p, "main window shown", log)) << log.constData();
    const qint64 server = privateServerPid(home.path());
    ASSERT_GT(server, 0);
    // On Unix kill() sends SIGKILL, which cannot be caught.
    p.kill();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_TRUE(waitUntilGone(server, 30000)) << "the private server outlived a killed program by 30 s";

    QProcess next;
    QByteArray nextLog;
    next.setProcessEnvironment(environment());
    next.start(kProgram, {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(waitForLine(next, "main window shown", nextLog)) << nextLog.constData();
    EXPECT_TRUE(nextLog.contains("database: \"Local database: tavrin\"")) << nextLog.constData();
    stop(next);
}
