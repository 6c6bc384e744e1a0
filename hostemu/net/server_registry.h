// Which server program serves what. The host maps a transaction program
// name (the four-byte EBCDIC names the classic transfer server is allocated
// under, or "QSERVER") to a handler for APPC conversations; socket sessions
// and "QSERVER" conversations go to the database-server handler.
//
// A handler runs on the connection's own thread, for as long as the
// conversation or session lasts, and returns when it ends. Handlers of
// different connections run at the same time.
#pragma once

#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/appc_conversation.h"
#include "net/database_session.h"
#include "protocols/classic_transfer.h"
#include "protocols/datastream.h"

namespace hostemu::net {

// The transfer server's program.
inline const std::string kTransferProgram{std::begin(classicwire::kTransferProgram),
                                          std::end(classicwire::kTransferProgram)};
// The database server: allocated by its 4-byte service name or by its
// program name.
inline const std::string kDatabaseServiceName{std::begin(datastream::kServiceName),
                                              std::end(datastream::kServiceName)};
inline const std::string kDatabaseProgram{datastream::kServerProgram};

using AppcHandler = std::function<void(AppcConversation&)>;
using DatabaseHandler = std::function<void(DatabaseSession&)>;

class ServerRegistry {
 public:
  // Registers (or replaces) the program run for conversations allocated
  // under `programName`.
  void registerProgram(const std::string& programName, AppcHandler handler);
  // The database server, for socket sessions and for conversations
  // allocated to kDatabaseProgram or kDatabaseServiceName.
  void setDatabaseServer(DatabaseHandler handler);

  // What runs a conversation allocated under `programName`: its own
  // program, or the database server behind an APPC session; nullopt when
  // the host has no such program.
  std::optional<AppcHandler> programFor(const std::string& programName) const;
  std::optional<DatabaseHandler> databaseServer() const;
  bool hasProgram(const std::string& programName) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, AppcHandler> programs_;
  DatabaseHandler database_;
};

// A program name as the log shows it: text when printable, else hex.
std::string DisplayProgramName(std::string_view name);

}  // namespace hostemu::net
