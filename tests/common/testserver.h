// A throwaway PostgreSQL server for the tests that run on a server register.
#pragma once

#include <QString>

namespace testserver {

// Whether this run of the tests works on a server register (GDZC_TEST_ENGINE=server).
bool wanted();

// The connection string of a new, empty database on the run's server, which starts at the
// first call (initdb into a temporary folder as an unprivileged user, listening on a socket
// there and on 127.0.0.1 at a free port) and stops when the process ends, also when it is
// killed. Throws std::runtime_error when the server cannot start: the test then fails.
QString newDatabase();
// Removes a database made by newDatabase.
void dropDatabase(const QString &connectionString);
// The server's address for a TCP connection ("host=127.0.0.1 port=N user=..."), and the
// connection string of its maintenance database.
QString tcpAddress();
QString adminConnection();

} // namespace testserver
