// One listening endpoint of the host on 127.0.0.1: accepts connections and
// serves each on a thread of its own. stop() closes the listener, wakes
// every connection (their sockets are shut down) and waits for the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "routerwire/socket.h"

namespace hostemu::net {

class Endpoint {
 public:
  using Serve = std::function<void(routerwire::Socket)>;

  Endpoint(std::string name, Serve serve);
  ~Endpoint();  // stops
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Listens (port 0: any free one); throws std::runtime_error when it cannot.
  void start(uint16_t port);
  void stop();
  uint16_t port() const { return port_; }

 private:
  struct Connection {
    int fd = -1;
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void acceptLoop();
  void reapFinished();

  std::string name_;
  Serve serve_;
  routerwire::Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace hostemu::net
