/*
 * Checks that install_factory_files copies each shipped default file into a data folder only where
 * the file is missing, and that factory_folder picks the installed share folder or the compiled-in
 * resource. factoryFiles lists the source-tree copies by relative path, which is also what
 * install_factory_files returns.
 */
#include "core/datafolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// The source tree's factory folder, set at compile time through TAVRIN_SOURCE_DIR.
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

// The first shipped file is placed beforehand with user text. The install must skip it, copy and
// report every other file byte for byte with owner write permission, and a second call must copy
// nothing.
TEST(FactoryFiles, CopiedWhereMissingAndNeverOverwritten)
{
    const QStringList shipped = factoryFiles();
    ASSERT_FALSE(shipped.isEmpty());
    QTemporaryDir home;
    const QString keep = shipped.first();
    const QString userCopy = QDir(home.path()).filePath(keep);
    // The kept file may sit in a subfolder, so its parent folder is made first.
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
        // Copies must be writable by their owner so the user can edit them later.
        EXPECT_TRUE(QFile::permissions(QDir(home.path()).filePath(file)) & QFileDevice::WriteOwner);
    }
    // Everything is present now, so nothing is copied.
    EXPECT_TRUE(install_factory_files(home.path()).isEmpty());
}

// Without share/tavrin/factory beside the bin folder, and for an empty bin path, the source is the
// ":/factory" resource.
TEST(FactoryFiles, AnInstalledProgramTakesThemFromTheShareFolderBesideItsBinFolder)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString bin = QDir(prefix.path()).filePath(QStringLiteral("bin"));
    // Run from a build folder: the copy compiled into the program.
    EXPECT_EQ(factory_folder(bin).toStdString(), ":/factory");
    EXPECT_EQ(factory_folder(QString()).toStdString(), ":/factory");

    const QString share = QDir(prefix.path()).filePath(QStringLiteral("share/tavrin/factory"));
    // Rebuilds the installed layout prefix/share/tavrin/factory with a single file.
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("/system/minmax")));
    QFile set(share + QStringLiteral("/system/minmax/Clinic.mnx"));
    ASSERT_TRUE(set.open(QIODevice::WriteOnly));
    set.write("installed");
    set.close();
    // The installed file is read-only, so the write check below shows that the copy gains owner
    // write whatever the source's permissions.
    ASSERT_TRUE(QFile::setPermissions(set.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // Compared with the cleaned path, the form factory_folder returns.
    EXPECT_EQ(factory_folder(bin), QDir::cleanPath(share));

    QTemporaryDir home;
    // The result lists paths relative to the data folder.
    EXPECT_EQ(install_factory_files(home.path(), factory_folder(bin)), QStringList{QStringLiteral("system/minmax/Clinic.mnx")});
    const QString copy = QDir(home.path()).filePath(QStringLiteral("system/minmax/Clinic.mnx"));
    EXPECT_EQ(bytesOf(copy), QByteArray("installed"));
    EXPECT_TRUE(QFile::permissions(copy) & QFileDevice::WriteOwner);
}
