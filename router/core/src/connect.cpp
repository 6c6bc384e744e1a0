#include "routercore/connect.h"

#include "platform/debug.h"
#include "routercore/credentials.h"
#include "routercore/text.h"

namespace routercore {

Connection ConnectAndSignOn(const char* system, routerwire::EndpointKind kind, const std::string& target) {
  Connection connection;
  connection.config = LoadRouterConfig();
  RefreshHostCcsid();
  const std::string name = system != nullptr ? system : "";
  const auto found = connection.config.find(name);
  if (!found) {
    platform::OutputDebugString("[Router] unknown system '" + name + "'\n");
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
  std::string error = "malformed address";
  if (address) connection.socket = routerwire::ConnectTcp(*address, connection.config.connectTimeoutMillis, &error);
  if (!connection.socket.valid()) {
    platform::OutputDebugString("[Router] cannot reach " + found->name + " at " + found->address + ": " + error + "\n");
    connection.status = ConnectStatus::Unreachable;
    return connection;
  }
  using Status = routerwire::SignOnResult::Status;
  const auto result = routerwire::SignOnAsClient(connection.socket.fd(), kind, target, credentials->user,
                                                 credentials->password, connection.config.connectTimeoutMillis);
  switch (result.status) {
    case Status::Accepted:
      connection.status = ConnectStatus::Ok;
      return connection;
    case Status::Refused:
      if (result.refusal == routerwire::Refusal::UnknownTarget) {
        connection.status = ConnectStatus::UnknownTarget;
      } else if (result.refusal == routerwire::Refusal::BadCredentials) {
        ReportToUser("Sign-on to " + found->name + " as " + credentials->user + " refused by the host: " + result.message);
        connection.status = ConnectStatus::Refused;
      } else {
        connection.status = ConnectStatus::Failed;
      }
      break;
    case Status::HostNotVerified:
      ReportToUser("The host at " + found->address + " could not prove that it knows user " + credentials->user +
                   "; the connection was closed.");
      connection.status = ConnectStatus::NotVerified;
      break;
    case Status::Failed:
      connection.status = ConnectStatus::Failed;
      break;
  }
  platform::OutputDebugString("[Router] sign-on to " + found->name + " failed: " + result.message + "\n");
  connection.socket.close();
  return connection;
}

}  // namespace routercore
