// Building one request frame of the database server's datastream in a
// fixed buffer: record length prefix, header, template, then parameters of
// the kinds the request operations use. The builder refuses (and remembers)
// any parameter that would not fit the buffer, so an oversized request is
// never written past its end and is never sent.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

#include "dbserver/datastream.h"

namespace engine::dbs {

enum class ParamKind : uint8_t {
  String,        // client CCSID, length, text (zero-terminated argument)
  EbcdicText,    // length, text translated to host form (zero-terminated argument)
  PlainText,     // the text alone (zero-terminated argument)
  Byte,          // uint8_t
  U16,           // uint16_t
  U32,           // uint32_t
  Ccsid,         // the client CCSID, whatever the argument holds
  CcsidAnd4,     // client CCSID + the argument's first 4 bytes
  CcsidAnd10,    // client CCSID + the argument's first 10 bytes
  ScrollOption,  // uint16_t; the value 7 adds a relative distance of 0
  DataBlock,     // parameter data block, length from its own header
  Descriptor,    // parameter marker format, length from its entries
};

// One parameter of an operation's table; a null value leaves it out.
struct Param {
  uint16_t codePoint;
  ParamKind kind;
  const void* value;
};

// A slot of a block of optional parameters (RPBs, server attributes).
struct SlotSpec {
  uint16_t codePoint;
  ParamKind kind;
};

struct Handles {
  uint16_t returnResultSet = 0;
  uint16_t fillResultSet = 0;
  uint16_t basedOn = 0;
  uint16_t rpb = 0;
  uint16_t descriptor = 0;
};

// Size of a caller's parameter data block, from its header (big-endian):
// 14 + rows x columns x indicator size + rows x row size. 0 when the size
// does not fit in 32 bits.
uint64_t DataBlockSize(const uint8_t* block);
// Size of a descriptor: 8 plus the 2-byte lengths that open its entries.
uint64_t DescriptorSize(const uint8_t* descriptor);

class RequestFrame {
 public:
  using TextToHost = std::function<bool(const char* source, uint8_t* target, uint32_t n)>;

  // Clears the first 40 bytes of the frame and writes header and template.
  RequestFrame(std::span<uint8_t> buffer, uint16_t serverId, uint32_t correlation, uint16_t requestId,
               uint32_t replyBitmap, const Handles& handles, TextToHost textToHost);

  void add(const Param& param);
  void add(std::initializer_list<Param> params) {
    for (const Param& p : params) add(p);
  }

  // Writes LL, prefix and parameter count; returns the frame length
  // (LL + 2), or 0 when a parameter did not fit or could not be translated.
  uint32_t finish();

 private:
  uint8_t* reserve(uint32_t n);
  void addHead(uint8_t* at, uint32_t ll, uint16_t codePoint);
  void addText(uint16_t codePoint, const char* text, ParamKind kind);
  void addBytes(uint16_t codePoint, const uint8_t* bytes, uint64_t size);

  std::span<uint8_t> buffer_;
  TextToHost textToHost_;
  uint32_t length_;
  uint16_t count_ = 0;
  bool failed_ = false;
};

}  // namespace engine::dbs
