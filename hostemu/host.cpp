/*
 * Runs the host: start creates the data directory, fills or reports the sample data, registers the
 * database server and transfer program, then builds Endpoints and starts both listeners. Endpoints
 * holds StorageUsers, the sign-on guard and the connection context that both accept handlers use,
 * and the context refers to servers_ and to those users. stop stops both listeners before dropping
 * Endpoints, and the destructor calls it. Ports read 0 when the host is not started.
 */
#include "host.h"

#include <stdexcept>

#include "dbserver/database_server.h"
#include "net/connection.h"
#include "net/endpoint.h"
#include "net/host_log.h"
#include "sample/sample.h"
#include "storage/database.h"
#include "storage/signon_standing.h"
#include "storage/users.h"
#include "transfer/transfer_server.h"

namespace hostemu {
namespace {

// Sign-on looks users up in the host's storage, with a connection of its
// own per lookup (storage connections are per thread).
class StorageUsers : public net::UserDirectory {
 public:
  explicit StorageUsers(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

  // A user record with non-positive iterations counts as no user, so sign-on treats it as unknown.
  std::optional<net::UserSecrets> findUser(const std::string& userName) const override {
    const auto database = storage::Database::open(dataDir_);
    const auto record = storage::lookupUser(*database, userName);
    if (!record || record->iterations <= 0) return std::nullopt;
    return net::UserSecrets{record->salt, static_cast<uint32_t>(record->iterations), record->storedKey,
                            record->serverKey};
  }
  bool isDisabled(const std::string& userName) const override {
    return storage::SignOnStandings::open(dataDir_)->of(userName).disabled;
  }
  // Unknown users are not counted: there is nobody to disable.
  bool noteFailure(const std::string& userName, int disableAfter) const override {
    if (!findUser(userName)) return false;
    const auto standings = storage::SignOnStandings::open(dataDir_);
    // True only for the failure that turns a not-yet-disabled user disabled; failures on an
    // already disabled user return false.
    return !standings->of(userName).disabled && standings->noteFailure(userName, disableAfter).disabled;
  }
  void noteSuccess(const std::string& userName) const override {
    storage::SignOnStandings::open(dataDir_)->noteSuccess(userName);
  }

 private:
  std::filesystem::path dataDir_;
};

}  // namespace

struct Host::Endpoints {
  // Members initialise in declaration order, which this needs: the guard and context refer to
  // users, and the endpoint handlers capture this to use context.
  explicit Endpoints(const Host& host)
      : users(host.options_.dataDir),
        signOnGuard(users, host.options_.signOnGuard),
        context{host.servers_, users, signOnGuard, host.options_.signOnTimeoutMillis,
                host.options_.messageTimeoutMillis},
        database("database-server", host.options_.maxConnections,
                 [this](routerwire::Socket s) { net::ServeDatabaseConnection(std::move(s), context); }),
        appc("appc", host.options_.maxConnections,
             [this](routerwire::Socket s) { net::ServeAppcConnection(std::move(s), context); }) {}

  StorageUsers users;
  net::SignOnGuard signOnGuard;
  net::ConnectionContext context;
  net::Endpoint database;
  net::Endpoint appc;
};

Host::Host(HostOptions options) : options_(std::move(options)) {}

Host::~Host() { stop(); }

void Host::registerServers() {
  // The servers behind the endpoints register here, one line each:
  //   servers_.registerProgram(net::kTransferProgram, <transfer server>);
  //   servers_.setDatabaseServer(<database server>);
  servers_.setDatabaseServer(dbserver::MakeDatabaseServer(options_.dataDir));
  servers_.registerProgram(net::kTransferProgram, transfer::TransferServerHandler(options_.dataDir, options_.transferServer));
}

void Host::start() {
  // A second start without stop throws.
  if (endpoints_) throw std::runtime_error("host already started");
  std::error_code error;
  std::filesystem::create_directories(options_.dataDir, error);
  if (error) throw std::runtime_error("data directory " + options_.dataDir.string() + ": " + error.message());
  {
    // The block closes this storage connection before serving starts.
    const auto database = storage::Database::open(options_.dataDir);
    const std::string folder = options_.dataDir.string();
    if (options_.sample && database->isEmpty()) {
      net::HostLog("filling " + folder + " with the sample database");
      sample::fillSample(*database);
    } else if (options_.sample) {
      net::HostLog("--sample ignored: " + folder + " already holds a host database, which is kept as it is");
    } else if (database->isEmpty()) {
      net::HostLog(folder + " holds no data and no users, so nobody can sign on: start with --sample, or add "
                   "a user with 'hostemu --data " + folder + " users add NAME' and data with 'hostemu load'");
    }
  }
  // Servers are registered before Endpoints exist, since the context shares servers_ with the
  // handlers.
  registerServers();
  endpoints_ = std::make_unique<Endpoints>(*this);
  endpoints_->database.start(options_.databasePort);
  endpoints_->appc.start(options_.appcPort);
}

void Host::stop() {
  if (!endpoints_) return;
  // Both listeners stop before Endpoints is destroyed, because their handlers use its context.
  endpoints_->database.stop();
  endpoints_->appc.stop();
  endpoints_.reset();
}

uint16_t Host::databasePort() const { return endpoints_ ? endpoints_->database.port() : 0; }
uint16_t Host::appcPort() const { return endpoints_ ? endpoints_->appc.port() : 0; }

}  // namespace hostemu
