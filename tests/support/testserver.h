#pragma once

#include "support/eventloop.h"

#include <QString>
#include <memory>

namespace tv {
class PrivateServer;
}

namespace tv::test {

// The database server the tests of one run share. Under ctest a fixture test starts one
// server for the whole run and writes its address to the file named by TAVRIN_TEST_DB;
// a test program run on its own starts a private server of its own on first use and stops
// it when the program ends. Every test works in a database of its own (see DbTest), so
// tests running side by side never see each other's rows.
// The server listens on its Unix socket only, as the workstation's private server does;
// settings name it by the socket's path.
struct TestServerInfo {
    QString user;
    QString password;
    QString socket;
};

// The shared server, started on first use. Fails the calling test (returns nullptr) when
// no server can be had.
const TestServerInfo* test_server();
// Why test_server() gave nothing.
QString test_server_error();

// Starts a server for the ctest fixture in `folder` and writes its info file `infoFile`;
// stops it again. Used by the tavrin-testdb program.
int fixture_start(const QString& folder, const QString& infoFile);
int fixture_stop(const QString& infoFile);

// A further server of the test's own in `folder` (another machine's server, one the test may
// stop and start again), with a test account described in `info`; nullptr with `error`.
std::unique_ptr<PrivateServer> start_test_server(const QString& folder, TestServerInfo& info, QString* error);

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_port();

// Options passed to every test server: small logs, no durability (test data is thrown away).
QStringList test_server_args();

}
