// Arbitrary bytes from a client into the host's framing: the sign-on
// exchange, an APPC conversation after allocation, and a database-server
// session after sign-on. Nothing may crash, hang or leak; the connection
// just ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "net/appc_session.h"
#include "net/connection.h"
#include "net/host_log.h"

namespace {

class OneUser : public hostemu::net::UserDirectory {
 public:
  std::optional<hostemu::net::UserSecrets> findUser(const std::string& name) const override {
    static const auto secrets = routerwire::DeriveScramSecrets("DEMO", {1, 2, 3, 4}, 1);
    if (name == "DEMO") return secrets;
    return std::nullopt;
  }
  bool isDisabled(const std::string&) const override { return false; }
  bool noteFailure(const std::string&, int) const override { return false; }
  void noteSuccess(const std::string&) const override {}
};

void Echo(hostemu::net::DatabaseSession& session) {
  while (auto message = session.readMessage()) {
    if (!session.writeMessage(*message)) return;
  }
}

void EchoProgram(hostemu::net::AppcConversation& c) {
  for (int i = 0; i < 10000; ++i) {
    const auto r = c.receive();
    if (r.result == hostemu::net::AppcResult::Ended) return;
    if (r.what == hostemu::net::WhatReceived::DataComplete) c.sendData(r.data);
    if (c.requestToSendReceived()) c.prepareToReceive();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static const bool quiet = [] {
    hostemu::net::SetHostLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  routerwire::Socket client(fds[0]);
  routerwire::Socket host(fds[1]);
  // Replies go nowhere; a short send timeout keeps a full buffer from
  // holding the host.
  routerwire::SetSendTimeout(host.fd(), 50);
  routerwire::SendAll(client.fd(), data + 1, size - 1);
  ::shutdown(client.fd(), SHUT_WR);

  hostemu::net::ServerRegistry servers;
  servers.setDatabaseServer(Echo);
  servers.registerProgram("ECHO", EchoProgram);
  OneUser users;
  // Refusals are answered at once: the fuzzer is not to be slowed.
  hostemu::net::SignOnGuard guard(users, {.disableAfter = 0, .firstDelay = {}, .longestDelay = {}},
                                  hostemu::net::SignOnGuard::Clock::now,
                                  [](hostemu::net::SignOnGuard::Clock::time_point) {});
  const hostemu::net::ConnectionContext context{servers, users, guard, 1000, 1000};
  switch (data[0] % 4) {
    case 0:
      hostemu::net::ServeDatabaseConnection(std::move(host), context);
      break;
    case 1:
      hostemu::net::ServeAppcConnection(std::move(host), context);
      break;
    case 2: {
      hostemu::net::HostConversation conversation(std::move(host), "DEMO", "ECHO");
      EchoProgram(conversation);
      break;
    }
    default: {
      hostemu::net::SocketDatabaseSession session(host.fd(), "DEMO", 5, context.messageTimeoutMillis);
      Echo(session);
      break;
    }
  }
  return 0;
}
