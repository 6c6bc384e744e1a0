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


}  // namespace hostemu::storage
