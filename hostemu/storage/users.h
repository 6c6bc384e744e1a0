// The host's user profiles. A password is never kept: only what SCRAM-SHA-256
// needs (RFC 5802, RFC 7677) to check a client's proof: a random salt, the
// PBKDF2 iteration count, StoredKey and ServerKey.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostemu::storage {

class Database;

inline constexpr int kDefaultScramIterations = 4096;

using Sha256Digest = std::array<std::uint8_t, 32>;

struct UserRecord {
  std::string name;
  std::vector<std::uint8_t> salt;
  int iterations = 0;
  Sha256Digest storedKey{};
  Sha256Digest serverKey{};
};

struct ScramKeys {
  Sha256Digest saltedPassword{};
  Sha256Digest clientKey{};
  Sha256Digest storedKey{};
  Sha256Digest serverKey{};
};

// SaltedPassword = PBKDF2-HMAC-SHA-256(password, salt, iterations);
// ClientKey = HMAC(SaltedPassword, "Client Key"); StoredKey = H(ClientKey);
// ServerKey = HMAC(SaltedPassword, "Server Key").
ScramKeys deriveScramKeys(const std::string& password, const std::vector<std::uint8_t>& salt,
                          int iterations);
Sha256Digest hmacSha256(const Sha256Digest& key, const std::string& message);
Sha256Digest sha256(const std::uint8_t* data, std::size_t size);

// Creates or replaces a user (name upper-cased, a valid host name). The
// password itself is not stored.
void createUser(Database& db, const std::string& name, const std::string& password,
                int iterations = kDefaultScramIterations);
std::optional<UserRecord> lookupUser(Database& db, const std::string& name);
// Removes a user; false when there was none of that name.
bool removeUser(Database& db, const std::string& name);
// The names of every user, in order.
std::vector<std::string> userNames(Database& db);

// Sign-on standing of a user: failed sign-ons in a row, and whether the
// user was disabled for them (only `hostemu users enable` lifts that).
struct SignOnStanding {
  int failuresInARow = 0;
  bool disabled = false;
};
SignOnStanding signOnStanding(Database& db, const std::string& name);
// A failed sign-on of an existing user: counts it and disables the user
// once `disableAfter` (> 0) failures in a row are reached. The new standing.
SignOnStanding noteFailedSignOn(Database& db, const std::string& name, int disableAfter);
// A sign-on that succeeded: the count starts again.
void noteSignOn(Database& db, const std::string& name);
// Lets a disabled user sign on again; false when there is no such user.
bool enableUser(Database& db, const std::string& name);

}  // namespace hostemu::storage
