/*
 * Reads the settings' server string into a ServerAddress and probes whether a database server
 * answers, either on a Unix socket or over TCP. Both probes go through connects_within. It opens a
 * non-blocking stream socket, waits up to the timeout for the socket to become writable, and reads
 * SO_ERROR to tell a finished connect from a refused one. names_private_server combines
 * parse_server_address with is_loopback_host, and is_safe_identifier checks database names on its
 * own.
 */
#include "db/serveraddress.h"

#include <QFile>

#include <arpa/inet.h>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tv {

namespace {

// True when a stream socket of `family` connects to `addr` within `timeoutMs`.
bool connects_within(int family, int protocol, const sockaddr* addr, socklen_t length, int timeoutMs)
{
    // Non-blocking, so that poll bounds the wait instead of the system's own connect timeout.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return false;
    bool ok = false;
    if (::connect(fd, addr, length) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS || errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        // A timeout (0) or a poll error (-1) leaves ok false. Writable only means the attempt is
        // over, so SO_ERROR decides success.
        if (::poll(&p, 1, timeoutMs) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            ok = (err == 0);
        }
    }
    ::close(fd);
    return ok;
}

}

ServerAddress parse_server_address(const QString& setting)
{
    ServerAddress a;
    const QString s = setting.trimmed();
    if (s.startsWith(QLatin1Char('/'))) {
        a.socket = s;
        return a;
    }
    // For example, "db:3307" gives host "db" and port 3307, while "::1" has two colons and becomes
    // the whole host with the default port 3306.
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    // More than one colon is an IPv6 literal without a port.
    if (colon < 0 || s.indexOf(QLatin1Char(':')) != colon) {
        a.host = s;
        return a;
    }
    a.host = s.left(colon);
    bool ok = false;
    const int port = s.mid(colon + 1).toInt(&ok);
    // "db:abc" or "db:0" marks the address invalid and keeps port 3306, but explicitPort is still
    // set.
    if (!ok || port < 1 || port > 65535)
        a.valid = false;
    else
        a.port = port;
    a.explicitPort = true;
    return a;
}

bool names_private_server(const QString& setting)
{
    const ServerAddress a = parse_server_address(setting);
    return a.valid && a.socket.isEmpty() && !a.explicitPort && is_loopback_host(a.host);
}

bool socket_answers(const QString& path, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    // The zero-initialised addr supplies the terminating zero, so a name as long as sun_path
    // itself is refused.
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return connects_within(AF_UNIX, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr, timeoutMs);
}

bool is_loopback_host(const QString& host)
{
    const QString h = host.trimmed().toLower();
    if (h == QLatin1String("localhost") || h.isEmpty())
        return true;
    if (h == QLatin1String("::1") || h == QLatin1String("[::1]"))
        return true;
    in_addr a{};
    return ::inet_pton(AF_INET, h.toLatin1().constData(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

bool server_answers(const QString& host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const QByteArray h = (host.isEmpty() || host == QLatin1String("localhost")) ? QByteArray("127.0.0.1") : host.toUtf8();
    if (getaddrinfo(h.constData(), QByteArray::number(port).constData(), &hints, &res) != 0)
        return false;
    bool ok = false;
    // Each resolved address is tried in turn, stopping at the first that connects.
    for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next)
        ok = connects_within(ai->ai_family, ai->ai_protocol, ai->ai_addr, ai->ai_addrlen, timeoutMs);
    freeaddrinfo(res);
    return ok;
}

bool is_safe_identifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$';
        if (!ok)
            return false;
    }
    return true;
}

}
