#include "core/datafolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;

namespace {

const QString kFactory = QStringLiteral(TAVRIN_SOURCE_DIR "/data/factory");

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList factoryFiles()
{
    QStringList files;
    QDirIterator it(kFactory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(kFactory.size() + 1);
    return files;
}

}

TEST(FactoryFiles, CopiedWhereMissingAndNeverOverwritten)
{
    const QStringList shipped = factoryFiles();
    ASSERT_FALSE(shipped.isEmpty());
    QTemporaryDir home;
    const QString keep = shipped.first();
    const QString userCopy = QDir(home.path()).filePath(keep);
    QDir().mkpath(QFileInfo(userCopy).absolutePath());
    QFile user(userCopy);
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("edited by the user");
    user.close();

    const QStringList copied = install_factory_files(home.path());
    EXPECT_EQ(copied.size(), shipped.size() - 1);
    EXPECT_FALSE(copied.contains(keep));
    EXPECT_EQ(bytesOf(userCopy), QByteArray("edited by the user"));
    for (const QString& file : shipped) {
        if (file == keep)
            continue;
        EXPECT_EQ(bytesOf(QDir(home.path()).filePath(file)), bytesOf(QDir(kFactory).filePath(file))) << file.toStdString();
        EXPECT_TRUE(QFile::permissions(QDir(home.path()).filePath(file)) & QFileDevice::WriteOwner);
    }
    EXPECT_TRUE(install_factory_files(home.path()).isEmpty());
}
