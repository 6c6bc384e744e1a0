// Opening a signed-on connection to a configured host system: the steps
// both the APPC library (allocation) and the socket library (sign-on)
// take. Problems the user must solve (credentials, a refused password) are
// reported to the user; the rest goes to the debug output.
#pragma once

#include <string>

#include "routercore/config.h"
#include "routerwire/signon.h"
#include "routerwire/socket.h"

namespace routercore {

enum class ConnectStatus { Ok, UnknownSystem, NoCredentials, Unreachable, Refused, UnknownTarget, NotVerified, Failed };

struct Connection {
  ConnectStatus status = ConnectStatus::Failed;
  routerwire::Socket socket;
  RouterConfig config;
};

Connection ConnectAndSignOn(const char* system, routerwire::EndpointKind kind, const std::string& target);

}  // namespace routercore
