// The host's endpoints under pressure, over loopback TCP with raw clients: a
// connection cap with a clear refusal, an accept that fails for want of
// descriptors, and a client that stops inside a datastream message.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "net/host_log.h"
#include "routerwire/signon.h"
#include "routerwire/socket.h"
#include "storage/database.h"
#include "storage/users.h"
#include "testsupport/temp_home.h"

namespace {

using Status = routerwire::SignOnResult::Status;

// Generous: only a broken host ever waits this long.
constexpr int kPatienceMillis = 30000;

class EndpointLimitsTest : public ::testing::Test {
 protected:
  void startHost(int maxConnections, int messageTimeoutMillis = 120000) {
    hostemu::net::SetHostLogSink([this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_ += std::string(line) + "\n";
    });
    const auto dataDir = home_.path() / "host";
    {
      auto db = hostemu::storage::Database::open(dataDir);
      hostemu::storage::createUser(*db, "DEMO", "DEMO");
    }
    hostemu::HostOptions options{dataDir, false, 0, 0};
    options.maxConnections = maxConnections;
    options.messageTimeoutMillis = messageTimeoutMillis;
    host_ = std::make_unique<hostemu::Host>(options);
    host_->start();
  }

  void TearDown() override {
    if (host_) host_->stop();
    hostemu::net::SetHostLogSink({});
  }

  routerwire::Socket connect() {
    std::string error;
    auto socket = routerwire::ConnectTcp({"127.0.0.1", host_->databasePort()}, kPatienceMillis, &error);
    EXPECT_TRUE(socket.valid()) << error;
    return socket;
  }

  static routerwire::SignOnResult signOn(int fd) {
    return routerwire::SignOnAsClient(fd, routerwire::EndpointKind::DatabaseServer, std::string(1, '\x05'), "DEMO",
                                      "DEMO", kPatienceMillis);
  }

  std::string hostLog() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  // Waits until the host's log holds `text`; false when it never does.
  bool awaitLog(const std::string& text) {
    const auto deadline = routerwire::DeadlineAfter(kPatienceMillis);
    while (hostLog().find(text) == std::string::npos) {
      if (routerwire::MillisLeft(deadline) == 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  testsupport::TempHome home_;
  std::unique_ptr<hostemu::Host> host_;

 private:
  std::mutex logMutex_;
  std::string log_;
};

// True when the peer ends the connection (rather than the wait timing out).
bool PeerCloses(int fd) {
  uint8_t byte = 0;
  bool timedOut = false;
  while (routerwire::ReadExact(fd, &byte, 1, kPatienceMillis, &timedOut)) {
  }
  return !timedOut;
}

TEST_F(EndpointLimitsTest, OneConnectionOverTheCapIsRefusedClearlyAndALaterOneIsServed) {
  startHost(2);
  std::vector<routerwire::Socket> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(connect());
    ASSERT_EQ(signOn(held.back().fd()).status, Status::Accepted);
  }
  auto extra = connect();
  const auto refused = signOn(extra.fd());
  EXPECT_EQ(refused.status, Status::Refused);
  EXPECT_EQ(refused.refusal, routerwire::Refusal::Busy);
  EXPECT_NE(refused.message.find("The host serves at most 2 connections"), std::string::npos) << refused.message;
  EXPECT_NE(hostLog().find("already serving 2 connections"), std::string::npos) << hostLog();

  // Once one client leaves, a new one is served (the host learns of the
  // departure on its own time, so the client retries until then).
  held.front().close();
  Status later = Status::Failed;
  const auto deadline = routerwire::DeadlineAfter(kPatienceMillis);
  while (later != Status::Accepted && routerwire::MillisLeft(deadline) > 0) {
    auto next = connect();
    later = signOn(next.fd()).status;
    if (later != Status::Accepted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(later, Status::Accepted);
}

TEST_F(EndpointLimitsTest, AnAcceptThatRunsOutOfDescriptorsIsRetriedUntilItSucceeds) {
  startHost(256);
  // The client's socket exists before the descriptors run out; only the
  // host then lacks one (for the accept, or for the connection's server).
  routerwire::Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client.valid());

  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  std::vector<int> filler;
  {
    rlimit lowered = original;
    lowered.rlim_cur = std::min<rlim_t>(original.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(host_->databasePort());
  const bool connected = ::connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const bool failedOnce = connected && awaitLog("Too many open files; retrying in 10 ms");
  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &original);
  ASSERT_TRUE(connected);
  ASSERT_TRUE(failedOnce) << hostLog();

  // The connection that waited through the failures is served, and so is a
  // new one.
  EXPECT_EQ(signOn(client.fd()).status, Status::Accepted) << hostLog();
  auto fresh = connect();
  EXPECT_EQ(signOn(fresh.fd()).status, Status::Accepted);
}

TEST_F(EndpointLimitsTest, AMessageThatStopsAfterItsLengthEndsTheSessionAfterTheBound) {
  startHost(256, 200);
  auto idle = connect();
  ASSERT_EQ(signOn(idle.fd()).status, Status::Accepted);
  auto client = connect();
  ASSERT_EQ(signOn(client.fd()).status, Status::Accepted);

  // A length of 100 and then only 10 bytes of the message.
  std::vector<uint8_t> part(14, 0);
  part[3] = 100;
  ASSERT_TRUE(routerwire::SendAll(client.fd(), part.data(), part.size()));
  EXPECT_TRUE(PeerCloses(client.fd()));
  EXPECT_TRUE(awaitLog("session of DEMO ended: the rest of a message of 100 bytes did not arrive within 200 ms"))
      << hostLog();

  // A session that idles between messages is not ended by the bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(routerwire::WaitReadable(idle.fd(), 0), 0);
}

}  // namespace
