// RLSOCK: the router's socket library. A session is a TCP connection to the
// host's database server, signed on for one server type; after sign-on it
// carries the datastream unframed.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/module.h"
#include "platform/version_info.h"
#include "router/router_api.h"
#include "routercore/config.h"
#include "routercore/connect.h"
#include "routercore/handles.h"
#include "routercore/text.h"

NV_FILE_VERSION_INFO("Velmora Software", "3.0.0.30");

namespace {

// One signed-on database-server connection. The 60000 default is replaced at sign-on by the
// configured receive timeout.
struct Session {
  routerwire::Socket socket;
  int receiveTimeoutMillis = 60000;
};

// Per-process table owning every session; the ids returned by SignonToServer are keys into it.
routercore::ProcessHandleTable<Session> sessionTable(routercore::kSessionIds);

routercore::HandleTable<Session>& Sessions() { return sessionTable.get(); }

// Stores the code in the optional error out-parameter and returns it. It is used for success too,
// so *error is set to OK on the good path as well.
uint32_t Fail(uint32_t* error, uint32_t code) {
  if (error != nullptr) *error = code;
  return code;
}

// Only called after a failed sign-on. UnknownTarget means the host did not accept the caller's
// server type, hence BAD_ARGUMENT; any status not listed falls to PROTOCOL_ERROR.
uint32_t SignOnFailure(routercore::ConnectStatus status) {
  switch (status) {
    case routercore::ConnectStatus::UnknownSystem: return RLSOCK_UNKNOWN_SYSTEM;
    case routercore::ConnectStatus::NoCredentials: return RLSOCK_NO_CREDENTIALS;
    case routercore::ConnectStatus::Refused: return RLSOCK_SIGNON_REFUSED;
    case routercore::ConnectStatus::NotVerified: return RLSOCK_HOST_NOT_VERIFIED;
    case routercore::ConnectStatus::UnknownTarget: return RLSOCK_BAD_ARGUMENT;
    case routercore::ConnectStatus::Unreachable: return RLSOCK_CONNECT_FAILED;
    default: return RLSOCK_PROTOCOL_ERROR;
  }
}

// Whether a receive would not wait: data is there, or the session ended.
bool ReceiveWouldNotWait(int fd) {
  // A zero timeout makes poll return at once. A hung-up or failed socket is also reported as
  // ready, which is how an ended session counts here.
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

// Returns 1 for every reason; on process detach the session table is released.
NV_EXPORT int DllMain(void*, uint32_t reason, void*) {
  if (reason == platform::DLL_PROCESS_DETACH) sessionTable.release();
  return 1;
}

// Copies the text of the most recent connection failure into the caller's buffer.
NV_EXPORT uint32_t RouterLastFailure(char* buffer, uint32_t size) {
  return routercore::CopyLastConnectFailure(buffer, size);
}

// Startup does nothing else: sessions need no setup beyond the host CCSID.
NV_EXPORT uint32_t Startup() {
  routercore::RefreshHostCcsid();
  return RLSOCK_OK;
}

// Drops every session from the table without sending anything to the host.
NV_EXPORT uint32_t Cleanup() {
  Sessions().removeAll();
  return RLSOCK_OK;
}

// The capacity is in bytes and becomes a count of fixed-width entries. A capacity smaller than
// kSystemNameWidth lets no entry be written.
NV_EXPORT uint32_t GetConfigSystemListEx(uint32_t* count, char* names, uint32_t capacity) {
  if (count == nullptr || names == nullptr) return RLSOCK_BAD_ARGUMENT;
  *count = routercore::FillSystemList(routercore::LoadRouterConfig(), names,
                                      capacity / routercore::kSystemNameWidth);
  return RLSOCK_OK;
}

// Makes no connection: it only looks the system up in the configuration and returns its link type.
// A null name is treated as the empty name, and an unknown one is recorded before failing.
NV_EXPORT uint32_t ConnectSystemEx(const char* system, uint32_t* linkType, uint32_t* error) {
  if (linkType == nullptr) return Fail(error, RLSOCK_BAD_ARGUMENT);
  const routercore::RouterConfig config = routercore::LoadRouterConfig();
  const auto found = config.find(system != nullptr ? system : "");
  if (!found) {
    routercore::NoteUnknownSystem(config, system != nullptr ? system : "");
    return Fail(error, RLSOCK_UNKNOWN_SYSTEM);
  }
  *linkType = found->linkType;
  return Fail(error, RLSOCK_OK);
}

// The server type is a single byte, sent as a one-character target; the second argument is
// ignored. The out session is zeroed first, so a failure leaves 0.
NV_EXPORT uint32_t SignonToServer(const char* system, uint32_t, uint8_t* serverType, uint32_t* session,
                                  uint32_t* error) {
  if (serverType == nullptr || session == nullptr) return Fail(error, RLSOCK_BAD_ARGUMENT);
  *session = 0;
  auto connection = routercore::ConnectAndSignOn(system, routerwire::EndpointKind::DatabaseServer,
                                                 std::string(1, static_cast<char>(*serverType)));
  if (connection.status != routercore::ConnectStatus::Ok) return Fail(error, SignOnFailure(connection.status));
  auto created = std::make_shared<Session>();
  created->socket = std::move(connection.socket);
  created->receiveTimeoutMillis = connection.config.receiveTimeoutMillis;
  // Sends get the same time limit as receives, so a host that stops reading cannot block Send
  // forever.
  routerwire::SetSendTimeout(created->socket.fd(), created->receiveTimeoutMillis);
  *session = Sessions().add(std::move(created));
  return Fail(error, RLSOCK_OK);
}

// The session is checked before the arguments. Null data is allowed with zero length, which sends
// nothing.
NV_EXPORT uint32_t Send(uint32_t session, const uint8_t* data, uint32_t length) {
  const auto found = Sessions().find(session);
  if (!found) return RLSOCK_BAD_SESSION;
  if (data == nullptr && length > 0) return RLSOCK_BAD_ARGUMENT;
  return routerwire::SendAll(found->socket.fd(), data, length) ? RLSOCK_OK : RLSOCK_CONNECTION_LOST;
}

// Returns only when exactly length bytes have arrived; there are no short reads. Each wait gets
// the full timeout, so a slow trickle can take longer than one timeout in all. A zero length
// returns OK with count 0 at once.
NV_EXPORT uint32_t Receive(uint32_t session, uint8_t* buffer, uint32_t length, uint32_t* count) {
  const auto found = Sessions().find(session);
  if (!found) return RLSOCK_BAD_SESSION;
  if (count == nullptr || (buffer == nullptr && length > 0)) return RLSOCK_BAD_ARGUMENT;
  *count = 0;
  while (*count < length) {
    const int ready = routerwire::WaitReadable(found->socket.fd(), found->receiveTimeoutMillis);
    // On timeout or loss, *count still holds the bytes already placed in the buffer.
    if (ready == 0) return RLSOCK_TIMEOUT;
    if (ready < 0) return RLSOCK_CONNECTION_LOST;
    const ssize_t got = ::recv(found->socket.fd(), buffer + *count, length - *count, 0);
    // A receive interrupted by a signal is retried; zero bytes means the host closed the
    // connection.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return RLSOCK_CONNECTION_LOST;
    *count += static_cast<uint32_t>(got);
  }
  return RLSOCK_OK;
}

NV_EXPORT uint32_t GetStatus(uint32_t session, RLSOCK_STATUS* status) {
  const auto found = Sessions().find(session);
  if (!found) return RLSOCK_BAD_SESSION;
  if (status == nullptr) return RLSOCK_BAD_ARGUMENT;
  // Asked in this order so that bytes arriving in between are counted: a
  // ready session with nothing pending has ended. An ended session counts
  // as ready, so that a waiting caller goes on to receive and learns of the
  // end instead of polling forever.
  const bool ready = ReceiveWouldNotWait(found->socket.fd());
  const std::size_t pending = routerwire::PendingBytes(found->socket.fd());
  *status = RLSOCK_STATUS{};
  // RcvLength is 16 bits wide, so a larger backlog is reported as 0xFFFF.
  status->RcvLength = static_cast<uint16_t>(std::min<std::size_t>(pending, 0xFFFF));
  status->ByRcvReady = (ready || pending > 0) ? 1 : 0;
  return RLSOCK_OK;
}

// The wait is capped at 1000 ms, so callers wanting longer must call again. Any poll result but 0,
// an error included, returns OK, so the following Receive is what reports the failure.
NV_EXPORT uint32_t WaitForReceive(uint32_t session, uint32_t milliseconds) {
  const auto found = Sessions().find(session);
  if (!found) return RLSOCK_BAD_SESSION;
  pollfd entry{found->socket.fd(), POLLIN, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(std::min<uint32_t>(milliseconds, 1000)));
  return ready != 0 ? RLSOCK_OK : RLSOCK_TIMEOUT;
}

// Removing the session from the table is the whole disconnect; no sign-off is sent.
NV_EXPORT uint32_t Disconnect(uint32_t session) {
  return Sessions().remove(session) ? RLSOCK_OK : RLSOCK_BAD_SESSION;
}

// Table 1 converts OEM to EBCDIC and table 2 EBCDIC to OEM. Any other value is refused with the
// EHNDT code, and no detail is asked for.
NV_EXPORT uint32_t Xlate(uint32_t table, const uint8_t* source, uint8_t* target, uint32_t length) {
  if (table != 1 && table != 2) return EHNDT_BAD_ARGUMENT;
  return routercore::ConvertText(table == 1 ? ebcdic::Direction::OemToEbcdic : ebcdic::Direction::EbcdicToOem,
                                 target, source, length, nullptr);
}

// Copies the whole host table, so target must hold table.size() bytes. Null target, unknown table
// number or no host table all give BAD_TABLE.
NV_EXPORT uint32_t GetXlateTable(uint32_t table, uint8_t* target) {
  if ((table != 1 && table != 2) || target == nullptr) return RLSOCK_BAD_TABLE;
  const platform::ByteTranslation* source =
      routercore::HostTranslation(table == 1 ? ebcdic::Direction::OemToEbcdic : ebcdic::Direction::EbcdicToOem);
  if (!source) return RLSOCK_BAD_TABLE;
  std::memcpy(target, source->table.data(), source->table.size());
  return RLSOCK_OK;
}
