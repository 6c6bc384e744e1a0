// The router's own framing between a workstation and the host (both
// endpoints): every frame is a 1-byte type, a 4-byte big-endian body length
// and the body. Sign-on frames open every connection; on the APPC endpoint
// conversation frames follow; on the database-server endpoint the
// datastream follows unframed. router/README.md describes each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"
#include "routerwire/socket.h"

namespace routerwire {

enum class FrameType : uint8_t {
  // Conversation (APPC endpoint).
  Data = 0x01,           // flags byte, then whole logical records
  RequestToSend = 0x02,  // empty
  SendError = 0x03,      // empty
  ErrorAck = 0x04,       // empty: the partner saw our send-error; purging ends
  Deallocate = 0x05,     // one byte: 0 normal, 1 abend
  // Sign-on (both endpoints).
  SignOnStart = 0x10,     // endpoint kind, target length, target, SCRAM client-first-message
  SignOnChallenge = 0x11, // SCRAM server-first-message
  SignOnProof = 0x12,     // SCRAM client-final-message
  SignOnAccepted = 0x13,  // SCRAM server-final-message ("v=...")
  SignOnRefused = 0x14,   // reason byte, message text
};

// Data frame flag: the sender turns the conversation around after the data.
constexpr uint8_t kDataFlagTurn = 0x01;

constexpr std::size_t kFrameHeaderLength = 5;
// Bounds every frame a peer may send; senders cut longer runs of records
// into several data frames.
constexpr std::size_t kMaxFrameBody = 128 * 1024;
// Logical records: a 2-byte length that counts itself, at most 0x7FFF.
constexpr std::size_t kMinRecordLength = 2;
constexpr std::size_t kMaxRecordLength = 0x7FFF;

struct Frame {
  FrameType type;
  std::vector<uint8_t> body;
};

std::vector<uint8_t> EncodeFrame(FrameType type, std::span<const uint8_t> body);
std::vector<uint8_t> EncodeFrame(FrameType type, std::string_view body);

// Splits received bytes into frames. A frame of an unknown type or with a
// body above kMaxFrameBody poisons the decoder: the connection has lost its
// framing and must be closed.
class FrameDecoder {
 public:
  void append(const uint8_t* data, std::size_t length);
  // The next whole frame, or nullopt when more bytes are needed or the
  // stream is broken (see error()).
  std::optional<Frame> next();
  bool broken() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t buffered() const { return buffer_.size() - offset_; }
  // Bytes of memory the decoder keeps.
  std::size_t held() const { return buffer_.capacity(); }

 private:
  std::vector<uint8_t> buffer_;
  std::size_t offset_ = 0;
  std::string error_;
};

// Whether `bytes` is a sequence of whole logical records.
bool IsWholeRecords(std::span<const uint8_t> bytes);

// Reads one whole frame from a blocking socket by the deadline; nullopt on
// end, failure, timeout or a malformed header (`error` says which).
std::optional<Frame> ReadFrame(int fd, Deadline deadline, std::string* error);
bool WriteFrame(int fd, FrameType type, std::span<const uint8_t> body);
bool WriteFrame(int fd, FrameType type, std::string_view body);

}  // namespace routerwire
