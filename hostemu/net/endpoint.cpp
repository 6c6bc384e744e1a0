#include "net/endpoint.h"

#include <sys/socket.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "net/host_log.h"

namespace hostemu::net {
namespace {

// A client that stops reading cannot hold a connection thread for longer.
constexpr int kSendTimeoutMillis = 120000;

}  // namespace

Endpoint::Endpoint(std::string name, Serve serve) : name_(std::move(name)), serve_(std::move(serve)) {}

Endpoint::~Endpoint() { stop(); }

void Endpoint::start(uint16_t port) {
  std::string error;
  listener_ = routerwire::ListenLoopback(port, &port_, &error);
  if (!listener_.valid()) throw std::runtime_error(name_ + ": cannot listen on " + error);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

void Endpoint::acceptLoop() {
  while (!stopping_) {
    const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (!stopping_) HostLog(name_ + ": accept failed: " + std::strerror(errno));
      return;
    }
    routerwire::SetSendTimeout(fd, kSendTimeoutMillis);
    std::lock_guard lock(mutex_);
    reapFinished();
    if (stopping_) {
      ::close(fd);
      return;
    }
    // The server gets its own descriptor of the socket; ours stays open
    // until the server is done, so stop() can always shut it down safely.
    const int served = ::dup(fd);
    if (served < 0) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw, served] {
      try {
        serve_(routerwire::Socket(served));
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
