#include "db/serveraddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv {

ServerAddress parse_server_address(const QString& setting)
{
    ServerAddress a;
    const QString s = setting.trimmed();
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    // More than one colon is an IPv6 literal without a port.
    if (colon < 0 || s.indexOf(QLatin1Char(':')) != colon) {
        a.host = s;
        return a;
    }
    a.host = s.left(colon);
    bool ok = false;
    const int port = s.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        a.valid = false;
    else
        a.port = port;
    return a;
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
    for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                ok = (err == 0);
            }
        }
        ::close(fd);
    }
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
