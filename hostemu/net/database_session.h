// How the database server sees one client session, whatever carries it: a
// socket session signed on for one server type, or an APPC conversation
// allocated to the database server ("QSERVER"), where every request and
// reply is one logical record. The server reads whole datastream messages
// (the 4-byte big-endian length LL first, counting itself) and writes whole
// messages; the carrier adds and removes its own framing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hostemu::net {

// Datastream messages are at least a header long and at most this long;
// anything else ends the session with a message in the host's log.
inline constexpr uint32_t kDatastreamHeaderLength = 20;
inline constexpr uint32_t kMaxDatastreamMessage = 1u << 20;

class DatabaseSession {
 public:
  virtual ~DatabaseSession() = default;

  // The signed-on user (upper case).
  virtual const std::string& user() const = 0;
  // The server type the client signed on for (5 SQL, 6 object information,
  // 7 native database) on a socket session; 0 on an APPC conversation,
  // which carries every request family.
  virtual uint8_t serverType() const = 0;

  // The next whole request message, LL included. nullopt when the client
  // ended the session, the connection broke, or the bytes were malformed
  // (then the host's log says why).
  virtual std::optional<std::vector<uint8_t>> readMessage() = 0;
  // Sends one whole reply message (LL included). False when the client is
  // gone; the handler should then return.
  virtual bool writeMessage(std::span<const uint8_t> message) = 0;
};

}  // namespace hostemu::net
