// Slows down whoever guesses passwords, as the host does: after a failed
// sign-on the refusal is held back by a delay that doubles with every
// further failure of the same user or from the same peer address, refusals
// of one user or peer are answered one delay after another (so parallel
// guessing gains nothing), and a user is disabled after a number of
// failures in a row (`hostemu users enable NAME` lets it sign on again). The
// client is told the same for every failure; the host's log gets one line
// when a burst of failures starts, one when a user is disabled and one that
// counts the burst when it is over, not one per attempt. A successful
// sign-on is never delayed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "net/user_directory.h"

namespace hostemu::net {

struct SignOnGuardSettings {
  int disableAfter = 5;  // failures in a row; 0: never disable
  std::chrono::milliseconds firstDelay{500};
  // Below the router's default ConnectTimeout (10 s), so that a client that
  // mistyped is told so rather than timing out.
  std::chrono::milliseconds longestDelay{8000};
  // Failures longer ago than this are forgotten by the delays, and a burst
  // is over.
  std::chrono::seconds quiet{600};
};

class SignOnGuard {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using SleepUntil = std::function<void(Clock::time_point)>;

  explicit SignOnGuard(const UserDirectory& users, SignOnGuardSettings settings = {}, Now now = Clock::now,
                       SleepUntil sleepUntil = [](Clock::time_point t) { std::this_thread::sleep_until(t); });

  // Decides a sign-on whose proof has been checked: `failure` is empty for
  // a valid proof, else why it failed ("wrong password", "unknown user").
  // A refusal returns only after its delay.
  bool admit(const std::string& user, const std::string& peer, std::string_view failure);

 private:
  struct Failures {
    int count = 0;  // within the current burst
    Clock::time_point last;
    Clock::time_point nextAnswer;  // the earliest a further refusal is answered
  };

  // Whether a failure now starts a burst of `who` (one that came after a
  // quiet time ends the burst before it, which is logged).
  bool startsBurst(Failures& failures, Clock::time_point now, const std::string& who);
  // Counts a failure; the time its refusal may be answered.
  Clock::time_point countFailure(Failures& failures, Clock::time_point now);
  std::chrono::milliseconds delayAfter(int failures) const;
  void endBurst(Failures& failures, const std::string& who);

  const UserDirectory& users_;
  SignOnGuardSettings settings_;
  Now now_;
  SleepUntil sleepUntil_;
  std::mutex mutex_;
  std::map<std::string, Failures> byUser_;
  std::map<std::string, Failures> byPeer_;
};

}  // namespace hostemu::net
