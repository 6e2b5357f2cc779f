#pragma once

#include <QString>

namespace tv {

// A database server named in the settings: "host" or "host:port" (port 3306 when absent).
struct ServerAddress {
    QString host;
    int port = 3306;
    bool valid = true; // false when the port part is not a number in 1..65535
};

ServerAddress parse_server_address(const QString& setting);

// True for the names of this machine's loopback interface.
bool is_loopback_host(const QString& host);

// True when something accepts a TCP connection on host:port within `timeoutMs`.
bool server_answers(const QString& host, int port, int timeoutMs = 1000);

// Database names reach SQL text as identifiers and the server's disk as folder names, so
// only plain names pass: letters, digits, "_" and "$", at most 64 characters.
bool is_safe_identifier(const QString& name);

}
