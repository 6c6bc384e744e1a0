/*
 * Opens, connects and accepts Unix-domain stream sockets below an owner-only folder, and moves
 * exact byte counts or length-prefixed frames over them. Connect and AcceptSameUser both ask the
 * kernel for the peer's credentials and drop any connection whose user id differs from ours. Reads
 * wait with poll before each recv under a time limit, while writes block until everything is sent.
 * ReadFrame reads the 4-byte little-endian length with Reader, checks it against the caller's
 * limit, and then reads the payload.
 */
#include "local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/data_root.h"

namespace platform::ipc {

namespace {

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string text = path.string();
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // Empty paths, and paths that leave no room for the terminating zero in sun_path, are refused
  // rather than cut short.
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool PeerIsSameUser(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == getuid();
}

bool WaitFor(int socket, short events, int timeoutMs) {
  pollfd entry{socket, events, 0};
  int status;
  do status = poll(&entry, 1, timeoutMs);
  while (status < 0 && errno == EINTR);
  // A hangup or error also counts as ready, so the following recv reports the closed or failed
  // socket; a timeout or poll failure gives false.
  return status > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

}  // namespace

std::filesystem::path Folder() {
  const std::filesystem::path folder = DataRoot() / "ipc";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // The folder is made owner-only even when it already existed.
  chmod(folder.c_str(), 0700);
  return folder;
}

int Listen(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  // A file left at the path by an earlier listener would make bind fail, so it is removed first.
  unlink(path.c_str());
  // The socket file is made owner-only right after bind, and any failed step closes the listener.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(listener, 16) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

int Connect(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connection < 0) return -1;
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !PeerIsSameUser(connection)) {
    close(connection);
    return -1;
  }
  return connection;
}

int AcceptSameUser(int listener) {
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return -1;
  if (!PeerIsSameUser(connection)) {
    close(connection);
    return -1;
  }
  return connection;
}

bool ReadExact(int socket, void* data, std::size_t size, int timeoutMs) {
  auto* bytes = static_cast<uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    // Each wait gets the full timeoutMs anew, so the limit applies to each wait and not to the
    // whole read.
    if (!WaitFor(socket, POLLIN, timeoutMs)) return false;
    const ssize_t count = recv(socket, bytes + done, size - done, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool WriteAll(int socket, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
    const ssize_t count = send(socket, bytes + done, size - done, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool WriteFrame(int socket, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame;
  frame.reserve(payload.size() + 4);
  byteorder::append32le(frame, static_cast<uint32_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return WriteAll(socket, frame.data(), frame.size());
}

bool ReadFrame(int socket, std::vector<uint8_t>& payload, std::size_t maxSize, int timeoutMs) {
  uint8_t header[4];
  if (!ReadExact(socket, header, sizeof header, timeoutMs)) return false;
  uint32_t size = 0;
  Reader(header, sizeof header).U32(size);
  // The length is checked before the resize, so a header cannot make the payload grow beyond
  // maxSize; header bytes 05 00 00 00 announce a 5-byte payload.
  if (size > maxSize) return false;
  payload.resize(size);
  return size == 0 || ReadExact(socket, payload.data(), size, timeoutMs);
}

bool Reader::Bytes(std::size_t count, std::vector<uint8_t>& out) {
  // The check is written as a subtraction so that offset_ plus count cannot wrap around.
  if (size_ - offset_ < count) return false;
  out.assign(data_ + offset_, data_ + offset_ + count);
  offset_ += count;
  return true;
}

}  // namespace platform::ipc
