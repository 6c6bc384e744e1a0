/*
 * Measures a bare TCP copy. A listener binds to loopback on a port the kernel picks, and a thread
 * connects and sends every byte. The caller accepts and counts the bytes in 64 KiB reads, and
 * answers whether the count matches.
 */
#include "loopback_copy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <thread>

namespace nvbench {

bool LoopbackCopy(const std::vector<uint8_t>& data) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at zero, so bind takes a free port; getsockname then writes it back into
  // address, which the writer connects to.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listener);
    return false;
  }
  // The writer captures address and data by reference; the join below keeps both alive until it is
  // done.
  std::thread writer([&] {
    const int out = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::size_t sent = 0;
      while (sent < data.size()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = send(out, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    close(out);
  });
  const int in = accept(listener, nullptr, nullptr);
  std::vector<uint8_t> chunk(65536);
  std::size_t received = 0;
  // If accept failed, nothing is read and received stays 0. Empty data gives true: the writer
  // sends nothing and 0 equals 0.
  while (in >= 0 && received < data.size()) {
    const ssize_t n = recv(in, chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  writer.join();
  if (in >= 0) close(in);
  close(listener);
  return received == data.size();
}

}  // namespace nvbench
