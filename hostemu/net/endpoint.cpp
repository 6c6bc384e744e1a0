#include "net/endpoint.h"

#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "net/host_log.h"
#include "routerwire/signon.h"

namespace hostemu::net {
namespace {

// A client that stops reading cannot hold a connection thread for longer.
constexpr int kSendTimeoutMillis = 120000;
// Pauses after a failed accept.
constexpr std::chrono::milliseconds kFirstPause{10};
constexpr std::chrono::milliseconds kLongestPause{1000};
// How long a refused client may take to send what it had started, so that
// closing does not reset the connection before it has read the refusal.
constexpr int kRefusalLingerMillis = 5000;

// Errors after which the listener itself is gone; any other is retried.
bool ListenerGone(int error) { return error == EBADF || error == EINVAL || error == ENOTSOCK; }

}  // namespace

Endpoint::Endpoint(std::string name, int maxConnections, Serve serve)
    : name_(std::move(name)), maxConnections_(std::max(maxConnections, 1)), serve_(std::move(serve)) {}

Endpoint::~Endpoint() { stop(); }

void Endpoint::start(uint16_t port) {
  std::string error;
  listener_ = routerwire::ListenLoopback(port, &port_, &error);
  if (!listener_.valid()) throw std::runtime_error(name_ + ": cannot listen on " + error);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

void Endpoint::acceptLoop() {
  auto pause = kFirstPause;
  while (!stopping_) {
    const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (stopping_) return;
      if (ListenerGone(error)) {
        HostLog(name_ + ": accept failed: " + std::strerror(error) + "; no longer listening");
        return;
      }
      if (!backOff("accept failed", error, pause)) return;
      continue;
    }
    routerwire::SetSendTimeout(fd, kSendTimeoutMillis);
    routerwire::SetNoDelay(fd);
    // The server gets its own descriptor of the socket; ours stays open
    // until the server is done, so stop() can always shut it down safely.
    // Without a descriptor to spare the client waits until one is free.
    int served;
    while ((served = ::dup(fd)) < 0) {
      if (!backOff("cannot take on a connection", errno, pause)) {
        ::close(fd);
        return;
      }
    }
    pause = kFirstPause;
    std::lock_guard lock(mutex_);
    reapFinished();
    if (stopping_) {
      ::close(served);
      ::close(fd);
      return;
    }
    const bool refuse = atCapacity();
    if (refuse) {
      HostLog(name_ + ": connection refused: already serving " + std::to_string(maxConnections_) +
              " connections, the most allowed");
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->refused = refuse;
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw, served, refuse] {
      try {
        if (refuse) {
          refuseBusy(served);
        } else {
          serve_(routerwire::Socket(served));
        }
      } catch (const std::exception& e) {
        HostLog(name_ + ": connection failed: " + e.what());
      }
      std::lock_guard inner(mutex_);
      ::close(raw->fd);
      raw->fd = -1;
      raw->done = true;
    });
    connections_.push_back(std::move(connection));
  }
}

bool Endpoint::atCapacity() const {
  const auto serving = std::count_if(connections_.begin(), connections_.end(),
                                     [](const auto& connection) { return !connection->done && !connection->refused; });
  return serving >= maxConnections_;
}

bool Endpoint::backOff(std::string_view what, int error, std::chrono::milliseconds& pause) {
  if (stopping_) return false;
  HostLog(name_ + ": " + std::string(what) + ": " + std::strerror(error) + "; retrying in " +
          std::to_string(pause.count()) + " ms");
  std::unique_lock lock(mutex_);
  if (stopped_.wait_for(lock, pause, [this] { return stopping_.load(); })) return false;
  pause = std::min(pause * 2, kLongestPause);
  return true;
}

void Endpoint::refuseBusy(int fd) const {
  routerwire::Socket socket(fd);
  const std::string why =
      "The host serves at most " + std::to_string(maxConnections_) + " connections at once; try again later.";
  if (!routerwire::SendRefusal(fd, routerwire::Refusal::Busy, why)) return;
  ::shutdown(fd, SHUT_WR);
  const auto deadline = routerwire::DeadlineAfter(kRefusalLingerMillis);
  uint8_t sink[512];
  while (routerwire::WaitReadable(fd, routerwire::MillisLeft(deadline)) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
  }
}

void Endpoint::reapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Endpoint::stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard lock(mutex_);  // so that a pausing acceptor cannot miss the wake-up
  }
  stopped_.notify_all();
  listener_.shutdownBoth();
  if (acceptor_.joinable()) acceptor_.join();
  listener_.close();
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    for (auto& connection : connections_) {
      if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
    }
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection->thread.join();
}

}  // namespace hostemu::net
