// A host that goes silent mid-transfer (stopped, or behind a stalled relay)
// must not hold a call for ever: every wait ends after the router's
// ReceiveTimeout with the communication error and a text saying what timed
// out, and the caller's progress callback runs while it waits. A relay
// between the router and the host stand-in stops forwarding on request.
// This is its own test program: it sets a short ReceiveTimeout for the
// whole process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "routercore/config.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

using nvclient::CallResult;
using nvclient::Conversation;
using nvclient::DemoEnvironment;
using nvclient::TransferEngine;

// Forwards TCP connections from its own port to the target port on
// loopback until stalled; stalled, it keeps every connection open and
// moves no byte in either direction.
class StallRelay {
 public:
  explicit StallRelay(uint16_t target) : target_(target) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("relay cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~StallRelay() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    for (std::thread& t : threads_) t.join();
    ::close(listener_);
    for (int fd : sockets_) ::close(fd);
  }
  uint16_t port() const { return port_; }
  void stall() { stalled_ = true; }
  // Lets `bytes` more bytes come from the host, then stalls: a reply that
  // stops half-way.
  void stallAfterHostBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    hostBudget_ = bytes;
  }
  void resume() {
    std::lock_guard lock(mutex_);
    hostBudget_ = kUnlimited;
    stalled_ = false;
  }

 private:
  void AcceptLoop() {
    for (;;) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(target_);
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(client);
        ::close(server);
        return;
      }
      sockets_.push_back(client);
      sockets_.push_back(server);
      threads_.emplace_back([this, client, server] { Pump(client, server, false); });
      threads_.emplace_back([this, client, server] { Pump(server, client, true); });
    }
  }
  void Pump(int from, int to, bool fromHost) {
    char bytes[16384];
    while (!stopping_) {
      if (stalled_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      pollfd entry{from, POLLIN, 0};
      if (::poll(&entry, 1, 10) <= 0 || stalled_) continue;  // bytes that arrive once stalled stay put
      std::size_t room = sizeof bytes;
      if (fromHost) {
        std::lock_guard lock(mutex_);
        room = std::min(room, hostBudget_);
        if (room == 0) {
          stalled_ = true;
          continue;
        }
      }
      const ssize_t got = ::recv(from, bytes, room, 0);
      if (fromHost && got > 0) {
        std::lock_guard lock(mutex_);
        if (hostBudget_ != kUnlimited) hostBudget_ -= static_cast<std::size_t>(got);
      }
      if (got <= 0) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(to, bytes + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
      }
    }
  }

  uint16_t target_;
  uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stopping_{false};
  static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
  std::size_t hostBudget_ = kUnlimited;  // under mutex_
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::thread acceptor_;
  std::vector<std::thread> threads_;  // the pumps, added by the acceptor
};

constexpr const char* kStalledSocket = "STALLSOC";
constexpr const char* kStalledAppc = "STALLAPP";

std::atomic<int> progressCalls{0};
void CountProgress() { ++progressCalls; }

class HostWait : public testsupport::HostSuite<> {
 protected:
  static void SetUpTestSuite() {
    HostSuite::SetUpTestSuite();
    engine_ = new TransferEngine;
    platform::WritePrivateProfileString("Router", "ReceiveTimeout", "1", routercore::kConfigFile);
  }
  static void TearDownTestSuite() {
    delete engine_;
    HostSuite::TearDownTestSuite();
  }
  // Relays of their own for each test: a stalled relay stays stalled.
  void SetUp() override {
    socketRelay_ = std::make_unique<StallRelay>(environment_->host().databasePort());
    appcRelay_ = std::make_unique<StallRelay>(environment_->host().appcPort());
    const std::string host = "127.0.0.1:";
    ASSERT_TRUE(routercore::WriteSystem({kStalledSocket, host + std::to_string(socketRelay_->port()), 16}, false));
    ASSERT_TRUE(routercore::WriteSystem({kStalledAppc, host + std::to_string(appcRelay_->port()), 1}, false));
  }

  struct Path {
    const char* name;
    const char* system;
    bool databaseServer;
  };
  static constexpr Path kPaths[] = {{"socket link", kStalledSocket, true},
                                    {"APPC link, database server", kStalledAppc, true},
                                    {"APPC link, classic stream", kStalledAppc, false}};

  void SelectUntilTheHostFallsSilent(const std::function<void(StallRelay&)>& silence);

  static void ExpectTimedOut(const CallResult& r) {
    EXPECT_EQ(r.rc, TF_RC_COMM_ERROR);
    EXPECT_NE(r.text().find("ReceiveTimeout"), std::string::npos) << r.text();
    EXPECT_NE(r.text().find("No answer from the host"), std::string::npos) << r.text();
  }

  static TransferEngine* engine_;
  std::unique_ptr<StallRelay> socketRelay_;
  std::unique_ptr<StallRelay> appcRelay_;
};

TransferEngine* HostWait::engine_ = nullptr;

// Starts the big SELECT on each path, silences both relays with `silence`
// and reads on: what already arrived is delivered, then the wait for more
// ends with the timeout's text while the progress callback runs, and ending
// the request does not wait again.
void HostWait::SelectUntilTheHostFallsSilent(const std::function<void(StallRelay&)>& silence) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    DemoEnvironment::PreferDatabaseServer(path.databaseServer);
    uint32_t id = 0;
    const std::string system = std::string("SYSTEM(") + path.system + ")";
    ASSERT_EQ(engine_->call(&id, TF_START_REQUEST, "SELECT * FROM NORVDEMO/BIGFILE", system.c_str(), 0).rc,
              TF_RC_OK);
    silence(*socketRelay_);
    silence(*appcRelay_);
    progressCalls = 0;
    CallResult r;
    for (int records = 0; records <= 100000; ++records) {
      r = engine_->call(&id, TF_GET_RECORD, {}, system.c_str(), 1, CountProgress);
      if (r.rc != TF_RC_OK) break;
    }
    ExpectTimedOut(r);
    EXPECT_GT(progressCalls.load(), 0);
    // The conversation's wait has ended: ending the request does not wait
    // a second timeout (a wait would call the progress callback).
    progressCalls = 0;
    engine_->call(&id, TF_END_REQUEST, {}, system.c_str(), 0, CountProgress);
    EXPECT_EQ(progressCalls.load(), 0) << "ending the request waited for the silent host again";
    engine_->call(&id, TF_END_CONVERSATION, {}, system.c_str(), 0);
    socketRelay_->resume();
    appcRelay_->resume();
  }
}

TEST_F(HostWait, SelectFromAHostThatFallsSilentEndsAfterTheReceiveTimeout) {
  SelectUntilTheHostFallsSilent([](StallRelay& relay) { relay.stall(); });
}

// The rest of a reply is waited for as long as a reply, and the same text
// says why the call ended.
TEST_F(HostWait, AReplyThatStopsHalfWayEndsAfterTheReceiveTimeout) {
  SelectUntilTheHostFallsSilent([](StallRelay& relay) { relay.stallAfterHostBytes(1000); });
}

TEST_F(HostWait, ReplaceToAHostThatFallsSilentEndsAfterTheReceiveTimeout) {
  Conversation source(*engine_, nvclient::kSocketSystem);
  ASSERT_EQ(source.start("SELECT * FROM QGPL/CUSTOMER").rc, TF_RC_OK);
  const auto rows = source.records(1);
  ASSERT_FALSE(rows.empty());
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    DemoEnvironment::PreferDatabaseServer(path.databaseServer);

    uint32_t id = 0;
    const std::string system = std::string("SYSTEM(") + path.system + ")";
    ASSERT_EQ(engine_->call(&id, TF_START_REQUEST, "REPLACE * INTO QGPL/CUSTOMER(ARCHIVE)", system.c_str(), 0).rc,
              TF_RC_OK);
    socketRelay_->stall();
    appcRelay_->stall();
    progressCalls = 0;
    // The database server answers each record; the classic stream waits for
    // the host's verdict when the request ends.
    CallResult r;
    for (const auto& row : rows) {
      r = engine_->callWithLength(&id, TF_SEND_RECORD,
                                  std::string_view(reinterpret_cast<const char*>(row.data()), row.size()), 0,
                                  system.c_str(), 1, CountProgress);
      if (r.rc != TF_RC_OK) break;
    }
    if (r.rc == TF_RC_OK) r = engine_->call(&id, TF_END_REQUEST, {}, system.c_str(), 0, CountProgress);
    ExpectTimedOut(r);
    EXPECT_GT(progressCalls.load(), 0);
    engine_->call(&id, TF_END_CONVERSATION, {}, system.c_str(), 0);
    socketRelay_->resume();
    appcRelay_->resume();
  }
}

}  // namespace
