/*
 * Checks three data-folder helpers: the order in which resolve_data_folder picks a folder, how
 * home_argument reads --home from the arguments, and how path_inside keeps stored names inside a
 * base folder.
 */
#include "core/datafolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;

// Traced order: an explicit home wins, then TAVRIN_HOME, then "tavrin" under XDG_DATA_HOME. With
// TAVRIN_HOME unset, an existing file named config in the executable's folder wins over XDG.
TEST(DataFolder, ChoiceOrder)
{
    QTemporaryDir home, env, exe, xdg;
    qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
    qputenv("TAVRIN_HOME", env.path().toUtf8());
    EXPECT_EQ(resolve_data_folder(home.path(), exe.path()), QDir(home.path()).absolutePath());
    EXPECT_EQ(resolve_data_folder({}, exe.path()), QDir(env.path()).absolutePath());
    qunsetenv("TAVRIN_HOME");
    EXPECT_EQ(resolve_data_folder({}, exe.path()), QDir(xdg.path()).filePath(QStringLiteral("tavrin")));
    // Only the existence of the file matters here; it is left empty.
    QFile config(QDir(exe.path()).filePath(QStringLiteral("config")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.close();
    EXPECT_EQ(resolve_data_folder({}, exe.path()), QDir(exe.path()).absolutePath());
    // Environment variables are process-wide, so they are cleared here to keep them from other
    // tests.
    qunsetenv("XDG_DATA_HOME");
}

// Accepts both the separate-argument form and the "=" form; without --home the result is a null
// QString.
TEST(DataFolder, HomeArgumentForms)
{
    EXPECT_EQ(home_argument({"tavrin", "--home", "/x"}), QStringLiteral("/x"));
    EXPECT_EQ(home_argument({"tavrin", "--home=/y", "file"}), QStringLiteral("/y"));
    EXPECT_EQ(home_argument({"tavrin", "file"}), QString());
}

// Backslashes become slashes. Any name that would leave the base (a parent step, an absolute path,
// an empty name or a bare "..") gives an empty string.
TEST(DataFolder, PathsFromNamesStayInside)
{
    const QString base = QStringLiteral("/data/tavrin");
    EXPECT_EQ(path_inside(base, QStringLiteral("system\\filters\\current.f")),
              QStringLiteral("/data/tavrin/system/filters/current.f"));
    EXPECT_EQ(path_inside(base, QStringLiteral("../etc/passwd")), QString());
    EXPECT_EQ(path_inside(base, QStringLiteral("system/../../x")), QString());
    EXPECT_EQ(path_inside(base, QStringLiteral("/etc/passwd")), QString());
    EXPECT_EQ(path_inside(base, QString()), QString());
    EXPECT_EQ(path_inside(base, QStringLiteral("..")), QString());
}
