/*
 * Takes a received reply apart into a Reply. ParseReplyHeader reads the fixed header, and
 * ParseReply checks the header's LL and template length against the bytes in hand, reads the error
 * class and return code, then walks the parameter items that follow the template. Each item body
 * gets its own DataStreamReader bounded by that item's LL, so the helpers for message texts, data
 * formats and result data cannot read into the next item. Any failure refuses the whole reply.
 * Result data is recorded as offsets into the reply's bytes, so the caller must keep those bytes.
 */
#include "dbserver/reply.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace engine::dbs {

namespace {

// Reads a CCSID, then the text. Message ids carry no length of their own and take kMessageIdSize
// bytes, while the level texts carry a 16-bit length. On a short body it returns false and leaves
// out as it was.
bool ParseTextItem(DataStreamReader& body, bool hasLength, std::optional<MessageText>& out) {
  MessageText text;
  text.ccsid = body.u16();
  const uint32_t n = hasLength ? body.u16() : kMessageIdSize;
  const std::span<const uint8_t> bytes = body.bytes(n);
  if (!body.ok()) return false;
  text.bytes.assign(bytes.begin(), bytes.end());
  out = std::move(text);
  return true;
}

bool ParseFormat(DataStreamReader& body, std::optional<DataFormat>& out) {
  DataFormat format;
  body.skip(4);  // consistency token
  format.fieldCount = body.u16();
  format.recordSize = body.u16();
  // Checking the count against the bytes in hand before resize stops a forged field count from
  // allocating entries the body cannot fill. For example, 100 remaining bytes allow at most one
  // 54-byte entry.
  if (!body.ok() || body.remaining() / kFieldEntrySize < format.fieldCount) return false;
  format.fields.resize(format.fieldCount);
  for (FieldEntry& f : format.fields) {
    body.skip(2);
    f.sqlType = body.u16();
    f.length = body.u16();
    f.scale = body.u16();
    f.precision = body.u16();
    f.ccsid = body.u16();
    body.skip(8);
    // The length is clamped to the 30-byte name buffer, so a stated 40 becomes 30.
    f.nameLength = std::min<uint16_t>(body.u16(), sizeof f.name);
    f.nameCcsid = body.u16();
    const std::span<const uint8_t> name = body.bytes(sizeof f.name);
    if (!body.ok()) return false;
    std::copy(name.begin(), name.end(), f.name);
  }
  out = std::move(format);
  return true;
}

bool ParseResultData(DataStreamReader& body, std::size_t bodyOffset, std::optional<ResultData>& out) {
  ResultData data;
  body.skip(4);  // consistency token
  data.rowCount = body.u32();
  data.columnCount = body.u16();
  data.indicatorSize = body.u16();
  data.rowSize = body.u16();
  if (!body.ok()) return false;
  // The products are computed in 64 bits and cannot wrap, since even the largest counts stay below
  // 2^64. The second test subtracts only after the first has shown that the indicators fit.
  const uint64_t indicators = uint64_t{data.rowCount} * data.columnCount * data.indicatorSize;
  const uint64_t rows = uint64_t{data.rowCount} * data.rowSize;
  if (indicators > body.remaining() || rows > body.remaining() - indicators) return false;
  // Offsets are relative to the whole reply, because bodyOffset is where this item's body starts.
  // For example, 3 rows of 2 columns with 2-byte indicators give 12 indicator bytes, and 10-byte
  // rows start 12 bytes after the indicators and span 30.
  data.indicatorOffset = bodyOffset + body.position();
  data.indicatorBytes = indicators;
  data.rowOffset = data.indicatorOffset + indicators;
  data.rowBytes = rows;
  body.skip(indicators + rows);
  out = data;
  return true;
}

}  // namespace

// Reads 4+2+2+4+4+2+2 = 20 bytes. Past the end the reader yields zeros, and ok() reports the
// shortfall.
bool ParseReplyHeader(std::span<const uint8_t> bytes, ReplyHeader& header) {
  DataStreamReader r(bytes);
  header.length = r.u32();
  header.headerId = r.u16();
  header.serverId = r.u16();
  header.instance = r.u32();
  header.correlation = r.u32();
  header.templateLength = r.u16();
  header.replyId = r.u16();
  return r.ok();
}

bool ParseReply(std::span<const uint8_t> bytes, Reply& reply) {
  // Reset so that items of an earlier reply never carry over. On a false return the reply may
  // still hold items parsed before the failure.
  reply = Reply{};
  if (!ParseReplyHeader(bytes, reply.header) || reply.header.length != bytes.size()) return false;
  // The lower bound comes before the fixed-offset reads below. The upper bound keeps start within
  // the bytes.
  if (reply.header.templateLength < kTemplateSize ||
      reply.header.templateLength > bytes.size() - kHeaderSize) {
    return false;
  }
  reply.errorClass = byteorder::read16be(bytes.data() + kOffsetErrorClass);
  reply.returnCode = byteorder::read32be(bytes.data() + kOffsetReturnCode);

  const std::size_t start = kHeaderSize + reply.header.templateLength;
  DataStreamReader r(bytes.subspan(start));
  while (!r.atEnd()) {
    const uint32_t ll = r.u32();
    const uint16_t codePoint = r.u16();
    // LL counts the item's own head, so a value below kParamHeadSize is malformed, and the body
    // must fit in what is left.
    if (!r.ok() || ll < kParamHeadSize || ll - kParamHeadSize > r.remaining()) return false;
    // An empty item is skipped, since its head is already consumed.
    if (ll == kParamHeadSize) continue;  // an item without data
    // Taken before r.bytes moves the cursor past the body, so it marks where the body starts
    // within the whole reply.
    const std::size_t bodyOffset = start + r.position();
    DataStreamReader body(r.bytes(ll - kParamHeadSize));
    bool ok = true;
    // A repeated item replaces the earlier one. Bytes that a helper leaves unread at the end of an
    // item are ignored.
    switch (codePoint) {
      case kCpMessageId: ok = ParseTextItem(body, false, reply.messageId); break;
      case kCpFirstLevelText: ok = ParseTextItem(body, true, reply.firstLevel); break;
      case kCpSecondLevelText: ok = ParseTextItem(body, true, reply.secondLevel); break;
      case kCpDataFormat:
      case kCpParameterMarkerFormat: ok = ParseFormat(body, reply.format); break;
      case kCpResultData: ok = ParseResultData(body, bodyOffset, reply.data); break;
      // An unknown code point refuses the whole reply rather than being skipped.
      default: return false;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace engine::dbs
