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

// Why the calling thread's last ConnectAndSignOn failed, naming the system,
// when that was not already shown to the user (an unknown system with the
// configured ones, an unreachable or malformed address, a refused target);
// empty after a success or a failure the user has seen. The modules export
// it as RouterLastFailure so that callers can pass it on as their message.
const std::string& LastConnectFailure();
// Keeps "unknown system 'NAME'; configured systems: ..." as the thread's
// last failure (a link-type query for a name the router does not know).
void NoteUnknownSystem(const RouterConfig& config, const std::string& name);
// RouterLastFailure's copy: at most size - 1 characters and a zero.
uint32_t CopyLastConnectFailure(char* buffer, uint32_t size);

}  // namespace routercore
