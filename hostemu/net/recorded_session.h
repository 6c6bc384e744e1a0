// A database session played from a list of whole request messages (LL
// first), keeping every reply the server writes: runs the database server
// over frames recorded or written elsewhere, without a connection.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "net/database_session.h"

namespace hostemu::net {

class RecordedSession : public DatabaseSession {
 public:
  RecordedSession(std::vector<std::vector<uint8_t>> requests, uint8_t serverType, std::string user = "DEMO")
      : requests_(std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end())),
        serverType_(serverType),
        user_(std::move(user)) {}

  const std::string& user() const override { return user_; }
  uint8_t serverType() const override { return serverType_; }
  std::optional<std::vector<uint8_t>> readMessage() override {
    if (requests_.empty()) return std::nullopt;
    std::vector<uint8_t> next = std::move(requests_.front());
    requests_.pop_front();
    return next;
  }
  bool writeMessage(std::span<const uint8_t> message) override {
    replies.emplace_back(message.begin(), message.end());
    return true;
  }

  std::vector<std::vector<uint8_t>> replies;

 private:
  std::deque<std::vector<uint8_t>> requests_;
  uint8_t serverType_;
  std::string user_;
};

}  // namespace hostemu::net
