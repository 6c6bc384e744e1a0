// SCRAM-SHA-256 (RFC 5802 message syntax, RFC 7677 hash): the sign-on of
// both endpoints. The password never crosses the wire and the host keeps
// only salted keys; the client checks the host's signature too, so a peer
// that does not know the user's keys is not believed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace routerwire {

using Digest = std::array<uint8_t, 32>;

// What the host keeps per user instead of a password.
struct ScramSecrets {
  std::vector<uint8_t> salt;
  uint32_t iterations = 0;
  Digest storedKey{};
  Digest serverKey{};
};

// Iteration counts the client accepts from a host (bounds the work a
// hostile peer can ask for).
constexpr uint32_t kMaxScramIterations = 1000000;

ScramSecrets DeriveScramSecrets(std::string_view password, const std::vector<uint8_t>& salt,
                                uint32_t iterations);
std::string RandomNonce();  // 24 random bytes, base64
std::string Base64Encode(const uint8_t* data, std::size_t length);
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

class ScramClient {
 public:
  ScramClient(std::string user, std::string password);
  ~ScramClient();  // wipes the password and keys
  ScramClient(const ScramClient&) = delete;
  ScramClient& operator=(const ScramClient&) = delete;

  std::string firstMessage();
  // The client-final-message for the host's challenge; nullopt when the
  // challenge is malformed, does not extend our nonce, or asks for an
  // unreasonable iteration count (`error` says which).
  std::optional<std::string> finalMessage(std::string_view serverFirst, std::string* error);
  // Whether the host's final message proves it knows the user's keys.
  bool verifyServer(std::string_view serverFinal) const;

 private:
  std::string user_;
  std::string password_;
  std::string nonce_;
  std::string firstBare_;
  Digest serverSignature_{};
};

// The host's side of one exchange.
class ScramServer {
 public:
  // Parses the client-first-message; nullopt when malformed.
  static std::optional<std::string> UserOf(std::string_view clientFirst);

  // `secrets` of the user, or made-up ones for an unknown user (so that an
  // unknown user and a wrong password look the same to the client).
  ScramServer(std::string_view clientFirst, ScramSecrets secrets);
  std::string challenge();  // server-first-message
  // Checks the client-final-message; on success returns the
  // server-final-message.
  std::optional<std::string> verify(std::string_view clientFinal);

 private:
  std::string clientFirstBare_;
  std::string nonce_;
  std::string serverFirst_;
  ScramSecrets secrets_;
};

// Made-up secrets for a user name that does not exist: stable per name and
// process, so that repeated attempts look alike.
ScramSecrets DecoySecrets(std::string_view userName);

}  // namespace routerwire
