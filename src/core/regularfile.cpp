/*
 * Reads a named file whole into memory only when it is a regular file within its kind's size
 * limit; otherwise it reports a message that starts with the path. The file is opened first and
 * then examined with fstat, so the checks and the read concern the same open file. The Descriptor
 * guard closes it on every return.
 */
#include "core/regularfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

namespace {

// Gives the kind's phrase for the size message; the trailing return covers a value outside the
// enumeration.
const char* kind_name(FileKind kind)
{
    switch (kind) {
    case FileKind::Signal:
        return "a signal file";
    case FileKind::Service:
        return "a service file";
    case FileKind::Filter:
        return "a filter or list file";
    case FileKind::Settings:
        return "a settings file";
    }
    return "its kind";
}

const char* not_regular(mode_t mode)
{
    // Picks the most specific phrase for the file type that fstat reported on the opened target.
    if (S_ISDIR(mode))
        return "not a regular file (a folder)";
    if (S_ISFIFO(mode))
        return "not a regular file (a FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file (a device)";
    if (S_ISSOCK(mode))
        return "not a regular file (a socket)";
    return "not a regular file";
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

std::int64_t file_size_limit(FileKind kind)
{
    switch (kind) {
    case FileKind::Signal:
        return 1 << 20;      // 16667 samples are 66668 bytes
    case FileKind::Service:
        return 4 << 20;      // 15000 readings of up to 13 characters are under 200 KB
    case FileKind::Filter:
    case FileKind::Settings:
        return 1 << 20;      // a few hundred short lines
    }
    // Zero for an unknown kind makes every non-empty file too large.
    return 0;
}

bool read_regular_file(const std::string& path, FileKind kind, std::string& bytes, std::string& problem)
{
    bytes.clear();
    problem.clear();
    const auto fail = [&](const std::string& why) {
        problem = path + ": " + why;
        bytes.clear();
        return false;
    };
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0)
        return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(not_regular(st.st_mode));
    const std::int64_t limit = file_size_limit(kind);
    const auto too_large = [&](std::int64_t size) {
        return fail("too large for " + std::string(kind_name(kind)) + " (" + std::to_string(size)
                    + " bytes, at most " + std::to_string(limit) + ")");
    };
    if (st.st_size > limit)
        return too_large(st.st_size);
    // The file may grow while it is read: never read past the limit.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // The check runs only when the buffer is full, so up to the limit plus 4096 bytes may
            // be read before a growing file is turned away. The check after the loop catches the
            // rest.
            if (static_cast<std::int64_t>(have) > limit)
                return too_large(static_cast<std::int64_t>(have));
            bytes.resize(have + 4096);
        }
        const ssize_t got = ::read(file.fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    // Trims the unused tail of the last 4096-byte step.
    bytes.resize(have);
    if (static_cast<std::int64_t>(have) > limit)
        return too_large(static_cast<std::int64_t>(have));
    return true;
}

}  // namespace tv
