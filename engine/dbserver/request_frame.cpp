/*
 * Builds one request frame in a caller's buffer that begins with a record length prefix. The
 * constructor writes the fixed header and template. Each add appends one parameter item, a head of
 * LL and code point followed by its body, through reserve, which bounds every item by the buffer
 * and counts it. finish fills in the lengths and the parameter count once the last item is in. A
 * failure is sticky: later adds do nothing and finish returns 0. DataBlockSize and DescriptorSize
 * work out a caller's binary block's span from sizes written inside it.
 */
#include "dbserver/request_frame.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/codepage.h"

namespace engine::dbs {

namespace {

// Frame offsets in the request buffer, which starts with the record length prefix.
constexpr uint32_t kOffLL = kRecordPrefixSize;
// Every field offset is shifted by the record prefix, because the buffer holds the prefix before
// the frame itself.
constexpr uint32_t kOffServerId = kRecordPrefixSize + kOffsetServerId;
constexpr uint32_t kOffCorrelation = kRecordPrefixSize + kOffsetCorrelation;
constexpr uint32_t kOffTemplateLength = kRecordPrefixSize + kOffsetTemplateLength;
constexpr uint32_t kOffRequestId = kRecordPrefixSize + kOffsetRequestId;
constexpr uint32_t kOffBitmap = kRecordPrefixSize + kOffsetReplyBitmap;
constexpr uint32_t kOffHandles = kRecordPrefixSize + kOffsetHandles;
constexpr uint32_t kOffParamCount = kRecordPrefixSize + kOffsetParameterCount;
// Parameters start right after the prefix, fixed header and template.
constexpr uint32_t kFirstParam = kRecordPrefixSize + kFrameFixedSize;

}  // namespace

// Reads the block's own counts in big-endian: rows at 4, columns at 8, indicator size at 10 and
// row size at 12. For example, 2 rows, 3 columns, 2-byte indicators and 8-byte rows give
// kResultDataHeadSize + 12 + 16. A size beyond 32 bits comes back as 0, which addBytes refuses.
uint64_t DataBlockSize(const uint8_t* block) {
  const uint64_t rows = byteorder::read32be(block + 4);
  const uint64_t columns = byteorder::read16be(block + 8);
  const uint64_t indicatorSize = byteorder::read16be(block + 10);
  const uint64_t rowSize = byteorder::read16be(block + 12);
  const uint64_t size = kResultDataHeadSize + rows * columns * indicatorSize + rows * rowSize;
  return size > UINT32_MAX ? 0 : size;
}

// Starts from the field count at offset 4. Each entry begins with its own 16-bit length, read at
// the running size, so entries of 40 and 50 bytes give kDataFormatHeadSize + 90.
uint64_t DescriptorSize(const uint8_t* descriptor) {
  const uint16_t fields = byteorder::read16be(descriptor + 4);
  uint64_t size = kDataFormatHeadSize;
  for (uint16_t i = 0; i < fields; ++i) size += byteorder::read16be(descriptor + size);
  return size;
}

RequestFrame::RequestFrame(std::span<uint8_t> buffer, uint16_t serverId, uint32_t correlation,
                           uint16_t requestId, uint32_t replyBitmap, const Handles& handles,
                           TextToHost textToHost)
    : buffer_(buffer), textToHost_(std::move(textToHost)), length_(kFirstParam) {
  // Zeroes the whole fixed part so unset header and template fields go out as 0. LL and the
  // parameter count stay 0 until finish.
  std::memset(buffer_.data(), 0, kFirstParam);
  uint8_t* f = buffer_.data();
  byteorder::write16be(f + kOffServerId, serverId);
  byteorder::write32be(f + kOffCorrelation, correlation);
  byteorder::write16be(f + kOffTemplateLength, kTemplateSize);
  byteorder::write16be(f + kOffRequestId, requestId);
  byteorder::write32be(f + kOffBitmap, replyBitmap);
  // The handles go out in this order, two bytes each.
  const uint16_t values[] = {handles.returnResultSet, handles.fillResultSet, handles.basedOn, handles.rpb,
                             handles.descriptor};
  for (int i = 0; i < 5; ++i) byteorder::write16be(f + kOffHandles + 2 * i, values[i]);
}

// Every parameter passes through here once. The fit check sets the sticky failure, and count_
// becomes the frame's parameter count.
uint8_t* RequestFrame::reserve(uint32_t n) {
  if (failed_ || n > buffer_.size() - length_) {
    failed_ = true;
    return nullptr;
  }
  uint8_t* at = buffer_.data() + length_;
  length_ += n;
  ++count_;
  return at;
}

void RequestFrame::addHead(uint8_t* at, uint32_t ll, uint16_t codePoint) {
  byteorder::write32be(at, ll);
  byteorder::write16be(at + 4, codePoint);
}

void RequestFrame::addText(uint16_t codePoint, const char* text, ParamKind kind) {
  const std::size_t n = std::strlen(text);
  // Extra body before the text: String carries a CCSID and a length (4 bytes), EbcdicText only a
  // length (2 bytes), and PlainText nothing.
  const uint32_t extra = kind == ParamKind::String ? 4 : kind == ParamKind::EbcdicText ? 2 : 0;
  // The length field is 16 bits, so a longer text fails the frame.
  if (n > UINT16_MAX) {
    failed_ = true;
    return;
  }
  // For example, a String of ABC takes kParamHeadSize + 4 + 3 bytes.
  const uint32_t ll = kParamHeadSize + extra + static_cast<uint32_t>(n);
  uint8_t* at = reserve(ll);
  if (!at) return;
  addHead(at, ll, codePoint);
  uint8_t* body = at + kParamHeadSize;
  if (kind == ParamKind::String) {
    byteorder::write16be(body, ClientCcsid());
    body += 2;
  }
  if (kind != ParamKind::PlainText) {
    byteorder::write16be(body, static_cast<uint16_t>(n));
    body += 2;
  }
  if (kind == ParamKind::EbcdicText) {
    // A missing translator or a failed translation fails the frame after its space is reserved, so
    // finish returns 0.
    if (!textToHost_ || !textToHost_(text, body, static_cast<uint32_t>(n))) failed_ = true;
  } else if (kind == ParamKind::String) {
    // Callers hand over workstation (ANSI) texts; the tag says OEM, so the
    // text goes in the OEM code page, or the server would read "Ø" as
    // another letter.
    platform::CharToOemBuff(text, reinterpret_cast<char*>(body), n);
  } else {
    std::memcpy(body, text, n);
  }
}

void RequestFrame::addBytes(uint16_t codePoint, const uint8_t* bytes, uint64_t size) {
  // A zero size covers the overflow result of DataBlockSize. The upper limit keeps LL within 32
  // bits before reserve checks the buffer.
  if (size == 0 || size > UINT32_MAX - kParamHeadSize) {
    failed_ = true;
    return;
  }
  const uint32_t ll = kParamHeadSize + static_cast<uint32_t>(size);
  uint8_t* at = reserve(ll);
  if (!at) return;
  addHead(at, ll, codePoint);
  std::memcpy(at + kParamHeadSize, bytes, size);
}

void RequestFrame::add(const Param& param) {
  // A null value leaves the parameter out, and after a failure nothing more is added.
  if (!param.value || failed_) return;
  const auto* bytes = static_cast<const uint8_t*>(param.value);
  // Large enough for the longest fixed body, the 12 bytes of CcsidAnd10.
  uint8_t body[14];
  uint32_t bodySize = 0;
  switch (param.kind) {
    case ParamKind::String:
    case ParamKind::EbcdicText:
    case ParamKind::PlainText:
      addText(param.codePoint, static_cast<const char*>(param.value), param.kind);
      return;
    case ParamKind::DataBlock:
      addBytes(param.codePoint, bytes, DataBlockSize(bytes));
      return;
    case ParamKind::Descriptor:
      addBytes(param.codePoint, bytes, DescriptorSize(bytes));
      return;
    case ParamKind::Byte:
      body[0] = *bytes;
      bodySize = 1;
      break;
    case ParamKind::U16:
      byteorder::write16be(body, *static_cast<const uint16_t*>(param.value));
      bodySize = 2;
      break;
    case ParamKind::U32:
      byteorder::write32be(body, *static_cast<const uint32_t*>(param.value));
      bodySize = 4;
      break;
    // Writes the client CCSID whatever the value points at. The pointer only decides that the
    // parameter is sent.
    case ParamKind::Ccsid:
      byteorder::write16be(body, ClientCcsid());
      bodySize = 2;
      break;
    // The client CCSID followed by 4 or 10 bytes copied from the value, 6 or 12 bytes in all.
    case ParamKind::CcsidAnd4:
    case ParamKind::CcsidAnd10:
      byteorder::write16be(body, ClientCcsid());
      bodySize = param.kind == ParamKind::CcsidAnd4 ? 6 : 12;
      std::memcpy(body + 2, bytes, bodySize - 2);
      break;
    case ParamKind::ScrollOption: {
      const uint16_t value = *static_cast<const uint16_t*>(param.value);
      byteorder::write16be(body, value);
      bodySize = 2;
      if (value == sql::kScrollRelative) {  // a distance of 0 follows
        byteorder::write32be(body + 2, 0);
        bodySize = 6;
      }
      break;
    }
  }
  uint8_t* at = reserve(kParamHeadSize + bodySize);
  if (!at) return;
  addHead(at, kParamHeadSize + bodySize, param.codePoint);
  std::memcpy(at + kParamHeadSize, body, bodySize);
}

uint32_t RequestFrame::finish() {
  // A failed frame yields 0, so nothing is sent.
  if (failed_) return 0;
  uint8_t* f = buffer_.data();
  // LL covers the frame without the prefix, while the 16-bit prefix holds the whole record
  // including itself. For example, 120 frame bytes give LL 120 and a prefix of 120 +
  // kRecordPrefixSize.
  const uint32_t ll = length_ - kRecordPrefixSize;
  byteorder::write16be(f, static_cast<uint16_t>(ll + kRecordPrefixSize));
  byteorder::write32be(f + kOffLL, ll);
  // The count is only known now, after every add has gone through reserve.
  byteorder::write16be(f + kOffParamCount, count_);
  return length_;
}

}  // namespace engine::dbs
