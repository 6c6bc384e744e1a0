// The host stand-in as one object: its storage in a data directory, the
// database-server endpoint (socket sessions) and the APPC endpoint
// (conversations naming a transaction program), and the servers behind
// them. The hostemu program runs one; tests start one in their own process
// on free ports (port 0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "net/server_registry.h"
#include "net/signon_guard.h"
#include "transfer/transfer_server.h"

namespace hostemu {

struct HostOptions {
  std::filesystem::path dataDir;
  bool sample = false;        // fill an empty data directory with the sample database
  uint16_t databasePort = 0;  // 0: any free port
  uint16_t appcPort = 0;
  int maxConnections = 256;             // per endpoint; more are refused at once
  int signOnTimeoutMillis = 60000;      // the whole sign-on exchange
  int messageTimeoutMillis = 120000;    // the rest of a datastream message after its length
  net::SignOnGuardSettings signOnGuard{};  // delays after failed sign-ons, disabling users
  transfer::TransferServerSettings transferServer{};  // level and message size of the transfer server
};

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();  // stops
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Opens the storage, registers the servers and starts listening on
  // 127.0.0.1. Throws std::runtime_error with a message that says what
  // failed (data directory, port in use, ...).
  void start();
  // Closes the endpoints and every open connection, and waits for their
  // threads. Idempotent.
  void stop();

  uint16_t databasePort() const;
  uint16_t appcPort() const;
  const std::filesystem::path& dataDir() const { return options_.dataDir; }

  // The servers behind the endpoints; tests may register their own.
  net::ServerRegistry& servers() { return servers_; }

 private:
  void registerServers();

  HostOptions options_;
  net::ServerRegistry servers_;
  struct Endpoints;
  std::unique_ptr<Endpoints> endpoints_;
};

}  // namespace hostemu
