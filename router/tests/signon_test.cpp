// Sign-on between the router and the host: SCRAM over a socket pair, the
// host side on a thread of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "routerwire/frame.h"
#include "routerwire/signon.h"
#include "routerwire/socket.h"

namespace {

using routerwire::EndpointKind;
using routerwire::Refusal;
using Status = routerwire::SignOnResult::Status;

// A function-local static, so the 4096-iteration derivation for password DEMO with the eight-byte
// salt 1 to 8 runs once, however many tests use it.
const routerwire::ScramSecrets& DemoSecrets() {
  static const auto secrets = routerwire::DeriveScramSecrets("DEMO", {1, 2, 3, 4, 5, 6, 7, 8}, 4096);
  return secrets;
}

// `host` stays empty when the host refuses; `hostLog` collects each logged line followed by a
// newline.
struct Outcome {
  routerwire::SignOnResult client;
  std::optional<routerwire::AcceptedSignOn> host;
  std::string hostLog;
};

// The host knows only user DEMO, only target QSERVER and is always an APPC endpoint, so the user,
// password, clientKind and target arguments decide which refusal, if any, happens; both sides use
// a 5000 ms timeout.
Outcome SignOn(const std::string& user, const std::string& password, EndpointKind clientKind = EndpointKind::Appc,
               const std::string& target = "QSERVER", routerwire::ScramSecrets secrets = DemoSecrets()) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  routerwire::Socket clientSide(fds[0]);
  routerwire::Socket hostSide(fds[1]);
  Outcome outcome;
  // The thread captures by reference; join comes before return, so `outcome`, `secrets` and the
  // sockets outlive it.
  std::thread host([&] {
    outcome.host = routerwire::SignOnAsHost(
        hostSide.fd(), EndpointKind::Appc,
        [&](const std::string& name) -> std::optional<routerwire::ScramSecrets> {
          // The lookup matches only the exact name DEMO, so a client that signs on as demo
          // succeeds only if the name arrives upper-cased.
          if (name == "DEMO") return secrets;
          return std::nullopt;
        },
        [](const std::string& t) { return t == "QSERVER"; },
        [&](std::string_view line) { outcome.hostLog += std::string(line) + "\n"; }, 5000);
    // Shutting down the host end once the host returns lets the client's pending read end at once
    // instead of waiting for its timeout.
    hostSide.shutdownBoth();
  });
  // The last argument, 870, is the client's CCSID, which the host reports back as hostCcsid.
  outcome.client = routerwire::SignOnAsClient(clientSide.fd(), clientKind, target, user, password, 5000, 870);
  host.join();
  return outcome;
}

TEST(SignOnTest, RightPasswordSignsOnAndNamesTheUserInUpperCase) {
  const auto outcome = SignOn("demo", "DEMO");
  EXPECT_EQ(outcome.client.status, Status::Accepted) << outcome.client.message;
  ASSERT_TRUE(outcome.host.has_value());
  EXPECT_EQ(outcome.host->user, "DEMO");
  EXPECT_EQ(outcome.host->target, "QSERVER");
  EXPECT_EQ(outcome.host->hostCcsid, 870);  // the CCSID the client's texts are in
}

// A wrong password and an unknown user must reach the client as one identical message; only the
// host log tells them apart, and the log must never contain the password.
TEST(SignOnTest, RefusalsSayWhyWithoutTellingUnknownUsersApart) {
  struct Case {
    std::string user, password;
    EndpointKind kind;
    std::string target;
    Refusal refusal;
    std::string logged;
  };
  const Case cases[] = {
      {"DEMO", "demo", EndpointKind::Appc, "QSERVER", Refusal::BadCredentials, "wrong password"},
      {"NOBODY", "DEMO", EndpointKind::Appc, "QSERVER", Refusal::BadCredentials, "unknown user"},
      {"DEMO", "DEMO", EndpointKind::Appc, "NOSUCHTP", Refusal::UnknownTarget, "unknown program"},
      {"DEMO", "DEMO", EndpointKind::DatabaseServer, "QSERVER", Refusal::WrongEndpoint, "another endpoint"},
  };
  std::string badCredentialsMessage;
  for (const Case& c : cases) {
    const auto outcome = SignOn(c.user, c.password, c.kind, c.target);
    EXPECT_EQ(outcome.client.status, Status::Refused) << c.user;
    EXPECT_EQ(outcome.client.refusal, c.refusal) << c.user;
    EXPECT_FALSE(outcome.client.message.empty());
    EXPECT_FALSE(outcome.host.has_value());
    EXPECT_NE(outcome.hostLog.find(c.logged), std::string::npos) << outcome.hostLog;
    // When the password is DEMO, the same text as the user name, only a line ending in it is
    // searched for, so a logged user name does not trip the check.
    EXPECT_EQ(outcome.hostLog.find(c.password == "DEMO" ? "DEMO\n" : c.password), std::string::npos);
    if (c.refusal == Refusal::BadCredentials) {
      // The first credentials refusal sets the message that every later one must match.
      if (badCredentialsMessage.empty()) badCredentialsMessage = outcome.client.message;
      EXPECT_EQ(outcome.client.message, badCredentialsMessage);
    }
  }
}

// Flipping one byte of ServerKey gives a host that still accepts the client's proof through
// StoredKey but signs its final message wrongly; the client must refuse to believe it.
TEST(SignOnTest, AHostWithoutTheUsersKeysIsNotBelieved) {
  auto forged = DemoSecrets();
  forged.serverKey[0] ^= 0xFF;  // knows StoredKey (accepts the proof) but not ServerKey
  const auto outcome = SignOn("DEMO", "DEMO", EndpointKind::Appc, "QSERVER", forged);
  EXPECT_EQ(outcome.client.status, Status::HostNotVerified);
}

// Sends `bytes` one at a time, 20 ms apart, until they are all sent, the
// peer is gone or `stop` is set; returns how many went out.
std::size_t Trickle(int fd, const std::vector<uint8_t>& bytes, const std::atomic<bool>& stop) {
  std::size_t sent = 0;
  // Stops at the first failed send, which is how a peer that shut down ends the trickle.
  while (sent < bytes.size() && !stop && routerwire::SendAll(fd, &bytes[sent], 1)) {
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return sent;
}

// Each side in turn faces a peer that trickles a 1000-byte frame; with a 300 ms deadline for the
// whole exchange it must give up with a "timed out" message before the frame is complete.
TEST(SignOnTest, APeerThatTricklesItsFramesIsGivenUpAtTheDeadline) {
  // A frame of 1000 bytes at 20 ms a byte takes 20 s; every single byte
  // comes well within the 300 ms timeout, the whole frame never does.
  const auto slowFrame = [](routerwire::FrameType type) {
    return routerwire::EncodeFrame(type, std::string(1000, 'x'));
  };
  for (const bool hostGivesUp : {true, false}) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    routerwire::Socket clientSide(fds[0]);
    routerwire::Socket hostSide(fds[1]);
    // Set once the side under test returns, so the trickling thread stops instead of sending for
    // the remaining 20 s.
    std::atomic<bool> givenUp{false};
    std::size_t trickled = 0;
    std::vector<uint8_t> frame;
    std::string outcome;
    if (hostGivesUp) {
      frame = slowFrame(routerwire::FrameType::SignOnStart);
      std::thread client([&] { trickled = Trickle(clientSide.fd(), frame, givenUp); });
      // Any user and target are accepted here, so only the deadline can end this sign-on.
      const auto accepted = routerwire::SignOnAsHost(
          hostSide.fd(), EndpointKind::Appc, [](const std::string&) { return DemoSecrets(); },
          [](const std::string&) { return true; }, [&](std::string_view line) { outcome += line; }, 300);
      givenUp = true;
      client.join();
      EXPECT_FALSE(accepted.has_value());
    } else {
      frame = slowFrame(routerwire::FrameType::SignOnChallenge);
      std::thread host([&] {
        std::string error;
        // The host first reads the client's opening frame under a generous 30 s deadline, then
        // answers with the trickled challenge.
        if (routerwire::ReadFrame(hostSide.fd(), routerwire::DeadlineAfter(30000), &error)) {
          trickled = Trickle(hostSide.fd(), frame, givenUp);
        }
      });
      const auto result = routerwire::SignOnAsClient(clientSide.fd(), EndpointKind::Appc, "QSERVER", "DEMO", "DEMO", 300);
      givenUp = true;
      host.join();
      EXPECT_EQ(result.status, Status::Failed);
      outcome = result.message;
    }
    EXPECT_NE(outcome.find("timed out"), std::string::npos) << (hostGivesUp ? "host: " : "client: ") << outcome;
    // Fewer bytes than the frame shows the side gave up before the frame was complete, not after
    // reading it.
    EXPECT_LT(trickled, frame.size()) << (hostGivesUp ? "host" : "client");
  }
}

TEST(ScramTest, ClientRefusesChallengesItCannotTrust) {
  routerwire::ScramClient client("DEMO", "DEMO");
  const std::string first = client.firstMessage();
  // The client nonce is taken as everything after "r=", which holds only if r is the last
  // attribute of the first message.
  const std::string nonce = first.substr(first.find("r=") + 2);
  std::string error;
  // In order: unparsable text, a nonce that does not extend the client's, 99999999 iterations, a
  // salt that is not base64, zero iterations, and a nonce the server added nothing to.
  const std::string challenges[] = {"garbage", "r=other,s=AAAA,i=4096",
                                       "r=" + nonce + "x,s=AAAA,i=99999999", "r=" + nonce + "x,s=!!!!,i=4096",
                                       "r=" + nonce + "x,s=AAAA,i=0", "r=" + nonce + ",s=AAAA,i=4096"};
  for (const std::string& challenge : challenges) {
    EXPECT_FALSE(client.finalMessage(challenge, &error).has_value()) << challenge;
  }
}

}  // namespace
