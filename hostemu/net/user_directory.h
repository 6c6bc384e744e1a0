// What sign-on needs to know about the host's users: the SCRAM-SHA-256
// secrets (RFC 5802, RFC 7677) kept instead of passwords. The Host adapts
// its storage to this.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostemu::net {

struct UserSecrets {
  std::vector<uint8_t> salt;
  uint32_t iterations = 0;
  std::array<uint8_t, 32> storedKey{};
  std::array<uint8_t, 32> serverKey{};
};

class UserDirectory {
 public:
  virtual ~UserDirectory() = default;
  // The secrets of a user (name as the client sent it, already upper
  // case); nullopt for an unknown user. Called from connection threads.
  virtual std::optional<UserSecrets> findUser(const std::string& userName) const = 0;
};

}  // namespace hostemu::net
