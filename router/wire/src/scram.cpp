/*
 * Implements SCRAM-SHA-256 sign-on without channel binding on top of OpenSSL, for both the client
 * and the host. ScramClient builds the client-first message, answers the host's challenge with a
 * proof, and then checks the host's signature. ScramServer reads the client-first message, issues
 * a challenge from stored secrets, and checks the proof. Both sides sign the same auth message,
 * built from the three exchanged texts, so calls must follow the exchange order: firstMessage,
 * finalMessage, verifyServer on the client, and challenge before verify on the host. DecoySecrets
 * supplies stable fake secrets for names that have no stored ones.
 */
#include "routerwire/scram.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <charconv>
#include <mutex>
#include <stdexcept>

namespace routerwire {
namespace {

// This header asks for no channel binding and no authorization identity; the client echoes it as
// c= in its final message.
constexpr std::string_view kGs2Header = "n,,";
constexpr std::string_view kGs2HeaderBase64 = "biws";  // base64("n,,")

// The output length is ignored because SHA-256 always fills the whole Digest.
Digest Hmac(const uint8_t* key, std::size_t keyLength, std::string_view message) {
  Digest out{};
  unsigned length = 0;
  HMAC(EVP_sha256(), key, static_cast<int>(keyLength), reinterpret_cast<const uint8_t*>(message.data()),
       message.size(), out.data(), &length);
  return out;
}

Digest Hmac(const Digest& key, std::string_view message) { return Hmac(key.data(), key.size(), message); }

Digest Sha256(const Digest& data) {
  Digest out{};
  unsigned length = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr);
  return out;
}

Digest Xor(const Digest& a, const Digest& b) {
  Digest out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

// Constant-time comparison, so timing does not reveal how many leading bytes of a proof or
// signature match.
bool EqualDigests(const Digest& a, const Digest& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

// The value of attribute `name` ("r", "s", ...) in a comma-separated SCRAM
// message, or nullopt.
std::optional<std::string_view> Attribute(std::string_view message, char name) {
  std::size_t at = 0;
  // Looping while at <= size also visits an empty last item after a trailing comma. The first item
  // that starts with the name and '=' wins, so for "r=ab,s=cd" and 's' the result is "cd".
  while (at <= message.size()) {
    const std::size_t end = std::min(message.find(',', at), message.size());
    const std::string_view item = message.substr(at, end - at);
    if (item.size() >= 2 && item[0] == name && item[1] == '=') return item.substr(2);
    at = end + 1;
  }
  return std::nullopt;
}

// A comma or equals sign in a user name would break the attribute syntax, so these travel as "=2C"
// and "=3D".
std::string EscapeName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '=') out += "=3D";
    else if (c == ',') out += "=2C";
    else out += c;
  }
  return out;
}

std::optional<std::string> UnescapeName(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
      continue;
    }
    // substr returns fewer than two characters at the end of the text, so a trailing "=" or "=3"
    // fails the match and the whole name is rejected. For example, "a=2Cb" becomes "a,b".
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "3D") out += '=';
    else if (code == "2C") out += ',';
    else return std::nullopt;
    i += 2;
  }
  return out;
}

// PBKDF2-HMAC-SHA-256 producing one digest-sized key; the password, salt and iteration count must
// match the ones the stored secrets were derived with.
Digest SaltedPassword(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations) {
  Digest out{};
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                    static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()), out.data());
  return out;
}

// Both sides must join exactly these three texts with single commas, or proofs and signatures will
// not match.
std::string AuthMessage(std::string_view clientFirstBare, std::string_view serverFirst,
                        std::string_view clientFinalWithoutProof) {
  std::string message(clientFirstBare);
  message += ',';
  message += serverFirst;
  message += ',';
  message += clientFinalWithoutProof;
  return message;
}

std::optional<Digest> DecodeDigest(std::string_view base64) {
  const auto bytes = Base64Decode(base64);
  // Anything that does not decode to exactly one digest is rejected.
  if (!bytes || bytes->size() != Digest().size()) return std::nullopt;
  Digest out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace

std::string Base64Encode(const uint8_t* data, std::size_t length) {
  // The size is 4 characters per started group of 3 bytes, so 24 bytes give 32 characters. The NUL
  // that EVP_EncodeBlock also writes falls on the string's own terminator, and the resize keeps
  // the count it reports.
  std::string out(4 * ((length + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(length));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
  // Before OpenSSL sees the text, it must be whole quartets, at most 4096 characters, over the
  // standard alphabet, with '=' allowed only in the last two positions.
  if (text.size() % 4 != 0 || text.size() > 4096) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool padding = c == '=' && i + 2 >= text.size();
    if (!padding && !(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) return std::nullopt;
  }
  std::vector<uint8_t> out(3 * text.size() / 4);
  const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so they are trimmed: "YQ==" reports 3 bytes,
  // less 2 for padding, giving 1.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

std::string RandomNonce() {
  // 24 random bytes encode to 32 base64 characters with no padding and no commas, so the nonce
  // fits inside an attribute.
  uint8_t bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random numbers for a sign-on nonce");
  return Base64Encode(bytes, sizeof bytes);
}

// Only the salt, the count, StoredKey (the SHA-256 of the client key) and ServerKey are returned;
// the salted password is wiped first.
ScramSecrets DeriveScramSecrets(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations) {
  Digest salted = SaltedPassword(password, salt, iterations);
  ScramSecrets secrets{salt, iterations, Sha256(Hmac(salted, "Client Key")), Hmac(salted, "Server Key")};
  OPENSSL_cleanse(salted.data(), salted.size());
  return secrets;
}

// The per-process random key makes the fake salt and keys depend only on the user name. Repeated
// attempts with one unknown name therefore get the same challenge, with a 16-byte salt and 4096
// iterations.
ScramSecrets DecoySecrets(std::string_view userName) {
  static std::once_flag once;
  static Digest processKey{};
  std::call_once(once, [] { RAND_bytes(processKey.data(), static_cast<int>(processKey.size())); });
  const Digest seed = Hmac(processKey, userName);
  ScramSecrets secrets;
  secrets.salt.assign(seed.begin(), seed.begin() + 16);
  secrets.iterations = 4096;
  secrets.storedKey = Hmac(seed, "stored");
  secrets.serverKey = Hmac(seed, "server");
  return secrets;
}

// ---- client ----

ScramClient::ScramClient(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)), nonce_(RandomNonce()) {}

// Wipes the password and the expected host signature so they do not linger in freed memory.
ScramClient::~ScramClient() {
  OPENSSL_cleanse(password_.data(), password_.size());
  OPENSSL_cleanse(serverSignature_.data(), serverSignature_.size());
}

std::string ScramClient::firstMessage() {
  // The bare part is kept for the auth message, so this must run before finalMessage.
  firstBare_ = "n=" + EscapeName(user_) + ",r=" + nonce_;
  return std::string(kGs2Header) + firstBare_;
}

std::optional<std::string> ScramClient::finalMessage(std::string_view serverFirst, std::string* error) {
  const auto nonce = Attribute(serverFirst, 'r');
  const auto salt64 = Attribute(serverFirst, 's');
  const auto iterationText = Attribute(serverFirst, 'i');
  if (!nonce || !salt64 || !iterationText) {
    *error = "malformed challenge";
    return std::nullopt;
  }
  // The host's nonce must be our nonce followed by at least one more character, or the challenge
  // was not made for this exchange.
  if (nonce->size() <= nonce_.size() || nonce->substr(0, nonce_.size()) != nonce_) {
    *error = "the host's nonce does not extend ours";
    return std::nullopt;
  }
  uint32_t iterations = 0;
  // The count must be all digits with nothing after it and lie within 1..kMaxScramIterations,
  // which bounds the PBKDF2 work a host can demand.
  const auto [end, ec] = std::from_chars(iterationText->data(), iterationText->data() + iterationText->size(), iterations);
  if (ec != std::errc() || end != iterationText->data() + iterationText->size() || iterations == 0 ||
      iterations > kMaxScramIterations) {
    *error = "unacceptable iteration count";
    return std::nullopt;
  }
  const auto salt = Base64Decode(*salt64);
  if (!salt || salt->empty()) {
    *error = "malformed salt";
    return std::nullopt;
  }
  // This text is what gets signed; the proof is appended after it.
  const std::string withoutProof = "c=" + std::string(kGs2HeaderBase64) + ",r=" + std::string(*nonce);
  const std::string authMessage = AuthMessage(firstBare_, serverFirst, withoutProof);
  Digest salted = SaltedPassword(password_, *salt, iterations);
  Digest clientKey = Hmac(salted, "Client Key");
  // The proof is ClientKey XOR HMAC(SHA-256(ClientKey), auth message); the host, holding only the
  // hash, recovers ClientKey with the same XOR.
  const Digest proof = Xor(clientKey, Hmac(Sha256(clientKey), authMessage));
  // The signature the host should return is computed now so the salted password can be wiped right
  // after.
  serverSignature_ = Hmac(Hmac(salted, "Server Key"), authMessage);
  OPENSSL_cleanse(salted.data(), salted.size());
  OPENSSL_cleanse(clientKey.data(), clientKey.size());
  return withoutProof + ",p=" + Base64Encode(proof.data(), proof.size());
}

// Returns false when v= is missing, does not decode to one digest, or differs from the signature
// computed in finalMessage.
bool ScramClient::verifyServer(std::string_view serverFinal) const {
  const auto verifier = Attribute(serverFinal, 'v');
  if (!verifier) return false;
  const auto signature = DecodeDigest(*verifier);
  return signature && EqualDigests(*signature, serverSignature_);
}

// ---- server ----

std::optional<std::string> ScramServer::UserOf(std::string_view clientFirst) {
  // Only the plain "n,," header is accepted, and the name must be the first attribute of the bare
  // message.
  if (clientFirst.substr(0, kGs2Header.size()) != kGs2Header) return std::nullopt;
  const std::string_view bare = clientFirst.substr(kGs2Header.size());
  const auto name = Attribute(bare, 'n');
  const auto nonce = Attribute(bare, 'r');
  if (!name || !nonce || name->empty() || nonce->empty() || bare.substr(0, 2) != "n=") return std::nullopt;
  return UnescapeName(*name);
}

// Precondition: clientFirst has passed UserOf, so stripping the header is valid and an r= value
// exists.
ScramServer::ScramServer(std::string_view clientFirst, ScramSecrets secrets)
    : clientFirstBare_(clientFirst.substr(kGs2Header.size())), secrets_(std::move(secrets)) {
  // The combined nonce is the client's nonce followed by fresh random text, which the client
  // checks as a prefix.
  nonce_ = std::string(Attribute(clientFirstBare_, 'r').value_or("")) + RandomNonce();
}

std::string ScramServer::challenge() {
  // Kept for the auth message, so challenge must run before verify.
  serverFirst_ = "r=" + nonce_ + ",s=" + Base64Encode(secrets_.salt.data(), secrets_.salt.size()) +
                 ",i=" + std::to_string(secrets_.iterations);
  return serverFirst_;
}

std::optional<std::string> ScramServer::verify(std::string_view clientFinal) {
  const auto channel = Attribute(clientFinal, 'c');
  const auto nonce = Attribute(clientFinal, 'r');
  const auto proof64 = Attribute(clientFinal, 'p');
  // The signed text is everything before the last ",p=", so the proof has to be the final
  // attribute.
  const auto proofAt = clientFinal.rfind(",p=");
  // The nonce must equal the full combined nonce, which ties the final message to this challenge.
  if (!channel || !nonce || !proof64 || proofAt == std::string_view::npos || *channel != kGs2HeaderBase64 ||
      *nonce != nonce_) {
    return std::nullopt;
  }
  const auto proof = DecodeDigest(*proof64);
  if (!proof) return std::nullopt;
  const std::string authMessage = AuthMessage(clientFirstBare_, serverFirst_, clientFinal.substr(0, proofAt));
  // If the proof is right, the XOR recovers ClientKey, and its hash must then equal StoredKey.
  const Digest clientKey = Xor(*proof, Hmac(secrets_.storedKey, authMessage));
  if (!EqualDigests(Sha256(clientKey), secrets_.storedKey)) return std::nullopt;
  const Digest signature = Hmac(secrets_.serverKey, authMessage);
  // The reply carries the host's signature so the client can check that the host holds ServerKey.
  return "v=" + Base64Encode(signature.data(), signature.size());
}

}  // namespace routerwire
