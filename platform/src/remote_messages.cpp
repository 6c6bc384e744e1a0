// Each endpoint is a socket "thread-<id>.sock" in the data root's ipc
// folder with a listener thread of its own; a message is one frame: name
// length, name, wParam, lParam. The listener answers one byte: 1 posted,
// 0 refused.
#include "platform/remote_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "local_socket.h"

namespace platform {

namespace {

// Limit in milliseconds for reading a frame on the listener side and for waiting for the one-byte
// answer on the sender side.
constexpr int kIoTimeoutMs = 2000;
// One length byte, the longest allowed name, and two 8-byte parameters.
constexpr std::size_t kMaxFrame = 1 + kMaxRemoteMessageName + 16;

// Open and PostRemoteThreadMessage both build the path from the system thread id, which is how a
// sender finds a listener: thread 4211 listens at "thread-4211.sock".
std::filesystem::path EndpointPath(uint32_t systemThread) {
  return ipc::Folder() / ("thread-" + std::to_string(systemThread) + ".sock");
}

struct RemoteMessage {
  std::string name;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// The length is stored in one byte. PostRemoteThreadMessage checks the name size before this is
// called. For "Ping" the frame is 1 + 4 + 16 = 21 bytes.
std::vector<uint8_t> EncodeMessage(std::string_view name, WPARAM wParam, LPARAM lParam) {
  std::vector<uint8_t> out(1 + name.size());
  out[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), out.begin() + 1);
  byteorder::append64le(out, static_cast<uint64_t>(wParam));
  byteorder::append64le(out, static_cast<uint64_t>(lParam));
  return out;
}

// Rejects a zero length, a short frame and any bytes left after lParam. message is written only on
// success.
bool DecodeMessage(const std::vector<uint8_t>& frame, RemoteMessage& message) {
  ipc::Reader reader(frame.data(), frame.size());
  uint8_t length = 0;
  std::vector<uint8_t> name;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  if (!reader.U8(length) || length == 0 || !reader.Bytes(length, name) || !reader.U64(wParam) ||
      !reader.U64(lParam) || !reader.AtEnd()) {
    return false;
  }
  message.name.assign(name.begin(), name.end());
  message.wParam = static_cast<WPARAM>(wParam);
  message.lParam = static_cast<LPARAM>(lParam);
  return true;
}

}  // namespace

// The kernel's thread id from the gettid syscall, narrowed to 32 bits. Posting itself uses the
// platform id from GetCurrentThreadId.
uint32_t SystemThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

struct RemoteMessageEndpoint::Listener {
  std::filesystem::path path;
  int socket = -1;
  int stopPipe[2] = {-1, -1};
  ThreadId owner = 0;
  std::thread thread;

  // A failed poll, such as one broken by a signal, is simply retried. The stop pipe is checked
  // first, so a stop request wins over a waiting connection.
  void Serve() {
    for (;;) {
      pollfd entries[2] = {{socket, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      if (poll(entries, 2, -1) < 0) continue;
      if (entries[1].revents != 0) return;
      if (entries[0].revents & POLLIN) Receive();
    }
  }

  // Each connection is served to completion before the next poll, so a slow sender holds the
  // listener up to the I/O timeout. The answer is 0 when reading, decoding or posting fails. The
  // name becomes a message number through RegisterWindowMessage and is posted to the owner thread.
  void Receive() {
    const int connection = ipc::AcceptSameUser(socket);
    if (connection < 0) return;
    std::vector<uint8_t> frame;
    RemoteMessage message;
    uint8_t posted = 0;
    if (ipc::ReadFrame(connection, frame, kMaxFrame, kIoTimeoutMs) && DecodeMessage(frame, message)) {
      posted = PostThreadMessage(owner, RegisterWindowMessage(message.name), message.wParam, message.lParam) ? 1 : 0;
    }
    ipc::WriteAll(connection, &posted, 1);
    close(connection);
  }

  // The thread is woken through the pipe and joined before any descriptor is closed, so Serve
  // never polls a closed one. The socket file is removed only when path was kept, which Open
  // clears when Listen failed.
  ~Listener() {
    if (thread.joinable()) {
      const uint8_t stop = 1;
      (void)!write(stopPipe[1], &stop, 1);
      thread.join();
    }
    for (int fd : {socket, stopPipe[0], stopPipe[1]}) {
      if (fd >= 0) close(fd);
    }
    if (!path.empty()) unlink(path.c_str());
  }
};

// Must run on the thread that is to receive the messages, since both the owner and the socket path
// come from the calling thread. On failure the partly built listener is destroyed and nullptr
// returned.
std::unique_ptr<RemoteMessageEndpoint> RemoteMessageEndpoint::Open() {
  std::unique_ptr<RemoteMessageEndpoint> endpoint(new RemoteMessageEndpoint);
  endpoint->systemThread_ = SystemThreadId();
  auto listener = std::make_unique<Listener>();
  listener->owner = GetCurrentThreadId();
  listener->path = EndpointPath(endpoint->systemThread_);
  listener->socket = ipc::Listen(listener->path);
  if (listener->socket < 0) {
    listener->path.clear();  // someone else's file, or none: leave it
    return nullptr;
  }
  if (pipe2(listener->stopPipe, O_CLOEXEC) != 0) return nullptr;
  // The thread starts only after every descriptor is set. The raw pointer stays valid because
  // moving the unique_ptr does not move the Listener, and its destructor joins the thread.
  listener->thread = std::thread([raw = listener.get()] { raw->Serve(); });
  endpoint->listener_ = std::move(listener);
  return endpoint;
}

RemoteMessageEndpoint::~RemoteMessageEndpoint() = default;

// A synchronous round trip. It is true only when a listener answered 1, and false for a bad name,
// no listener, a write or read failure, or a timeout.
bool PostRemoteThreadMessage(uint32_t systemThreadId, std::string_view registeredName, WPARAM wParam,
                             LPARAM lParam) {
  if (registeredName.empty() || registeredName.size() > kMaxRemoteMessageName) return false;
  const int connection = ipc::Connect(EndpointPath(systemThreadId));
  if (connection < 0) return false;
  uint8_t posted = 0;
  const bool sent = ipc::WriteFrame(connection, EncodeMessage(registeredName, wParam, lParam)) &&
                    ipc::ReadExact(connection, &posted, 1, kIoTimeoutMs);
  close(connection);
  return sent && posted == 1;
}

}  // namespace platform
