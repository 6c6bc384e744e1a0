/*
 * Looks up the named system in the router configuration, loads its sign-on credentials, opens a
 * TCP connection and signs on. It returns a Connection whose status names the step that stopped
 * it. Failure text is kept per thread and is read back through LastConnectFailure or
 * CopyLastConnectFailure. ConnectAndSignOn clears that text on entry, so it covers only the latest
 * attempt on that thread. Credential problems, a refused sign-on with bad credentials and an
 * unverified host go to ReportToUser instead, and the failure text stays empty for them.
 */
#include "routercore/connect.h"

#include <algorithm>
#include <cstring>

#include "platform/debug.h"
#include "routercore/credentials.h"
#include "routercore/text.h"

namespace routercore {
namespace {

// It is thread_local, so attempts on different threads each keep their own last failure.
thread_local std::string t_lastFailure;

void Fail(const std::string& reason) {
  t_lastFailure = reason;
  platform::OutputDebugString("[Router] " + reason + "\n");
}

// With systems A and B configured and name "X", this gives "unknown system 'X'; configured
// systems: A B".
std::string UnknownSystemReason(const RouterConfig& config, const std::string& name) {
  std::string reason = name.empty() ? "no system named and no default system configured"
                                    : "unknown system '" + name + "'";
  if (config.systems.empty()) return reason + "; no systems are configured (nvrouter-setup --system NAME)";
  reason += "; configured systems:";
  for (const SystemConfig& system : config.systems) reason += " " + system.name;
  return reason;
}

}  // namespace

const std::string& LastConnectFailure() { return t_lastFailure; }

void NoteUnknownSystem(const RouterConfig& config, const std::string& name) {
  Fail(UnknownSystemReason(config, name));
}

// At most size - 1 bytes are copied and a terminator is always written. A 30-character failure
// copied into a 10-byte buffer gives 9 characters and returns 9. A null buffer or a zero size
// copies nothing and returns 0.
uint32_t CopyLastConnectFailure(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const auto length = static_cast<uint32_t>(std::min<std::size_t>(t_lastFailure.size(), size - 1));
  std::memcpy(buffer, t_lastFailure.data(), length);
  buffer[length] = '\0';
  return length;
}

Connection ConnectAndSignOn(const char* system, routerwire::EndpointKind kind, const std::string& target) {
  // This is cleared first, so a success, or a failure shown only to the user, leaves no message
  // from an earlier call.
  t_lastFailure.clear();
  Connection connection;
  connection.config = LoadRouterConfig();
  // This runs after the configuration load, so the HostCcsid value sent with the sign-on below
  // matches the tables just selected.
  RefreshHostCcsid();
  const std::string name = system != nullptr ? system : "";
  const auto found = connection.config.find(name);
  if (!found) {
    Fail(UnknownSystemReason(connection.config, name));
    connection.status = ConnectStatus::UnknownSystem;
    return connection;
  }
  std::string problem;
  const auto credentials = LoadCredentials(found->name, &problem);
  if (!credentials) {
    ReportToUser(problem);
    connection.status = ConnectStatus::NoCredentials;
    return connection;
  }
  const auto address = routerwire::ParseAddress(found->address);
  // This is preset so that an unparsable address, which never reaches ConnectTcp, still reports a
  // reason.
  std::string error = "malformed address";
  if (address) connection.socket = routerwire::ConnectTcp(*address, connection.config.connectTimeoutMillis, &error);
  if (!connection.socket.valid()) {
    Fail("cannot reach " + found->name + " at " + found->address + ": " + error);
    connection.status = ConnectStatus::Unreachable;
    return connection;
  }
  using Status = routerwire::SignOnResult::Status;
  const auto result =
      routerwire::SignOnAsClient(connection.socket.fd(), kind, target, credentials->user, credentials->password,
                                 connection.config.connectTimeoutMillis, static_cast<uint16_t>(HostCcsid()));
  // Only Accepted returns with the socket open. Every other status ends at the debug line and the
  // socket close below.
  switch (result.status) {
    case Status::Accepted:
      connection.status = ConnectStatus::Ok;
      return connection;
    case Status::Refused:
      if (result.refusal == routerwire::Refusal::UnknownTarget) {
        t_lastFailure = found->name + " at " + found->address + " does not serve this request: " + result.message;
        connection.status = ConnectStatus::UnknownTarget;
      } else if (result.refusal == routerwire::Refusal::BadCredentials) {
        ReportToUser("Sign-on to " + found->name + " as " + credentials->user + " refused by the host: " + result.message);
        connection.status = ConnectStatus::Refused;
      } else {
        t_lastFailure = "sign-on to " + found->name + " at " + found->address + " refused: " + result.message;
        connection.status = ConnectStatus::Failed;
      }
      break;
    case Status::HostNotVerified:
      ReportToUser("The host at " + found->address + " could not prove that it knows user " + credentials->user +
                   "; the connection was closed.");
      connection.status = ConnectStatus::NotVerified;
      break;
    case Status::Failed:
      t_lastFailure = "sign-on to " + found->name + " at " + found->address + " failed: " + result.message;
      connection.status = ConnectStatus::Failed;
      break;
  }
  platform::OutputDebugString("[Router] sign-on to " + found->name + " failed: " + result.message + "\n");
  connection.socket.close();
  return connection;
}

}  // namespace routercore
