#pragma once

#include <QString>

namespace tv {

// A database server named in the settings: "host" or "host:port" (port 3306 when absent),
// or the full path of a server's Unix socket ("/..."), which is reached through that socket.
struct ServerAddress {
    QString host;
    int port = 3306;
    QString socket;     // set for a socket path; host and port are then unused
    bool explicitPort = false;
    bool valid = true; // false when the port part is not a number in 1..65535
};

ServerAddress parse_server_address(const QString& setting);

// True when the local-server setting leaves the choice to the program: empty, or this machine
// named without a port ("127.0.0.1", "localhost", "::1"). That is the data folder's private
// server on its socket. A port, another host or a socket path names a server on purpose.
bool names_private_server(const QString& setting);

// True when a server accepts a connection on the Unix socket `path` within `timeoutMs`.
bool socket_answers(const QString& path, int timeoutMs = 1000);

// True for the names of this machine's loopback interface.
bool is_loopback_host(const QString& host);

// True when something accepts a TCP connection on host:port within `timeoutMs`.
bool server_answers(const QString& host, int port, int timeoutMs = 1000);

// Database names reach SQL text as identifiers and the server's disk as folder names, so
// only plain names pass: letters, digits, "_" and "$", at most 64 characters.
bool is_safe_identifier(const QString& name);

}
