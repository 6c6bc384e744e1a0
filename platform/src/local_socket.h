// Unix-domain stream sockets below the data root's "ipc" folder, for the
// facilities that reach another process of the same user: remote thread
// messages and local automation servers. Both ends check that the peer
// runs as the same user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_order.h"

namespace platform::ipc {

// The "ipc" folder below the data root (owner-only), created on demand.
std::filesystem::path Folder();

// A listening socket at path (a stale file there is replaced); -1 on failure.
int Listen(const std::filesystem::path& path);
// A connection to path; -1 when nobody listens or the peer is another user.
int Connect(const std::filesystem::path& path);
// An accepted connection from the same user, or -1.
int AcceptSameUser(int listener);

// Whole reads and writes with a time limit per operation.
bool ReadExact(int socket, void* data, std::size_t size, int timeoutMs);
bool WriteAll(int socket, const void* data, std::size_t size);

// Frames: a 4-byte little-endian length, then that many bytes (at most
// maxSize; a longer frame is refused).
bool WriteFrame(int socket, const std::vector<uint8_t>& payload);
bool ReadFrame(int socket, std::vector<uint8_t>& payload, std::size_t maxSize, int timeoutMs);

// A bounds-checked little-endian reader over a received frame.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool U8(uint8_t& value) { return Take(value); }
  bool U16(uint16_t& value) { return Take(value); }
  bool U32(uint32_t& value) { return Take(value); }
  bool U64(uint64_t& value) { return Take(value); }
  bool Bytes(std::size_t count, std::vector<uint8_t>& out);
  bool AtEnd() const { return offset_ == size_; }

 private:
  // Reads sizeof(T) little-endian bytes.
  template <typename T>
  bool Take(T& value) {
    if (size_ - offset_ < sizeof(T)) return false;
    value = byteorder::readLittle<T>(data_ + offset_);
    offset_ += sizeof(T);
    return true;
  }

  const uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace platform::ipc
