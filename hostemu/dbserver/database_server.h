// The host's database server: answers the datastream of the three request
// families (SQL, native database, object information) on socket sessions
// and on APPC conversations allocated to "QSERVER". Each session has its
// own storage connection, member overrides, date and time formats,
// prepared statements and open stream fetch.
#pragma once

#include <filesystem>

#include "net/database_session.h"
#include "net/server_registry.h"
#include "storage/database.h"

namespace hostemu::dbserver {

// The handler the Host registers: opens the data directory's database for
// each session and serves it until the client ends it.
net::DatabaseHandler MakeDatabaseServer(std::filesystem::path dataDir);

// Serves one session over a given database (tests use an in-memory one).
void Serve(net::DatabaseSession& session, storage::Database& db);

}  // namespace hostemu::dbserver
