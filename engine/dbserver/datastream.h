// Wire vocabulary of the host database server's datastream: frame offsets,
// server identifiers, reply code points, and the two small helpers every
// piece of this folder uses to touch big-endian numbers. Reading replies
// goes through DataStreamReader, which never believes a length it has not
// checked against the bytes in hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_order.h"
#include "platform/codepage.h"


namespace engine::dbs {

// Request families: server identifier in the header, server type at sign-on.
constexpr uint16_t kServerSql = 0xE004;
constexpr uint16_t kServerNdb = 0xE005;
constexpr uint16_t kServerRoi = 0xE006;
constexpr uint8_t kServerTypeSql = 5;
constexpr uint8_t kServerTypeRoi = 6;
constexpr uint8_t kServerTypeNdb = 7;

constexpr uint32_t kBufferSize = 32767;      // request and receive buffers
constexpr uint32_t kHeaderSize = 20;         // LL .. template length .. request id
constexpr uint32_t kTemplateSize = 20;
constexpr uint32_t kFrameFixedSize = kHeaderSize + kTemplateSize;  // LL of a request without parameters
constexpr uint32_t kParamHeadSize = 6;       // LL (4) + code point (2)
// Client text is tagged with the CCSID of the workstation's OEM code page
// (437, 850, 852, ...), which is what it is written in; the server converts
// by that tag.
inline uint16_t ClientCcsid() { return static_cast<uint16_t>(platform::OemCodePage().number()); }
constexpr uint16_t kHostCcsid = 37;
constexpr uint32_t kEndOfData = 704;         // return code that ends the rows of a fetch
constexpr uint16_t kRequestCommit = 0x1807;   // SQL family: end the unit of work, keeping its changes
constexpr uint16_t kRequestRollback = 0x1808; // SQL family: end the unit of work, undoing its changes

// Reply code points.
constexpr uint16_t kCpMessageId = 0x3801;
constexpr uint16_t kCpFirstLevelText = 0x3802;
constexpr uint16_t kCpSecondLevelText = 0x3803;
constexpr uint16_t kCpDataFormat = 0x3805;
constexpr uint16_t kCpResultData = 0x3806;
constexpr uint16_t kCpParameterMarkerFormat = 0x3808;

constexpr uint32_t kFieldEntrySize = 54;     // one entry of a data format
constexpr uint32_t kDataFormatHeadSize = 8;  // token (4), field count (2), record size (2)
constexpr uint32_t kResultDataHeadSize = 14; // token, rows, columns, indicator size, row size

// Server type that reads a reply carrying this server identifier; 0 for an
// identifier no family uses.
constexpr uint8_t ServerTypeOf(uint16_t serverId) {
  switch (serverId) {
    case kServerSql: return kServerTypeSql;
    case kServerNdb: return kServerTypeNdb;
    case kServerRoi: return kServerTypeRoi;
    default: return 0;
  }
}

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
