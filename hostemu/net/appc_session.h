// The host's side of conversations and sessions over the router's wire.
#pragma once

#include <memory>
#include <string>

#include "net/appc_conversation.h"
#include "net/database_session.h"
#include "routerwire/conversation.h"

namespace hostemu::net {

// The largest datastream message one logical record can carry.
inline constexpr std::size_t kMaxAppcDatastreamMessage = 0x7FFF - 2;

// A conversation as server programs see it (blocking calls).
class HostConversation : public AppcConversation {
 public:
  HostConversation(routerwire::Socket socket, std::string user, std::string program, int clientCcsid = 37);
  const std::string& user() const override { return user_; }
  const std::string& programName() const override { return program_; }
  int clientCcsid() const override { return clientCcsid_; }
  AppcReceipt receive() override;
  AppcResult sendData(std::span<const uint8_t> bytes) override;
  AppcResult flush() override;
  AppcResult prepareToReceive() override;
  bool requestToSendReceived() override;
  AppcResult sendError() override;
  void deallocate(bool abend) override;
  bool partnerEnded() const override;

 private:
  routerwire::Conversation conversation_;
  std::string user_;
  std::string program_;
  int clientCcsid_;
};

// The database server's view of a conversation allocated to it: every
// request and reply is one logical record holding one datastream message.
class AppcDatabaseSession : public DatabaseSession {
 public:
  explicit AppcDatabaseSession(AppcConversation& conversation) : conversation_(conversation) {}
  const std::string& user() const override { return conversation_.user(); }
  uint8_t serverType() const override { return 0; }
  std::optional<std::vector<uint8_t>> readMessage() override;
  // False also for a message above kMaxAppcDatastreamMessage (logged).
  bool writeMessage(std::span<const uint8_t> message) override;

 private:
  AppcConversation& conversation_;
};

// A socket session after sign-on: the datastream unframed. The caller may
// idle between messages for as long as it likes, but once a message's length
// has arrived the rest must follow within `messageTimeoutMillis`: a client
// that sent a damaged message waits for a reply, so waiting for the bytes it
// never sends would hold both sides forever.
class SocketDatabaseSession : public DatabaseSession {
 public:
  SocketDatabaseSession(int fd, std::string user, uint8_t serverType, int messageTimeoutMillis)
      : fd_(fd), user_(std::move(user)), serverType_(serverType), messageTimeoutMillis_(messageTimeoutMillis) {}
  const std::string& user() const override { return user_; }
  uint8_t serverType() const override { return serverType_; }
  std::optional<std::vector<uint8_t>> readMessage() override;
  bool writeMessage(std::span<const uint8_t> message) override;

 private:
  int fd_;
  std::string user_;
  uint8_t serverType_;
  int messageTimeoutMillis_;
};

// Whether a datastream message's LL is one the host believes, with the log
// line when not.
bool CheckDatastreamLength(uint32_t length, std::size_t limit, const std::string& user);

}  // namespace hostemu::net
