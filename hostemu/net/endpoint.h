// One listening endpoint of the host on 127.0.0.1: accepts connections and
// serves each on a thread of its own, at most `maxConnections` at once; one
// more is refused at once with a sign-on refusal that says so. A failing
// accept (out of descriptors, say) is logged and retried after a pause that
// grows from 10 ms to 1 s, so the endpoint serves again once it can. stop()
// closes the listener, wakes every connection (their sockets are shut down)
// and waits for the threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "routerwire/socket.h"

namespace hostemu::net {

class Endpoint {
 public:
  using Serve = std::function<void(routerwire::Socket)>;

  Endpoint(std::string name, int maxConnections, Serve serve);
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
    bool refused = false;  // only told that the endpoint is busy
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void acceptLoop();
  void reapFinished();
  bool atCapacity() const;
  // Logs a failure, pauses (growing `pause` for the next one) and says
  // whether to go on: false once the endpoint is stopping.
  bool backOff(std::string_view what, int error, std::chrono::milliseconds& pause);
  void refuseBusy(int fd) const;

  std::string name_;
  int maxConnections_;
  Serve serve_;
  routerwire::Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace hostemu::net
