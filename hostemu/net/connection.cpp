/*
 * Serves one accepted connection by signing it on through routerwire::SignOnAsHost. Sign-on uses
 * the user directory for secrets, a check of the requested target, and a per-address verdict from
 * the sign-on guard. On the database endpoint, the target is a single server-type byte, and the
 * registered database server runs over a SocketDatabaseSession. On the APPC endpoint, the target
 * is a transaction program name, and that program runs over a HostConversation, which is then
 * deallocated.
 */
#include "net/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "net/appc_session.h"
#include "net/host_log.h"
#include "routerwire/signon.h"

namespace hostemu::net {
namespace {

routerwire::SecretsLookup LookupIn(const UserDirectory& users) {
  // The lookup holds a reference to context.users, so it must not outlive the context.
  return [&users](const std::string& user) { return users.findUser(user); };
}

// The peer's address without its port: guessers are slowed per address.
std::string PeerAddress(int fd) {
  // If getpeername fails or the family is neither IPv4 nor IPv6, the text stays "unknown", and all
  // such peers share one entry in the guard.
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  char text[INET6_ADDRSTRLEN] = "unknown";
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    if (address.ss_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    }
  }
  return text;
}

routerwire::SignOnVerdict VerdictOf(const ConnectionContext& context, int fd) {
  // The peer address is looked up once when the verdict is built, not on each sign-on attempt.
  return [&context, peer = PeerAddress(fd)](const std::string& user, std::string_view failure) {
    return context.signOnGuard.admit(user, peer, failure);
  };
}

bool IsServerType(const std::string& target) {
  // The target is one byte whose value is the server type; for example, a single byte 5 asks for
  // SQL. Any other length or value is refused at sign-on.
  return target.size() == 1 && (target[0] == 5 || target[0] == 6 || target[0] == 7);
}

// The log names server types as a host operator knows them.
std::string_view ServerTypeName(uint8_t serverType) {
  switch (serverType) {
    case 5: return "SQL";
    case 6: return "object information";
    // The default covers 7, the only other value IsServerType admits.
    default: return "native database";
  }
}

}  // namespace

void ServeDatabaseConnection(routerwire::Socket socket, const ConnectionContext& context) {
  // The database server is looked up before sign-on. If none is registered, the target check
  // refuses every target, so database holds a value whenever sign-on succeeds.
  const auto database = context.servers.databaseServer();
  const auto accepted = routerwire::SignOnAsHost(
      socket.fd(), routerwire::EndpointKind::DatabaseServer, LookupIn(context.users),
      [&](const std::string& target) { return database.has_value() && IsServerType(target); }, HostLog,
      context.signOnTimeoutMillis, VerdictOf(context, socket.fd()));
  if (!accepted) return;
  // Indexing [0] is valid because the target check required a size of exactly 1.
  const auto serverType = static_cast<uint8_t>(accepted->target[0]);
  HostLog("user " + accepted->user + " signed on to the " + std::string(ServerTypeName(serverType)) +
          " server");
  SocketDatabaseSession session(socket.fd(), accepted->user, serverType, context.messageTimeoutMillis);
  (*database)(session);
}

void ServeAppcConnection(routerwire::Socket socket, const ConnectionContext& context) {
  const auto accepted = routerwire::SignOnAsHost(
      socket.fd(), routerwire::EndpointKind::Appc, LookupIn(context.users),
      [&](const std::string& target) { return context.servers.hasProgram(target); }, HostLog,
      context.signOnTimeoutMillis, VerdictOf(context, socket.fd()));
  if (!accepted) return;
  // The program is looked up again after sign-on; if it is absent now, the connection closes
  // without a log line.
  const auto program = context.servers.programFor(accepted->target);
  if (!program) return;
  HostLog("user " + accepted->user + " allocated a conversation to " + DisplayProgramName(accepted->target));
  // The socket moves into the conversation, and the CCSID agreed at sign-on becomes the
  // conversation's client CCSID.
  HostConversation conversation(std::move(socket), accepted->user, accepted->target, accepted->hostCcsid);
  (*program)(conversation);
  // A program that returns without deallocating ends the conversation
  // normally, after what it sent.
  conversation.deallocate(false);
}

}  // namespace hostemu::net
