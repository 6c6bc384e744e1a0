// Serving one accepted connection of either endpoint: sign-on, then the
// server the client asked for, until either side ends. Malformed bytes end
// that connection with a line in the host's log; nothing a client sends can
// affect another connection.
#pragma once

#include "net/server_registry.h"
#include "net/signon_guard.h"
#include "net/user_directory.h"
#include "routerwire/socket.h"

namespace hostemu::net {

struct ConnectionContext {
  const ServerRegistry& servers;
  const UserDirectory& users;
  SignOnGuard& signOnGuard;
  int signOnTimeoutMillis = 60000;
  // Once a datastream message's length has arrived, the rest of it must
  // follow within this time (the wait for the next message has no limit).
  int messageTimeoutMillis = 120000;
};

void ServeDatabaseConnection(routerwire::Socket socket, const ConnectionContext& context);
void ServeAppcConnection(routerwire::Socket socket, const ConnectionContext& context);

}  // namespace hostemu::net
