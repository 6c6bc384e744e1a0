/*
 * Runs the framed sign-on exchange on an open socket, for both the client and the host. The client
 * sends a SignOnStart frame with the endpoint kind, target, host CCSID and SCRAM client-first
 * message. It then answers SignOnChallenge with SignOnProof and checks the host's signature
 * carried in SignOnAccepted. Either side may end the exchange with SignOnRefused, whose body is a
 * reason byte and then text. On the host all reads share one deadline, every credential failure
 * gets the same refusal, and the target is checked only after the password has been proved.
 */
#include "routerwire/signon.h"

#include <algorithm>
#include <cctype>

#include "routerwire/frame.h"

namespace routerwire {
namespace {

// Returns an empty view when from is at or past the end, so a refusal holding only its reason byte
// yields an empty message.
std::string_view Text(const std::vector<uint8_t>& bytes, std::size_t from = 0) {
  if (from >= bytes.size()) return {};
  return {reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from};
}

SignOnResult Failed(std::string message) {
  // Refusal::Malformed is only filler here; Status::Failed marks a local or protocol failure, not
  // a refusal by the host.
  return {SignOnResult::Status::Failed, Refusal::Malformed, std::move(message)};
}

SignOnResult RefusalOf(const Frame& frame) {
  if (frame.body.empty()) return Failed("malformed refusal from the host");
  // The reason byte is cast as received, and the rest of the body becomes the message.
  return {SignOnResult::Status::Refused, static_cast<Refusal>(frame.body[0]), std::string(Text(frame.body, 1))};
}

}  // namespace

SignOnResult SignOnAsClient(int fd, EndpointKind kind, std::string_view target, const std::string& user,
                            const std::string& password, int timeoutMillis, uint16_t hostCcsid) {
  // The target's length travels in one byte, so it must be 1 to 255 characters.
  if (target.empty() || target.size() > 255) return Failed("bad sign-on target");
  ScramClient scram(user, password);
  std::string start;
  // Layout is kind byte, target length, target, CCSID high byte then low byte, then client-first.
  // For example, target "ABC" with CCSID 37 gives kind, 3, 'A', 'B', 'C', 0x00, 0x25, then
  // "n,,n=...".
  start += static_cast<char>(kind);
  start += static_cast<char>(target.size());
  start += target;
  start += static_cast<char>(hostCcsid >> 8);
  start += static_cast<char>(hostCcsid & 0xFF);
  start += scram.firstMessage();
  // One deadline for the whole exchange: a host that trickles its answers
  // cannot hold the client longer than the timeout.
  const Deadline deadline = DeadlineAfter(timeoutMillis);
  if (!WriteFrame(fd, FrameType::SignOnStart, start)) return Failed("connection lost during sign-on");

  std::string error;
  auto challenge = ReadFrame(fd, deadline, &error);
  if (!challenge) return Failed("sign-on: " + error);
  // The host may refuse at this step, for example for the wrong endpoint, so SignOnRefused is
  // handled before a challenge is expected.
  if (challenge->type == FrameType::SignOnRefused) return RefusalOf(*challenge);
  if (challenge->type != FrameType::SignOnChallenge) return Failed("unexpected frame during sign-on");
  const auto proof = scram.finalMessage(Text(challenge->body), &error);
  if (!proof) return Failed("sign-on: " + error);
  if (!WriteFrame(fd, FrameType::SignOnProof, *proof)) return Failed("connection lost during sign-on");

  auto outcome = ReadFrame(fd, deadline, &error);
  if (!outcome) return Failed("sign-on: " + error);
  if (outcome->type == FrameType::SignOnRefused) return RefusalOf(*outcome);
  if (outcome->type != FrameType::SignOnAccepted) return Failed("unexpected frame during sign-on");
  // Acceptance with a wrong or missing signature gets its own status, since the host did not prove
  // it holds the user's secrets.
  if (!scram.verifyServer(Text(outcome->body))) {
    return {SignOnResult::Status::HostNotVerified, Refusal::Malformed,
            "the host could not prove that it knows the user"};
  }
  return {SignOnResult::Status::Accepted, Refusal::Malformed, {}};
}

// The body layout matches what RefusalOf decodes: one reason byte, then the text.
bool SendRefusal(int fd, Refusal reason, std::string_view message) {
  std::string body;
  body += static_cast<char>(reason);
  body += message;
  return WriteFrame(fd, FrameType::SignOnRefused, body);
}

namespace {

void Refuse(int fd, Refusal reason, std::string_view message, const LogLine& log, std::string_view logLine) {
  if (log) log(logLine);  // first, so the line is there once the client knows
  // The send result is ignored; every caller returns nullopt right after.
  SendRefusal(fd, reason, message);
}

// ASCII upper-casing, so "alice" and "ALICE" are the same user for the lookup, the log and the
// verdict.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Allows 1 to 128 bytes of visible ASCII, which excludes spaces and control characters.
bool PrintableName(std::string_view name) {
  return !name.empty() && name.size() <= 128 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

std::optional<AcceptedSignOn> SignOnAsHost(int fd, EndpointKind kind, const SecretsLookup& lookup,
                                           const TargetCheck& targetKnown, const LogLine& log, int timeoutMillis,
                                           const SignOnVerdict& verdict) {
  // One deadline for the whole exchange: a client that trickles its frames
  // cannot hold the connection longer than the timeout.
  const Deadline deadline = DeadlineAfter(timeoutMillis);
  std::string error;
  const auto start = ReadFrame(fd, deadline, &error);
  if (!start) {
    // Relies on ReadFrame's exact error texts; any other text means the header itself was bad.
    const bool malformed = error != "connection closed" && error != "timed out";
    if (log) log(malformed ? "malformed sign-on (" + error + "); connection closed" : "sign-on not completed: " + error);
    return std::nullopt;
  }
  const auto& body = start->body;
  // The body must hold the kind byte, the length byte, the target and two CCSID bytes, which is 4
  // plus the target length. With a length of 3 that is 7 bytes, and client-first starts at offset
  // 7.
  if (start->type != FrameType::SignOnStart || body.size() < 2 || body.size() < 4u + body[1]) {
    Refuse(fd, Refusal::Malformed, "Sign-on expected.", log, "malformed sign-on; connection closed");
    return std::nullopt;
  }
  if (body[0] != static_cast<uint8_t>(kind)) {
    Refuse(fd, Refusal::WrongEndpoint,
           kind == EndpointKind::Appc ? "This is the host's APPC endpoint." : "This is the host's database server.",
           log, "sign-on for another endpoint refused");
    return std::nullopt;
  }
  AcceptedSignOn accepted;
  accepted.target.assign(reinterpret_cast<const char*>(body.data()) + 2, body[1]);
  accepted.hostCcsid = static_cast<uint16_t>(body[2u + body[1]] << 8 | body[3u + body[1]]);
  const std::string_view clientFirst = Text(body, 4u + body[1]);
  const auto user = ScramServer::UserOf(clientFirst);
  if (!user || !PrintableName(*user)) {
    Refuse(fd, Refusal::Malformed, "Malformed sign-on.", log, "malformed sign-on; connection closed");
    return std::nullopt;
  }
  accepted.user = Upper(*user);
  const auto secrets = lookup(accepted.user);
  // An unknown user gets decoy secrets, so the challenge looks normal and the attempt fails only
  // at the proof, as a wrong password would.
  ScramServer scram(clientFirst, secrets ? *secrets : DecoySecrets(accepted.user));
  if (!WriteFrame(fd, FrameType::SignOnChallenge, scram.challenge())) return std::nullopt;

  const auto proof = ReadFrame(fd, deadline, &error);
  if (!proof || proof->type != FrameType::SignOnProof) {
    if (log) log("sign-on of " + accepted.user + " not completed: " + (proof ? "unexpected frame" : error));
    return std::nullopt;
  }
  const auto serverFinal = scram.verify(Text(proof->body));
  // The reason goes only to the log and the verdict; an empty string means the proof checked out.
  const std::string_view failure = !secrets ? "unknown user" : !serverFinal ? "wrong password" : "";
  // With a verdict callback, that callback decides and Refuse gets an empty LogLine, so this
  // function itself logs nothing for the refusal.
  const bool admitted = verdict ? verdict(accepted.user, failure) : failure.empty();
  if (!admitted) {
    // Every failure reads the same to the client.
    Refuse(fd, Refusal::BadCredentials, "Sign-on refused: user or password not valid.", verdict ? LogLine() : log,
           "sign-on refused for user " + accepted.user + ": " + std::string(failure));
    return std::nullopt;
  }
  // Checked only after the credentials pass, so only signed-on users learn which targets exist.
  if (!targetKnown(accepted.target)) {
    Refuse(fd, Refusal::UnknownTarget, "The host has no such program or server.", log,
           "user " + accepted.user + " asked for an unknown program or server");
    return std::nullopt;
  }
  if (!WriteFrame(fd, FrameType::SignOnAccepted, *serverFinal)) return std::nullopt;
  return accepted;
}

}  // namespace routerwire
