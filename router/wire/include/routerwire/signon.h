// The sign-on exchange that opens every connection to the host:
//
//   client: SignOnStart  (endpoint kind, target, host CCSID, SCRAM client-first-message)
//   host:   SignOnChallenge (server-first-message)     or SignOnRefused
//   client: SignOnProof  (client-final-message)
//   host:   SignOnAccepted (server-final-message)     or SignOnRefused
//
// The target is the server type (one byte: 5, 6 or 7) on the database-server
// endpoint and the transaction program name on the APPC endpoint. The host
// CCSID is the one the client's router converts host texts by (its
// HostCCSID): a host program reads what the client wrote in that CCSID, as a
// real host's job reads its client's texts in the job's CCSID.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "routerwire/scram.h"

namespace routerwire {

enum class EndpointKind : uint8_t { DatabaseServer = 1, Appc = 2 };

// Why the host refused (first byte of SignOnRefused).
enum class Refusal : uint8_t {
  BadCredentials = 1,  // unknown user or wrong password (never told apart)
  UnknownTarget = 2,   // no such transaction program or server type
  WrongEndpoint = 3,   // e.g. an APPC allocation sent to the database-server port
  Malformed = 4,
  Busy = 5,  // the endpoint already serves as many connections as it may
};

struct SignOnResult {
  enum class Status { Accepted, Refused, HostNotVerified, Failed } status = Status::Failed;
  Refusal refusal = Refusal::Malformed;  // with Refused
  std::string message;                   // the host's text, or what went wrong
};

// Client side, on a connected socket. The whole exchange ends within the
// timeout, however slowly the host answers.
SignOnResult SignOnAsClient(int fd, EndpointKind kind, std::string_view target, const std::string& user,
                            const std::string& password, int timeoutMillis, uint16_t hostCcsid = 37);

struct AcceptedSignOn {
  std::string user;
  std::string target;
  uint16_t hostCcsid = 37;
};

using SecretsLookup = std::function<std::optional<ScramSecrets>(const std::string& user)>;
using TargetCheck = std::function<bool(const std::string& target)>;
using LogLine = std::function<void(std::string_view)>;

// Decides a sign-on once the client's proof is checked: `failure` is empty
// for a valid proof, else why it failed ("wrong password", "unknown user").
// It may hold the answer back and logs such refusals itself.
using SignOnVerdict = std::function<bool(const std::string& user, std::string_view failure)>;

// Host side: runs the exchange, all of it within the timeout (the verdict's
// own delay aside); on success the signed-on user and the target. A refusal
// is answered to the client and written to the log (never a password or
// key); without a verdict, a valid proof is accepted.
std::optional<AcceptedSignOn> SignOnAsHost(int fd, EndpointKind kind, const SecretsLookup& lookup,
                                           const TargetCheck& targetKnown, const LogLine& log,
                                           int timeoutMillis, const SignOnVerdict& verdict = {});

// Answers a sign-on with a refusal before or instead of the exchange; false
// when the peer is gone.
bool SendRefusal(int fd, Refusal reason, std::string_view message);

}  // namespace routerwire
