/*
 * Paces failed sign-ons. admit() first records the outcome in the user directory. Then, under one
 * mutex, it keeps a failure record for each user and for each peer, holding the burst count, the
 * last failure and the earliest next answer. startsBurst and endBurst decide when log lines are
 * written, and countFailure and delayAfter give the time a refusal is answered. The wait itself
 * happens after the lock is released.
 */
#include "net/signon_guard.h"

#include <algorithm>

#include "net/host_log.h"

namespace hostemu::net {

SignOnGuard::SignOnGuard(const UserDirectory& users, SignOnGuardSettings settings, Now now, SleepUntil sleepUntil)
    : users_(users), settings_(settings), now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

bool SignOnGuard::admit(const std::string& user, const std::string& peer, std::string_view failure) {
  const bool disabled = users_.isDisabled(user);
  // A disabled user is refused even with a valid proof. A success clears only the user's record;
  // the peer's record keeps counting.
  if (failure.empty() && !disabled) {
    users_.noteSuccess(user);
    std::lock_guard lock(mutex_);
    if (const auto it = byUser_.find(user); it != byUser_.end()) {
      endBurst(it->second, "user " + user);
      byUser_.erase(it);
    }
    return true;
  }
  const bool disabledNow = !disabled && users_.noteFailure(user, settings_.disableAfter);
  const std::string why = disabled ? "user disabled" : std::string(failure);
  Clock::time_point answerAt;
  {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    Failures& ofUser = byUser_[user];
    Failures& ofPeer = byPeer_[peer];
    const bool userBurstStarts = startsBurst(ofUser, now, "user " + user);
    const bool peerBurstStarts = startsBurst(ofPeer, now, "peer " + peer);
    if (userBurstStarts || peerBurstStarts) {
      HostLog("sign-on refused for user " + user + ": " + why + " (peer " + peer +
              "); further failures of this user or peer are delayed and counted, not logged one by one");
    }
    // The later deadline of the two wins, so whichever of the user or the peer has failed more
    // recently or more often sets the wait.
    answerAt = std::max(countFailure(ofUser, now), countFailure(ofPeer, now));
    if (disabledNow) {
      HostLog("user " + user + " disabled after " + std::to_string(settings_.disableAfter) +
              " failed sign-ons in a row; 'hostemu users enable " + user + "' lets it sign on again");
    }
  }
  // Sleeping outside the lock lets other connections' sign-ons proceed while this refusal is held
  // back.
  sleepUntil_(answerAt);
  return false;
}

bool SignOnGuard::startsBurst(Failures& failures, Clock::time_point now, const std::string& who) {
  if (failures.count > 0 && now - failures.last > settings_.quiet) endBurst(failures, who);
  return failures.count == 0;
}

SignOnGuard::Clock::time_point SignOnGuard::countFailure(Failures& failures, Clock::time_point now) {
  ++failures.count;
  failures.last = now;
  // Refusals queue: each is answered one delay after the previous answer time, not after now, so
  // parallel attempts are spaced out.
  failures.nextAnswer = std::max(now, failures.nextAnswer) + delayAfter(failures.count);
  return failures.nextAnswer;
}

std::chrono::milliseconds SignOnGuard::delayAfter(int failures) const {
  auto delay = settings_.firstDelay;
  // With the defaults, failure 1 waits 500 ms, 2 waits 1000, 3 waits 2000, 4 waits 4000, and 5 and
  // later wait 8000. The loop stops doubling once the longest delay is reached, and min caps an
  // overshoot.
  for (int i = 1; i < failures && delay < settings_.longestDelay; ++i) delay *= 2;
  return std::min(delay, settings_.longestDelay);
}

void SignOnGuard::endBurst(Failures& failures, const std::string& who) {
  if (failures.count > 1) {
    HostLog("failed sign-ons of " + who + " in the last burst: " + std::to_string(failures.count));
  }
  failures = Failures{};
}

}  // namespace hostemu::net
