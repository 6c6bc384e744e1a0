/*
 * Connects the router's wire to the host's server interfaces. HostConversation passes each
 * AppcConversation call on to a routerwire::Conversation and turns its return codes into
 * AppcResult through ResultOf. AppcDatabaseSession carries one datastream message in each logical
 * record. It removes the 2-byte record LL when reading, adds it when writing, and checks that the
 * record and the message's own length agree. SocketDatabaseSession reads the unframed datastream:
 * first the 4-byte length, then the rest under a time limit. Both readers reject a length outside
 * the accepted range through CheckDatastreamLength.
 */
#include "net/appc_session.h"

#include "net/host_log.h"
#include "net/server_registry.h"
#include "platform/byte_order.h"
#include "router/router_api.h"
#include "routerwire/frame.h"

namespace hostemu::net {
namespace {

// Both deallocation codes map to Ended; receive() keeps the abend case apart in endedAbnormally.
// Any code not listed here becomes StateCheck.
AppcResult ResultOf(uint32_t code) {
  switch (code) {
    case EHNAPPC_OK: return AppcResult::Ok;
    case EHNAPPC_PROGRAM_ERROR: return AppcResult::PartnerError;
    case EHNAPPC_DEALLOCATED_NORMAL:
    case EHNAPPC_DEALLOCATED_ABEND: return AppcResult::Ended;
    default: return AppcResult::StateCheck;
  }
}

}  // namespace

HostConversation::HostConversation(routerwire::Socket socket, std::string user, std::string program,
                                   int clientCcsid)
    : conversation_(std::move(socket), false,
                    [this](std::string_view why) {
                      // The close callback logs why the wire conversation ended, naming the user
                      // and program from this object's members.
                      HostLog("conversation of " + user_ + " with " + DisplayProgramName(program_) +
                              " closed: " + std::string(why));
                    }),
      user_(std::move(user)),
      program_(std::move(program)),
      clientCcsid_(clientCcsid) {}

AppcReceipt HostConversation::receive() {
  AppcReceipt receipt;
  // Each call allocates a buffer big enough for the largest record. When data arrives, the buffer
  // is trimmed to the received count and moved into the receipt.
  std::vector<uint8_t> buffer(routerwire::kMaxRecordLength);
  const auto got = conversation_.receive(buffer.data(), buffer.size(), -1, true);
  receipt.result = ResultOf(got.result);
  // Only the abend code sets this, so a normal deallocation gives Ended with endedAbnormally
  // false.
  receipt.endedAbnormally = got.result == EHNAPPC_DEALLOCATED_ABEND;
  if (receipt.result != AppcResult::Ok) return receipt;
  // Any Ok result that is not a turn-around is treated as one complete logical record.
  if (got.whatReceived == EHNAPPC_WR_SEND) {
    receipt.what = WhatReceived::Send;
  } else {
    receipt.what = WhatReceived::DataComplete;
    buffer.resize(got.count);
    receipt.data = std::move(buffer);
  }
  return receipt;
}

AppcResult HostConversation::sendData(std::span<const uint8_t> bytes) {
  return ResultOf(conversation_.sendData(bytes.data(), bytes.size()));
}

AppcResult HostConversation::flush() { return ResultOf(conversation_.flush()); }
AppcResult HostConversation::prepareToReceive() { return ResultOf(conversation_.prepareToReceive()); }
bool HostConversation::requestToSendReceived() { return conversation_.takeRequestToSend(); }
AppcResult HostConversation::sendError() { return ResultOf(conversation_.sendError()); }
void HostConversation::deallocate(bool abend) { conversation_.deallocate(abend); }
bool HostConversation::partnerEnded() const { return conversation_.partnerEnded(); }

// Accepts a length from the 20-byte header size up to the limit. For example, a length of 12 or 0
// fails, is logged, and the caller ends the session.
bool CheckDatastreamLength(uint32_t length, std::size_t limit, const std::string& user) {
  if (length >= kDatastreamHeaderLength && length <= limit) return true;
  HostLog("malformed datastream message from " + user + ": length " + std::to_string(length) +
          "; connection closed");
  return false;
}

// Turn-arounds, partner errors and state checks are skipped while waiting for the next record.
// Only Ended or a bad record returns nullopt.
std::optional<std::vector<uint8_t>> AppcDatabaseSession::readMessage() {
  for (;;) {
    AppcReceipt receipt = conversation_.receive();
    if (receipt.result == AppcResult::Ended) return std::nullopt;
    if (receipt.result != AppcResult::Ok || receipt.what != WhatReceived::DataComplete) continue;
    const auto& record = receipt.data;
    // The message's own 4-byte length sits just after the 2-byte record LL. A 102-byte record must
    // therefore carry the length 100. A record shorter than 6 bytes reads as length 0, which
    // CheckDatastreamLength then rejects.
    const uint32_t length = record.size() >= 6 ? byteorder::read32be(record.data() + 2) : 0;
    if (length != record.size() - 2) {
      HostLog("datastream message from " + user() + " does not fill its record; conversation ended");
      return std::nullopt;
    }
    if (!CheckDatastreamLength(length, kMaxAppcDatastreamMessage, user())) return std::nullopt;
    // The record LL is dropped; the datastream length stays at the front of the returned message.
    return std::vector<uint8_t>(record.begin() + 2, record.end());
  }
}

bool AppcDatabaseSession::writeMessage(std::span<const uint8_t> message) {
  // The limit keeps the record, including its 2-byte LL, within 0x7FFF bytes. For example, a
  // 32765-byte message becomes a 32767-byte record.
  if (message.size() > kMaxAppcDatastreamMessage) {
    HostLog("reply of " + std::to_string(message.size()) + " bytes does not fit one logical record");
    return false;
  }
  std::vector<uint8_t> record(message.size() + 2);
  // The LL counts itself, so a 100-byte message is sent with LL 102.
  byteorder::write16be(record.data(), static_cast<uint16_t>(record.size()));
  std::copy(message.begin(), message.end(), record.begin() + 2);
  return conversation_.sendData(record) == AppcResult::Ok;
}

std::optional<std::vector<uint8_t>> SocketDatabaseSession::readMessage() {
  // The wait for the first four bytes has no time limit, so a client may idle between messages.
  std::vector<uint8_t> message(4);
  if (!routerwire::ReadExact(fd_, message.data(), 4, -1)) return std::nullopt;
  const uint32_t length = byteorder::read32be(message.data());
  if (!CheckDatastreamLength(length, kMaxDatastreamMessage, user_)) return std::nullopt;
  // The length has been checked to be at least 20, so length - 4 cannot underflow. Resizing keeps
  // the four length bytes at the front of the returned message.
  message.resize(length);
  bool timedOut = false;
  if (!routerwire::ReadExact(fd_, message.data() + 4, length - 4, messageTimeoutMillis_, &timedOut)) {
    HostLog(timedOut ? "session of " + user_ + " ended: the rest of a message of " + std::to_string(length) +
                           " bytes did not arrive within " + std::to_string(messageTimeoutMillis_) + " ms"
                     : "session of " + user_ + " ended inside a message");
    return std::nullopt;
  }
  return message;
}

bool SocketDatabaseSession::writeMessage(std::span<const uint8_t> message) {
  // The message already carries its own length, so it is sent exactly as given with no extra
  // framing.
  return routerwire::SendAll(fd_, message.data(), message.size());
}

}  // namespace hostemu::net
