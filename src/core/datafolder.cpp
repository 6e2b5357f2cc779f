/*
 * Settles where the program keeps its files and fills that folder from the factory set.
 * home_argument pulls a folder from the command line, resolve_data_folder weighs it against the
 * environment and the executable's folder, and factory_folder picks where the factory files come
 * from. install_factory_files then copies only what is missing, passing every target through
 * path_inside so that no name can lead outside the data folder.
 */
#include "core/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tv {

namespace {
const QString kFactoryRoot = QStringLiteral(":/factory");
}

QString home_argument(const QStringList& arguments)
{
    // The first usable occurrence wins. A trailing "--home" with nothing after it is passed over,
    // while "--home=" returns an empty string at once, which resolve_data_folder treats as absent.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (a.startsWith(QLatin1String("--home=")))
            return a.mid(7);
    }
    return {};
}

QString resolve_data_folder(const QString& homeArgument, const QString& executableFolder)
{
    QString folder;
    if (!homeArgument.isEmpty()) {
        folder = homeArgument;
    } else if (const QString env = qEnvironmentVariable("TAVRIN_HOME"); !env.isEmpty()) {
        folder = env;
    } else if (!executableFolder.isEmpty()
               && QFileInfo(QDir(executableFolder).filePath(QStringLiteral("config"))).isFile()) {
        folder = executableFolder;
    } else {
        QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        if (xdg.isEmpty())
            xdg = QDir::home().filePath(QStringLiteral(".local/share"));
        folder = QDir(xdg).filePath(QStringLiteral("tavrin"));
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    QDir().mkpath(folder);
    return folder;
}

QString factory_folder(const QString& executableFolder)
{
    if (!executableFolder.isEmpty()) {
        const QString installed =
            QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral("../share/tavrin/factory")));
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return kFactoryRoot;
}

QStringList install_factory_files(const QString& folder, const QString& source)
{
    // applicationDirPath needs an application object; without one, the empty folder sends
    // factory_folder to the compiled-in resources.
    const QString root = source.isEmpty()
        ? factory_folder(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString())
        : QDir::cleanPath(source);
    QStringList copied;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // Strips the root and its slash, so ":/factory/system/a" becomes "system/a". This relies
        // on root having no trailing slash, which cleanPath and kFactoryRoot give.
        const QString relative = from.mid(root.size() + 1);
        const QString target = path_inside(folder, relative);
        if (target.isEmpty() || QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (QFile::copy(from, target)) {
            // Resource and installed files come out read-only; the user may edit their copies.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            copied << relative;
        }
    }
    return copied;
}

QString path_inside(const QString& folder, const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QChar(0)))
        return {};
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + rel);
    // The slash matters: for folder /data, "../data2/x" cleans to /data2/x, which starts with
    // /data but not with /data/. A lone "." cleans to the base itself and is refused too.
    if (!full.startsWith(base + QLatin1Char('/')))
        return {};
    return full;
}

QString with_trailing_slash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}
