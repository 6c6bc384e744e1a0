/*
 * Thin POSIX socket helpers: an owning Socket handle, host:port parsing, IPv4 connect with a
 * timeout, a loopback listener, and reads and writes that block until done. Deadlines are
 * steady-clock time points, and Deadline::max() means no limit. MillisLeft turns a deadline into a
 * poll timeout, and ReadExactBy polls before every recv, so one deadline can span several reads.
 */
#include "routerwire/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <charconv>
#include <cstring>

namespace routerwire {

// Closes any descriptor already held before taking over the other's, which is left at -1.
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

// Gives up ownership without closing; the caller must close the returned descriptor.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Idempotent: fd_ is -1 afterwards, so a second call does nothing.
void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Socket::shutdownBoth() const {
  // Wakes blocked readers and writers while keeping the descriptor open.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::optional<Address> ParseAddress(const std::string& text) {
  // Splits at the last colon, so "db:5000" gives host "db" and port 5000. An empty host, an empty
  // port, trailing characters and port 0 are all refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  unsigned port = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, port);
  if (ec != std::errc() || end != last || port == 0 || port > 65535) return std::nullopt;
  return Address{text.substr(0, colon), static_cast<uint16_t>(port)};
}

namespace {

// A non-blocking connect finishes when the socket turns writable; SO_ERROR then tells whether it
// succeeded.
bool WaitConnected(int fd, int timeoutMillis, std::string* error) {
  pollfd entry{fd, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, timeoutMillis);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    *error = "timed out";
    return false;
  }
  int soError = 0;
  socklen_t length = sizeof soError;
  if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
    *error = std::strerror(soError != 0 ? soError : errno);
    return false;
  }
  return true;
}

}  // namespace

Socket ConnectTcp(const Address& address, int timeoutMillis, std::string* error) {
  addrinfo hints{};
  // IPv4 only, and only the first address found is tried.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    *error = "unknown host " + address.host;
    return Socket();
  }
  Socket socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    *error = std::strerror(errno);
    ::freeaddrinfo(found);
    return Socket();
  }
  // The socket is made non-blocking so timeoutMillis can bound the connect; the original flags are
  // restored once it succeeds.
  const int flags = ::fcntl(socket.fd(), F_GETFL);
  ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
  const int rc = ::connect(socket.fd(), found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  // EINPROGRESS is the normal answer of a non-blocking connect; any other error fails at once.
  if (rc != 0 && errno != EINPROGRESS) {
    *error = std::strerror(errno);
    return Socket();
  }
  if (rc != 0 && !WaitConnected(socket.fd(), timeoutMillis, error)) return Socket();
  ::fcntl(socket.fd(), F_SETFL, flags);
  // Disables Nagle's algorithm so small frames go out without delay.
  SetNoDelay(socket.fd());
  return socket;
}

Socket ListenLoopback(uint16_t port, uint16_t* boundPort, std::string* error) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    *error = std::strerror(errno);
    return Socket();
  }
  int one = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), 64) != 0) {
    *error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return Socket();
  }
  socklen_t length = sizeof address;
  ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  *boundPort = ntohs(address.sin_port);
  return socket;
}

int WaitReadable(int fd, int timeoutMillis) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, timeoutMillis);
  } while (ready < 0 && errno == EINTR);
  // Returns -1 on error, 0 on timeout, and 1 when poll reports the descriptor, which also happens
  // when the peer has closed.
  if (ready < 0) return -1;
  return ready == 0 ? 0 : 1;
}

bool SendAll(int fd, const uint8_t* data, std::size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; partial sends
    // are resumed from where they stopped.
    const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

int MillisLeft(Deadline deadline) {
  if (deadline == Deadline::max()) return -1;
  // Rounds up, so 0.2 ms left waits 1 ms instead of spinning at 0. A passed deadline clamps to 0,
  // and poll then returns at once.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT32_MAX));
}

Deadline DeadlineAfter(int timeoutMillis) {
  // A negative timeout means no limit.
  if (timeoutMillis < 0) return Deadline::max();
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
}

bool ReadExact(int fd, uint8_t* data, std::size_t length, int timeoutMillis, bool* timedOut) {
  return ReadExactBy(fd, data, length, DeadlineAfter(timeoutMillis), timedOut);
}

bool ReadExactBy(int fd, uint8_t* data, std::size_t length, Deadline deadline, bool* timedOut) {
  if (timedOut != nullptr) *timedOut = false;
  while (length > 0) {
    const int ready = WaitReadable(fd, MillisLeft(deadline));
    // timedOut is set only when poll times out; a closed peer or an error leaves it false.
    if (ready == 0 && timedOut != nullptr) *timedOut = true;
    if (ready <= 0) return false;
    const ssize_t got = ::recv(fd, data, length, 0);
    if (got < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed before all the bytes arrived.
    if (got <= 0) return false;
    data += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

std::size_t PendingBytes(int fd) {
  int pending = 0;
  // Returns zero on failure, so callers cannot tell an error from an empty queue.
  if (::ioctl(fd, FIONREAD, &pending) != 0 || pending < 0) return 0;
  return static_cast<std::size_t>(pending);
}

void SetNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SetSendTimeout(int fd, int timeoutMillis) {
  // Splits milliseconds into seconds and microseconds, so 2500 gives 2 s and 500000 µs.
  timeval timeout{timeoutMillis / 1000, (timeoutMillis % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace routerwire
