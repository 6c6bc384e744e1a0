// The host's answer to password guessing, on a clock of the test's own:
// refusals are held back by delays that grow, parallel guesses are answered
// one delay after another, a sign-on that succeeds is never held back, and
// the log gets a line per burst, not per attempt.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "net/host_log.h"
#include "net/signon_guard.h"

namespace hostemu::net {
namespace {

using namespace std::chrono_literals;
using Clock = SignOnGuard::Clock;

// Users as the host's storage keeps their standing.
class CountingUsers : public UserDirectory {
 public:
  std::optional<UserSecrets> findUser(const std::string&) const override { return std::nullopt; }
  bool isDisabled(const std::string& user) const override { return disabled_.count(user) != 0; }
  bool noteFailure(const std::string& user, int disableAfter) const override {
    if (++failures_[user] < disableAfter || disableAfter == 0) return false;
    return disabled_.insert(user).second;
  }
  void noteSuccess(const std::string& user) const override { failures_[user] = 0; }

 private:
  mutable std::map<std::string, int> failures_;
  mutable std::set<std::string> disabled_;
};

class SignOnGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHostLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override { SetHostLogSink({}); }

  // How long each attempt's answer was held back, in ms (0: not at all).
  long long attempt(const std::string& user, const std::string& peer, std::string_view failure = "wrong password") {
    answeredAt_ = now_;
    guard_.admit(user, peer, failure);
    return std::chrono::duration_cast<std::chrono::milliseconds>(answeredAt_ - now_).count();
  }

  Clock::time_point now_ = Clock::time_point{} + 1h;
  Clock::time_point answeredAt_;
  CountingUsers users_;
  std::vector<std::string> log_;
  SignOnGuard guard_{users_, SignOnGuardSettings{}, [this] { return now_; },
                     [this](Clock::time_point until) { answeredAt_ = until; }};
};

TEST_F(SignOnGuardTest, DelaysDoubleUpToTheLongestAndParallelGuessesQueue) {
  // One after another (each waits out its answer): 0.5 s, doubling, at most 8 s.
  std::vector<long long> delays;
  for (int i = 0; i < 6; ++i) {
    delays.push_back(attempt("EVE", "10.0.0.9", "unknown user"));
    now_ = answeredAt_;
  }
  EXPECT_EQ(delays, (std::vector<long long>{500, 1000, 2000, 4000, 8000, 8000}));

  // Two guesses at the same moment from elsewhere: the second is answered
  // a further delay after the first, not beside it.
  now_ += 1h;  // quiet: the bursts are over
  EXPECT_EQ(attempt("MALLORY", "10.0.0.7"), 500);
  EXPECT_EQ(attempt("MALLORY", "10.0.0.7"), 1500);
}

TEST_F(SignOnGuardTest, ASuccessIsNeverHeldBackAndStartsTheUsersCountAgain) {
  EXPECT_EQ(attempt("DEMO", "10.0.0.1"), 500);
  now_ = answeredAt_;
  EXPECT_EQ(attempt("DEMO", "10.0.0.1"), 1000);
  now_ = answeredAt_;
  EXPECT_EQ(attempt("DEMO", "10.0.0.2", ""), 0);
  EXPECT_EQ(attempt("DEMO", "10.0.0.2"), 500);  // a fresh peer, and the user's count begun again
}

TEST_F(SignOnGuardTest, FiveFailuresInARowDisableTheUserAndALineIsLoggedPerBurst) {
  for (int i = 0; i < 12; ++i) {
    attempt("DEMO", "10.0.0.1");
    now_ = answeredAt_;
  }
  EXPECT_TRUE(users_.isDisabled("DEMO"));
  EXPECT_GT(attempt("DEMO", "10.0.0.1", ""), 0) << "a disabled user's right password is refused too";
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_NE(log_[0].find("sign-on refused for user DEMO: wrong password (peer 10.0.0.1)"), std::string::npos);
  EXPECT_NE(log_[1].find("user DEMO disabled after 5 failed sign-ons in a row"), std::string::npos);

  // The next burst, after a quiet time, first counts the one before.
  now_ += 1h;
  attempt("DEMO", "10.0.0.1");
  ASSERT_EQ(log_.size(), 5u);
  EXPECT_NE(log_[2].find("failed sign-ons of user DEMO in the last burst: 13"), std::string::npos) << log_[2];
  EXPECT_NE(log_[4].find("user disabled"), std::string::npos) << log_[4];
}

}  // namespace
}  // namespace hostemu::net
