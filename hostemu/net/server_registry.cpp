/*
 * Keeps the host's program table and database handler under one mutex and resolves a program name
 * to the handler that runs it. An exact registered entry comes first; otherwise a database name
 * falls back to the database handler, wrapped for an APPC conversation. DisplayProgramName formats
 * names for log lines.
 */
#include "net/server_registry.h"

#include <algorithm>
#include <cstdio>

#include "net/appc_session.h"

namespace hostemu::net {

void ServerRegistry::registerProgram(const std::string& programName, AppcHandler handler) {
  std::lock_guard lock(mutex_);
  programs_[programName] = std::move(handler);
}

void ServerRegistry::setDatabaseServer(DatabaseHandler handler) {
  std::lock_guard lock(mutex_);
  database_ = std::move(handler);
}

std::optional<AppcHandler> ServerRegistry::programFor(const std::string& programName) const {
  std::lock_guard lock(mutex_);
  if (const auto it = programs_.find(programName); it != programs_.end()) return it->second;
  // Reached only when no program is registered under the name, so a program registered under a
  // database name takes precedence over the database handler.
  if ((programName == kDatabaseProgram || programName == kDatabaseServiceName) && database_) {
    // The handler is captured by value, so the returned handler does not depend on the registry's
    // lock or on a later setDatabaseServer.
    return AppcHandler([database = database_](AppcConversation& conversation) {
      AppcDatabaseSession session(conversation);
      database(session);
    });
  }
  return std::nullopt;
}

bool ServerRegistry::hasProgram(const std::string& programName) const { return programFor(programName).has_value(); }

std::optional<DatabaseHandler> ServerRegistry::databaseServer() const {
  std::lock_guard lock(mutex_);
  if (!database_) return std::nullopt;
  return database_;
}

std::string DisplayProgramName(std::string_view name) {
  const bool printable = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return c >= 0x20 && c < 0x7F;
  });
  if (printable) return std::string(name);
  // An empty name is not printable and yields x'', and bytes 01 FF yield x'01FF', two upper-case
  // hex digits per byte.
  std::string hex;
  for (unsigned char c : name) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", c);
    hex += digits;
  }
  return "x'" + hex + "'";
}

}  // namespace hostemu::net
