/*
 * Encodes and decodes the router's frames: a type byte, then a big-endian 32-bit body length, then
 * the body. FrameDecoder collects bytes from a stream and yields whole frames. ReadFrame and
 * WriteFrame do the same work directly on a socket descriptor, and ReadFrame works under a
 * deadline. Both decoding paths reject an unknown type or a body above kMaxFrameBody as soon as
 * the header is in. IsWholeRecords checks that a body splits exactly into length-prefixed records.
 */
#include "routerwire/frame.h"

#include "routerwire/socket.h"

namespace routerwire {
namespace {

// Accepted types are 0x01 to 0x05 and 0x10 to 0x14; any other first byte means the peer is not
// speaking this protocol.
bool KnownType(uint8_t type) {
  return (type >= 0x01 && type <= 0x05) || (type >= 0x10 && type <= 0x14);
}

}  // namespace

std::vector<uint8_t> EncodeFrame(FrameType type, std::span<const uint8_t> body) {
  std::vector<uint8_t> frame(kFrameHeaderLength + body.size());
  frame[0] = static_cast<uint8_t>(type);
  byteorder::write32be(frame.data() + 1, static_cast<uint32_t>(body.size()));
  std::copy(body.begin(), body.end(), frame.begin() + kFrameHeaderLength);
  return frame;
}

std::vector<uint8_t> EncodeFrame(FrameType type, std::string_view body) {
  return EncodeFrame(type, std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// When every buffered byte has already been consumed, the buffer is emptied first so it does not
// keep old frames.
void FrameDecoder::append(const uint8_t* data, std::size_t length) {
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + length);
}

std::optional<Frame> FrameDecoder::next() {
  // nullopt means either that more bytes are needed or, with error_ set, that the header is bad;
  // offset_ stays on the bad header.
  if (broken() || buffered() < kFrameHeaderLength) return std::nullopt;
  const uint8_t* header = buffer_.data() + offset_;
  if (!KnownType(header[0])) {
    error_ = "unknown frame type " + std::to_string(header[0]);
    return std::nullopt;
  }
  const uint32_t length = byteorder::read32be(header + 1);
  if (length > kMaxFrameBody) {
    error_ = "frame length " + std::to_string(length) + " above the limit";
    return std::nullopt;
  }
  // The length limit is checked before waiting for the body, so an oversized frame fails at once
  // instead of buffering up to its claimed size.
  if (buffered() < kFrameHeaderLength + length) return std::nullopt;
  const auto bodyStart = buffer_.begin() + static_cast<std::ptrdiff_t>(offset_ + kFrameHeaderLength);
  Frame frame{static_cast<FrameType>(header[0]), std::vector<uint8_t>(bodyStart, bodyStart + length)};
  offset_ += kFrameHeaderLength + length;
  // Erasing the consumed prefix copies the rest, so it is done only after more than 64 KiB has
  // been consumed. For example, after frames totalling 70,000 bytes, those bytes are dropped and
  // offset_ restarts at 0.
  if (offset_ > 64 * 1024) {  // keep the buffer from growing without bound
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  return frame;
}

// Each record starts with a 16-bit big-endian length that counts the whole record, so the loop
// jumps by that length; an empty span counts as whole. For 10 bytes whose first length field is 6,
// the second record starts at 6 and must claim exactly 4.
bool IsWholeRecords(std::span<const uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < kMinRecordLength) return false;
    const std::size_t length = byteorder::read16be(bytes.data() + at);
    if (length < kMinRecordLength || length > kMaxRecordLength || length > bytes.size() - at) return false;
    at += length;
  }
  return true;
}

// The header and body reads share one deadline. The sign-on code compares the texts "timed out"
// and "connection closed" word for word.
std::optional<Frame> ReadFrame(int fd, Deadline deadline, std::string* error) {
  uint8_t header[kFrameHeaderLength];
  bool timedOut = false;
  if (!ReadExactBy(fd, header, sizeof header, deadline, &timedOut)) {
    *error = timedOut ? "timed out" : "connection closed";
    return std::nullopt;
  }
  if (!KnownType(header[0])) {
    *error = "unknown frame type " + std::to_string(header[0]);
    return std::nullopt;
  }
  const uint32_t length = byteorder::read32be(header + 1);
  if (length > kMaxFrameBody) {
    *error = "frame length " + std::to_string(length) + " above the limit";
    return std::nullopt;
  }
  Frame frame{static_cast<FrameType>(header[0]), std::vector<uint8_t>(length)};
  if (!ReadExactBy(fd, frame.body.data(), length, deadline, &timedOut)) {
    *error = timedOut ? "timed out" : "connection closed";
    return std::nullopt;
  }
  return frame;
}

bool WriteFrame(int fd, FrameType type, std::span<const uint8_t> body) {
  const auto frame = EncodeFrame(type, body);
  return SendAll(fd, frame.data(), frame.size());
}

bool WriteFrame(int fd, FrameType type, std::string_view body) {
  const auto frame = EncodeFrame(type, body);
  return SendAll(fd, frame.data(), frame.size());
}

}  // namespace routerwire
