/*
 * Reads request messages into a Request and builds reply messages with ReplyBuilder. ParseRequest
 * checks the LL against the message size and reads the header and template at fixed offsets. It
 * then walks the parameters (4-byte length, 2-byte code point, body) into a multimap, and the
 * Request accessors decode one parameter on demand. ReplyBuilder starts from a header that echoes
 * the request's server id and correlation, then appends parameters after the template in the order
 * they are added. finish patches the total length in, so it must be the last call, and setError
 * must come before addMessage for an error to force the message items.
 */
#include "dbserver/wire.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "storage/ebcdic.h"
#include "storage/host_codec.h"

namespace hostemu::dbserver {

namespace {

// The cut is made after conversion to EBCDIC, so the limit counts host bytes, not UTF-8
// characters.
constexpr std::size_t kMaxMessageText = 1024;  // bytes of a message text the host sends

// Client text by the CCSID it is tagged with, as the server converts it: an
// EBCDIC CCSID or the client's workstation code page (437, 850, 852, ...).
// An unknown tag is read as 437, the protocol's own.
std::string Decode(uint16_t ccsid, const uint8_t* data, std::size_t n) {
  // A host CCSID goes to the EBCDIC converter with that CCSID; any other tag is looked up as a
  // workstation code page.
  if (storage::isHostCcsid(ccsid)) return storage::ebcdicToUtf8(data, n, ccsid);
  const platform::CodePage* page = platform::CodePage::Find(ccsid);
  if (!page) page = platform::CodePage::Find(kDefaultClientCcsid);
  return page->toUtf8(std::string_view(reinterpret_cast<const char*>(data), n));
}

// Converts to EBCDIC, then cuts or pads with EBCDIC blanks to exactly width bytes; e.g. "AB" at
// width 7 gives the two characters and five blanks.
std::vector<uint8_t> HostPadded(const std::string& text, std::size_t width) {
  std::vector<uint8_t> out = storage::utf8ToEbcdic(text);
  out.resize(width, storage::kEbcdicBlank);
  return out;
}

}  // namespace

// With a repeated code point this is one of its entries; the pointer is into params and lives as
// long as the Request.
const std::vector<uint8_t>* Request::param(uint16_t codePoint) const {
  const auto it = params.find(codePoint);
  return it == params.end() ? nullptr : &it->second;
}

std::optional<std::string> Request::text(uint16_t codePoint) const {
  const std::vector<uint8_t>* p = param(codePoint);
  // Layout is 2-byte CCSID, 2-byte length, then text, so fewer than 4 bytes cannot hold the head.
  if (!p || p->size() < 4) return std::nullopt;
  const uint16_t n = byteorder::read16be(p->data() + 2);
  // The length must fit in the bytes after the head; e.g. a 10-byte body with length 7 is refused
  // (only 6 remain), while length 5 reads 5 bytes and ignores the last.
  if (n > p->size() - 4) return std::nullopt;
  return Decode(byteorder::read16be(p->data()), p->data() + 4, n);
}

std::optional<std::string> Request::ebcdicText(uint16_t codePoint) const {
  const std::vector<uint8_t>* p = param(codePoint);
  // Unlike text there is no CCSID here: a 2-byte length, then the bytes, converted without a CCSID
  // argument.
  if (!p || p->size() < 2) return std::nullopt;
  const uint16_t n = byteorder::read16be(p->data());
  if (n > p->size() - 2) return std::nullopt;
  return storage::ebcdicToUtf8(p->data() + 2, n);
}

std::optional<uint16_t> Request::u16(uint16_t codePoint) const {
  const std::vector<uint8_t>* p = param(codePoint);
  // Only the first two bytes are read; a longer body is accepted as it is (u32 likewise reads
  // four).
  if (!p || p->size() < 2) return std::nullopt;
  return byteorder::read16be(p->data());
}

std::optional<uint32_t> Request::u32(uint16_t codePoint) const {
  const std::vector<uint8_t>* p = param(codePoint);
  if (!p || p->size() < 4) return std::nullopt;
  return byteorder::read32be(p->data());
}

std::optional<Request> ParseRequest(std::span<const uint8_t> m) {
  // The leading 4 bytes must equal the whole message size, and the message must hold a full header
  // and template, which keeps every fixed-offset read below in range.
  if (m.size() < kHeaderSize + kTemplateSize || byteorder::read32be(m.data()) != m.size()) return std::nullopt;
  Request r;
  r.serverId = byteorder::read16be(&m[kOffsetServerId]);
  r.correlation = byteorder::read32be(&m[kOffsetCorrelation]);
  const uint16_t templateLength = byteorder::read16be(&m[kOffsetTemplateLength]);
  r.requestId = byteorder::read16be(&m[kOffsetRequestId]);
  // A template longer than kTemplateSize is allowed and its extra bytes skipped, since parameters
  // start after templateLength, but it may not run past the message.
  if (templateLength < kTemplateSize || templateLength > m.size() - kHeaderSize) return std::nullopt;
  r.bitmap = byteorder::read32be(&m[kOffsetReplyBitmap]);
  for (int i = 0; i < 5; ++i) r.handles[i] = byteorder::read16be(&m[kOffsetHandles + 2 * i]);
  std::size_t at = kHeaderSize + templateLength;
  while (at < m.size()) {
    // A trailing fragment shorter than a parameter head refuses the whole message.
    if (m.size() - at < kParamHeadSize) return std::nullopt;
    const uint32_t ll = byteorder::read32be(&m[at]);
    // ll counts its own head, so ll equal to kParamHeadSize is an empty body; a smaller ll is
    // refused, which also guarantees at advances on every pass.
    if (ll < kParamHeadSize || ll > m.size() - at) return std::nullopt;
    // Repeated code points are all kept in the multimap.
    r.params.emplace(byteorder::read16be(&m[at + 4]),
                     std::vector<uint8_t>(m.begin() + at + kParamHeadSize, m.begin() + at + ll));
    at += ll;
  }
  return r;
}

FormatField DescribeField(const storage::FieldDef& field, const storage::DateTimeFormat& format) {
  using storage::HostType;
  FormatField f;
  f.name = field.name;
  // The length is the field's host length under the given date/time format, narrowed to 16 bits.
  f.length = static_cast<uint16_t>(storage::hostLength(field, format));
  // Only character and date/time fields carry a CCSID; numeric fields keep kNoCcsid.
  f.ccsid = kNoCcsid;
  switch (field.type) {
    case HostType::Char: f.sqlType = kSqlTypeChar; f.ccsid = static_cast<uint16_t>(field.ccsid); break;
    case HostType::Packed: f.sqlType = kSqlTypePacked; break;
    case HostType::Zoned: f.sqlType = kSqlTypeZoned; break;
    case HostType::Binary: f.sqlType = kSqlTypeBinary; break;
    case HostType::Date: f.sqlType = kSqlTypeDate; f.ccsid = kHostCcsid; break;
    case HostType::Time: f.sqlType = kSqlTypeTime; f.ccsid = kHostCcsid; break;
    case HostType::Timestamp: f.sqlType = kSqlTypeTimestamp; f.ccsid = kHostCcsid; break;
  }
  // Scale and precision stay zero for non-numeric fields.
  if (field.isNumeric()) {
    f.scale = static_cast<uint16_t>(field.decimals);
    f.precision = static_cast<uint16_t>(field.digits);
  }
  if (field.nullable) f.sqlType |= kSqlTypeNullable;
  return f;
}

// Header and template start zeroed, so error class, return code, bitmap and handles read zero
// until set, and the LL stays zero until finish.
ReplyBuilder::ReplyBuilder(const Request& request) : request_(request), bytes_(kHeaderSize + kTemplateSize, 0) {
  uint8_t* h = bytes_.data();
  byteorder::write16be(h + kOffsetServerId, request.serverId);
  byteorder::write32be(h + kOffsetCorrelation, request.correlation);
  byteorder::write16be(h + kOffsetTemplateLength, kTemplateSize);
  byteorder::write16be(h + kOffsetRequestId, kReplyId);
}

// Written into the template, where addMessage reads the error class back.
void ReplyBuilder::setError(uint16_t errorClass, uint32_t returnCode) {
  byteorder::write16be(bytes_.data() + kOffsetErrorClass, errorClass);
  byteorder::write32be(bytes_.data() + kOffsetReturnCode, returnCode);
}

void ReplyBuilder::param(uint16_t codePoint, std::span<const uint8_t> body) {
  // The parameter's LL counts the 6-byte head plus the body.
  byteorder::append32be(bytes_, static_cast<uint32_t>(kParamHeadSize + body.size()));
  byteorder::append16be(bytes_, codePoint);
  bytes_.insert(bytes_.end(), body.begin(), body.end());
}

void ReplyBuilder::addMessage(const storage::HostMessage& message) {
  // An error reply carries its message whatever the bitmap asked for (the
  // stream fetch asks for none): without it the client could not say why.
  const bool error = byteorder::read16be(bytes_.data() + kOffsetErrorClass) != 0;
  // A nonzero error class asks for id and both texts; otherwise only the items whose bits the
  // request set are added.
  const uint32_t wanted = error ? (kWantMessageId | kWantFirstLevelText | kWantSecondLevelText) : request_.bitmap;
  if (wanted & kWantMessageId) {
    std::vector<uint8_t> body;
    byteorder::append16be(body, kHostCcsid);
    // The id is blank-padded or cut to kMessageIdSize host bytes after its CCSID.
    const std::vector<uint8_t> id = HostPadded(message.id, kMessageIdSize);
    body.insert(body.end(), id.begin(), id.end());
    param(kCpMessageId, body);
  }
  // The first-level text comes before the second-level text, and both use the same CCSID, length,
  // text layout.
  const struct {
    uint32_t bit;
    uint16_t codePoint;
    const std::string* text;
  } texts[] = {{kWantFirstLevelText, kCpFirstLevelText, &message.text},
               {kWantSecondLevelText, kCpSecondLevelText, &message.help}};
  for (const auto& item : texts) {
    if (wanted & item.bit) {
      std::vector<uint8_t> host = storage::utf8ToEbcdic(*item.text);
      // The length written next is that of the cut text, so it always matches the bytes that
      // follow.
      host.resize(std::min(host.size(), kMaxMessageText));
      std::vector<uint8_t> body;
      byteorder::append16be(body, kHostCcsid);
      byteorder::append16be(body, static_cast<uint16_t>(host.size()));
      body.insert(body.end(), host.begin(), host.end());
      param(item.codePoint, body);
    }
  }
}

void ReplyBuilder::addFormat(uint16_t codePoint, const std::vector<FormatField>& fields) {
  // The body continues with the field count, the record size and one entry per field.
  std::vector<uint8_t> body(4, 0);  // consistency token
  uint32_t recordSize = 0;
  for (const FormatField& f : fields) recordSize += f.length;
  byteorder::append16be(body, static_cast<uint16_t>(fields.size()));
  // The record size is the sum of field lengths capped at 0xFFFF; e.g. three 40000-byte fields sum
  // to 120000 and are sent as 65535.
  byteorder::append16be(body, static_cast<uint16_t>(std::min<uint32_t>(recordSize, 0xFFFF)));
  for (const FormatField& f : fields) {
    byteorder::append16be(body, kFieldEntrySize);
    for (uint16_t v : {f.sqlType, f.length, f.scale, f.precision, f.ccsid}) byteorder::append16be(body, v);
    // Eight zero bytes sit between the CCSID and the name length in each entry.
    body.resize(body.size() + 8, 0);
    const std::vector<uint8_t> name = HostPadded(f.name, kFieldNameSize);
    // The name length counts the converted name before padding, capped at kFieldNameSize, so "ABC"
    // reports 3 while the padded name fills kFieldNameSize.
    const std::size_t nameLength = std::min<std::size_t>(storage::utf8ToEbcdic(f.name).size(), kFieldNameSize);
    byteorder::append16be(body, static_cast<uint16_t>(nameLength));
    byteorder::append16be(body, kHostCcsid);
    body.insert(body.end(), name.begin(), name.end());
  }
  param(codePoint, body);
}

void ReplyBuilder::addResultData(uint32_t rowCount, uint16_t columns, uint16_t rowSize,
                                 const std::vector<uint8_t>& indicators, const std::vector<uint8_t>& rows) {
  // Written straight into the reply: the block's bytes are copied once.
  const std::size_t bodySize = kResultDataHeadSize + indicators.size() + rows.size();
  // One reservation for head and body avoids repeated growth while the rows are inserted.
  bytes_.reserve(bytes_.size() + kParamHeadSize + bodySize);
  byteorder::append32be(bytes_, static_cast<uint32_t>(kParamHeadSize + bodySize));
  byteorder::append16be(bytes_, kCpResultData);
  // Four zero bytes precede the row count in the result data head.
  bytes_.insert(bytes_.end(), 4, 0);
  byteorder::append32be(bytes_, rowCount);
  byteorder::append16be(bytes_, columns);
  byteorder::append16be(bytes_, kIndicatorSize);
  byteorder::append16be(bytes_, rowSize);
  bytes_.insert(bytes_.end(), indicators.begin(), indicators.end());
  bytes_.insert(bytes_.end(), rows.begin(), rows.end());
}

std::vector<uint8_t> ReplyBuilder::finish() {
  // The first four bytes get the final size; bytes_ is moved out, so the builder holds no reply
  // afterwards.
  byteorder::write32be(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  return std::move(bytes_);
}

}  // namespace hostemu::dbserver
