// What sign-on needs to know about the host's users: the SCRAM-SHA-256
// secrets (RFC 5802, RFC 7677) kept instead of passwords. The Host adapts
// its storage to this.
#pragma once

#include <optional>
#include <string>

#include "routerwire/scram.h"

namespace hostemu::net {

// Salt, iteration count, StoredKey and ServerKey.
using UserSecrets = routerwire::ScramSecrets;

class UserDirectory {
 public:
  virtual ~UserDirectory() = default;
  // The secrets of a user (name as the client sent it, already upper
  // case); nullopt for an unknown user. Called from connection threads.
  virtual std::optional<UserSecrets> findUser(const std::string& userName) const = 0;
  // Sign-on standing (unknown users are neither counted nor disabled):
  virtual bool isDisabled(const std::string& userName) const = 0;
  // Counts a failed sign-on; true when that disabled the user just now
  // (`disableAfter` failures in a row; 0: never).
  virtual bool noteFailure(const std::string& userName, int disableAfter) const = 0;
  virtual void noteSuccess(const std::string& userName) const = 0;
};

}  // namespace hostemu::net
