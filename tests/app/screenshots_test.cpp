// `tavrin --screenshots DIR` as the documentation run uses it: a data folder of its own, the
// private database server the program starts, the offscreen platform.
#include "support/eventloop.h"
#include "ui/windowpictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRIN_NO_KEYRING"), QStringLiteral("1"));
    return env;
}

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Distinct colours in a coarse sample of the picture: a blank or single-colour grab has one.
int colours_seen(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

}

TEST(Screenshots, EveryWindowIsPicturedOnTheFirstPatientAndTheRunEndsWithZero)
{
    tv::test::ensure_application();
    QTemporaryDir home;
    QTemporaryDir out;
    {
        // Only the language is chosen, so the pictures read the same wherever the test runs;
        // the greeting is on, as in a fresh installation.
        QFile config(QDir(home.path()).filePath(QStringLiteral("config")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[General]\nLanguage=en\n");
    }
    const QString admin = QStringLiteral(TAVRIN_BIN_DIR "/tavrin-admin");
    const ProgramRun added = run(admin, {QStringLiteral("--home"), home.path(), QStringLiteral("add-patient"),
                                  QStringLiteral("--name"), QStringLiteral("Орлова Мария"), QStringLiteral("--birth"),
                                  QStringLiteral("1961-03-14"), QStringLiteral("--sex"), QStringLiteral("F"),
                                  QStringLiteral("--height"), QStringLiteral("164"), QStringLiteral("--weight"),
                                  QStringLiteral("70")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QString id = added.out.trimmed();
    const ProgramRun stored = run(admin, {QStringLiteral("--home"), home.path(), QStringLiteral("store"), QStringLiteral("--patient"), id,
                                   QStringLiteral(TAVRIN_FIXTURES "/analysis/devsim-classic-normal.sga")});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();

    const QString shots = QDir(out.path()).filePath(QStringLiteral("pictures")); // made by the run
    const ProgramRun pictured = run(QStringLiteral(TAVRIN_BIN_DIR "/tavrin"),
                             {QStringLiteral("--home"), home.path(), QStringLiteral("--screenshots"), shots});
    ASSERT_EQ(pictured.exitCode, 0) << pictured.err.toStdString();

    QStringList expected;
    for (const tv::WindowPicture& picture : tv::window_pictures())
        expected << QDir(shots).filePath(picture.fileName + QStringLiteral(".png"));
    EXPECT_EQ(pictured.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        QImage picture;
        ASSERT_TRUE(picture.load(file, "PNG"));
        EXPECT_GE(picture.width(), 250);
        EXPECT_GE(picture.height(), 150);
        EXPECT_LE(picture.width(), 4000);
        EXPECT_LE(picture.height(), 3000);
        EXPECT_GE(colours_seen(picture), 4);
    }
    // The run did not leave its private server behind for nobody.
    const QDir server(QDir(home.path()).filePath(QStringLiteral("system/mysql")));
    EXPECT_TRUE(server.exists());
    EXPECT_TRUE(tv::test::wait_until([&] { return !QFile::exists(server.filePath(QStringLiteral("mysqld.pid"))); },
                                     std::chrono::seconds(30)));
}
