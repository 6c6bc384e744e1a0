// The engine's side of the host database server's datastream: the shared
// vocabulary of the protocol, the buffer size, the client's CCSID, and
// DataStreamReader, through which replies are read: it never believes a
// length it has not checked against the bytes in hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "protocols/datastream.h"

namespace engine::dbs {

// The protocol's vocabulary (server identifiers, request ids, code points,
// bitmap bits) is shared with the host stand-in; this folder uses it as
// dbs::kServerSql, dbs::sql::kStreamFetch and so on.
using namespace ::datastream;

constexpr uint32_t kBufferSize = 32767;  // request and receive buffers

// Client text is tagged with the CCSID of the workstation's OEM code page
// (437, 850, 852, ...), which is what it is written in; the server converts
// by that tag.
inline uint16_t ClientCcsid() { return static_cast<uint16_t>(platform::OemCodePage().number()); }

// A cursor over received bytes: every read checks that its bytes are there
// and otherwise marks the reader failed and returns zeros, so that a parser
// can read a whole structure and check ok() once.
class DataStreamReader {
 public:
  explicit DataStreamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - position_ : 0; }
  bool atEnd() const { return position_ == bytes_.size(); }

  uint8_t u8() { const uint8_t* p = take(1); return p ? p[0] : 0; }
  uint16_t u16() { const uint8_t* p = take(2); return p ? byteorder::read16be(p) : 0; }
  uint32_t u32() { const uint8_t* p = take(4); return p ? byteorder::read32be(p) : 0; }
  // The next n bytes (empty span and failure when they are not all there).
  std::span<const uint8_t> bytes(std::size_t n) {
    const uint8_t* p = take(n);
    return p ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
  }
  void skip(std::size_t n) { take(n); }
  void fail() { ok_ = false; }

 private:
  const uint8_t* take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - position_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = bytes_.data() + position_;
    position_ += n;
    return p;
  }

  std::span<const uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace engine::dbs
