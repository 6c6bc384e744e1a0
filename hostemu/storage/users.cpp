/*
 * Turns a password into SCRAM-SHA-256 keys with OpenSSL and stores only the salt, the iteration
 * count, StoredKey and ServerKey for each upper-cased user name in the users table. createUser
 * draws a fresh random salt and derives the keys through deriveScramKeys, which builds on
 * hmacSha256 and sha256. lookupUser reads the same columns back into a UserRecord. Any OpenSSL
 * failure throws HostError CPF22E3.
 */
#include "storage/users.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "storage/database.h"
#include "storage/sqlite_util.h"

namespace hostemu::storage {
namespace {

constexpr int kSaltBytes = 16;

[[noreturn]] void cryptoFailure() {
  throw HostError({"CPF22E3", "Password could not be processed.", "A cryptographic operation failed."});
}

// Copies the column only when it holds exactly 32 bytes; a NULL or other-sized blob leaves the
// digest as it was initialised.
Sha256Digest digestFromBlob(Statement& s, int column) {
  Sha256Digest d{};
  auto* stmt = s.get();
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
  if (p && sqlite3_column_bytes(stmt, column) == static_cast<int>(d.size()))
    std::copy(p, p + d.size(), d.begin());
  return d;
}

}  // namespace

Sha256Digest sha256(const std::uint8_t* data, std::size_t size) {
  Sha256Digest d{};
  unsigned int length = 0;
  if (EVP_Digest(data, size, d.data(), &length, EVP_sha256(), nullptr) != 1) cryptoFailure();
  return d;
}

Sha256Digest hmacSha256(const Sha256Digest& key, const std::string& message) {
  Sha256Digest d{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), d.data(), &length))
    cryptoFailure();
  return d;
}

ScramKeys deriveScramKeys(const std::string& password, const std::vector<std::uint8_t>& salt,
                          int iterations) {
  ScramKeys keys;
  // The derived length is the digest size, 32 bytes, so SaltedPassword fills the whole array.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(keys.saltedPassword.size()), keys.saltedPassword.data()) != 1)
    cryptoFailure();
  keys.clientKey = hmacSha256(keys.saltedPassword, "Client Key");
  keys.storedKey = sha256(keys.clientKey.data(), keys.clientKey.size());
  keys.serverKey = hmacSha256(keys.saltedPassword, "Server Key");
  return keys;
}

void createUser(Database& db, const std::string& name, const std::string& password, int iterations) {
  // The name is upper-cased before it is checked and stored, so a lookup in any case finds it.
  const std::string user = upperAscii(name);
  if (!isValidHostName(user))
    throw HostError({"CPF2204", "User profile " + user + " not valid.", "A user name is a host name of 1 to 10 characters."});
  // Zero or a negative count falls back to kDefaultScramIterations (4096).
  if (iterations < 1) iterations = kDefaultScramIterations;
  std::vector<std::uint8_t> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), kSaltBytes) != 1) cryptoFailure();
  const ScramKeys keys = deriveScramKeys(password, salt, iterations);
  // Values go in column order (name, salt, iterations, StoredKey, ServerKey), the order in which
  // lookupUser reads them.
  Statement(db.handle(), "INSERT OR REPLACE INTO users VALUES(?, ?, ?, ?, ?)")
      .bind(1, user)
      .bindBlob(2, salt.data(), kSaltBytes)
      .bindInt(3, iterations)
      .bindBlob(4, keys.storedKey.data(), static_cast<int>(keys.storedKey.size()))
      .bindBlob(5, keys.serverKey.data(), static_cast<int>(keys.serverKey.size()))
      .run();
}

std::optional<UserRecord> lookupUser(Database& db, const std::string& name) {
  Statement s(db.handle(), "SELECT name, salt, iterations, stored_key, server_key FROM users WHERE name = ?");
  s.bind(1, upperAscii(name));
  if (!s.step()) return std::nullopt;
  UserRecord user;
  user.name = s.text(0);
  const auto* salt = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.get(), 1));
  // The salt is copied at whatever length was stored.
  user.salt.assign(salt, salt + sqlite3_column_bytes(s.get(), 1));
  user.iterations = static_cast<int>(s.integer(2));
  user.storedKey = digestFromBlob(s, 3);
  user.serverKey = digestFromBlob(s, 4);
  return user;
}

bool removeUser(Database& db, const std::string& name) {
  Statement(db.handle(), "DELETE FROM users WHERE name = ?").bind(1, upperAscii(name)).run();
  // sqlite3_changes counts the rows changed by this DELETE, the connection's latest statement, so
  // zero means there was no such user.
  return sqlite3_changes(db.handle()) > 0;
}

std::vector<std::string> userNames(Database& db) {
  std::vector<std::string> names;
  Statement s(db.handle(), "SELECT name FROM users ORDER BY name");
  while (s.step()) names.push_back(s.text(0));
  return names;
}

}  // namespace hostemu::storage
