// Small blocking TCP helpers over POSIX sockets, shared by the router's
// modules and the host: every wait is bounded by a timeout, writes never
// raise SIGPIPE, and an interrupted call is retried.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace routerwire {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();
  // Wakes a thread blocked on the socket (both directions end).
  void shutdownBoth() const;

 private:
  int fd_ = -1;
};

struct Address {
  std::string host;
  uint16_t port = 0;
};
// "host:port" (port 1..65535); nullopt when malformed.
std::optional<Address> ParseAddress(const std::string& text);

// Connects within the timeout; on failure an invalid socket and `error`
// says why.
Socket ConnectTcp(const Address& address, int timeoutMillis, std::string* error);
// Listens on 127.0.0.1:port (0: any free port); `boundPort` receives the port.
Socket ListenLoopback(uint16_t port, uint16_t* boundPort, std::string* error);

// Waits until the socket is readable (data or end): 1 readable, 0 timed out,
// -1 failed. timeoutMillis < 0 waits without limit.
int WaitReadable(int fd, int timeoutMillis);
// Writes everything; false when the peer is gone.
bool SendAll(int fd, const uint8_t* data, std::size_t length);
// A point in time after which a wait gives up; Deadline::max() never does.
using Deadline = std::chrono::steady_clock::time_point;
Deadline DeadlineAfter(int timeoutMillis);  // < 0: Deadline::max()
// Milliseconds left until the deadline (0 once it passed, -1 for max()).
int MillisLeft(Deadline deadline);

// Reads exactly `length` bytes, all of them within the timeout (< 0: no
// limit), however slowly they trickle in. False on end of stream, failure or
// timeout; `timedOut` (may be null) tells which.
bool ReadExact(int fd, uint8_t* data, std::size_t length, int timeoutMillis, bool* timedOut = nullptr);
bool ReadExactBy(int fd, uint8_t* data, std::size_t length, Deadline deadline, bool* timedOut = nullptr);
// Bytes received and not yet read (FIONREAD).
std::size_t PendingBytes(int fd);
// Applies a send timeout so that a peer that stops reading cannot hold a
// writer forever.
void SetSendTimeout(int fd, int timeoutMillis);
// Sends each write at once (no Nagle): both sides speak in requests and
// replies, and the tail of a reply held back for the partner's delayed
// acknowledgement costs tens of milliseconds.
void SetNoDelay(int fd);

}  // namespace routerwire
