// Files named by a user or found in a folder are read only when they are regular files of a
// size their kind can have: a FIFO must not hang the reader, /dev/zero must not fill memory.
#include "core/regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace tv {
namespace {

// Builds one path of each awkward kind: a small regular file, a file just past the signal limit, a
// FIFO, symlinks to a file, to a device and to each other, and a folder.
TEST(RegularFile, OnlyRegularFilesOfTheirKindsSizeAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Returns a std::string path, the type read_regular_file takes.
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };
    {
        QFile f(dir.filePath("m.sga"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\x02\x03\x04", 4);
    }
    {
        QFile f(dir.filePath("huge.sga"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize() makes the file one byte past the signal-file limit without writing any data.
        ASSERT_TRUE(f.resize(file_size_limit(FileKind::Signal) + 1));
    }
    ASSERT_EQ(::mkfifo(at("pipe.sga").c_str(), 0600), 0);
    // A symlink to a regular file is followed and read.
    ASSERT_TRUE(QFile::link(dir.filePath("m.sga"), dir.filePath("link.sga")));
    // The link target is a device, so a link does not get a device read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zero.sga")));
    // loop-a and loop-b point at each other, so resolving never reaches a file.
    ASSERT_TRUE(QFile::link(dir.filePath("loop-b"), dir.filePath("loop-a")));
    ASSERT_TRUE(QFile::link(dir.filePath("loop-a"), dir.filePath("loop-b")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.sga")));

    struct Case {
        std::string path;
        FileKind kind;
        const char* problem;  // empty: read
    };
    // huge.sga appears twice: the size limit depends on the kind, and the same file is refused as
    // Signal and read as Service.
    const Case cases[] = {
        {at("m.sga"), FileKind::Signal, ""},
        {at("link.sga"), FileKind::Signal, ""},
        {at("huge.sga"), FileKind::Signal, "too large for a signal file"},
        {at("huge.sga"), FileKind::Service, ""},  // a service file may be larger
        {at("pipe.sga"), FileKind::Signal, "not a regular file (a FIFO)"},
        {"/dev/zero", FileKind::Settings, "not a regular file (a device)"},
        {at("zero.sga"), FileKind::Filter, "not a regular file (a device)"},
        {at("loop-a"), FileKind::Signal, "symbolic links"},
        {at("folder.sga"), FileKind::Signal, "not a regular file (a folder)"},
        {at("missing.sga"), FileKind::Signal, "No such file"},
    };
    for (const Case& c : cases) {
        // bytes starts as "old" to show that a refused read leaves it empty.
        std::string bytes = "old", problem;
        const bool read = read_regular_file(c.path, c.kind, bytes, problem);
        EXPECT_EQ(read, std::string(c.problem).empty()) << c.path << ": " << problem;
        if (read) {
            EXPECT_TRUE(problem.empty());
        } else {
            // rfind(prefix, 0) == 0 means the problem text starts with the path and ": ".
            EXPECT_EQ(problem.rfind(c.path + ": ", 0), 0u) << problem;
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_TRUE(bytes.empty());
        }
    }
    // Reading through the link gives the target's four bytes exactly.
    std::string bytes, problem;
    ASSERT_TRUE(read_regular_file(at("link.sga"), FileKind::Signal, bytes, problem));
    EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04", 4));
}

}  // namespace
}  // namespace tv
