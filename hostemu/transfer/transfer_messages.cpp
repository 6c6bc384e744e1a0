/*
 * Encodes the server side of the classic transfer wire format. Each message starts with a 4-byte
 * header whose first two bytes are filled in last with the big-endian total length. DescribeField
 * and AppendDescription turn a field definition into its description record. AppendCompressed
 * packs record bytes into literal stretches and blank or repeat runs. MessageWriter cuts a content
 * stream into messages no longer than the negotiated maximum and hands each to a sink.
 */
#include "transfer/transfer_messages.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "storage/ebcdic.h"
#include "storage/host_codec.h"

namespace hostemu::transfer {
namespace {

constexpr std::size_t kHeader = kHeaderSize;


void StartMessage(std::vector<uint8_t>& message) {
  message.assign({0, 0, kHeaderByte2, kHeaderByte3});
}

void EndMessage(std::vector<uint8_t>& message) {
  // The length counts the header too, so five content bytes give 9. Only 16 bits are written.
  byteorder::write16be(message.data(), static_cast<uint16_t>(message.size()));
}

}  // namespace

TransferField DescribeField(const storage::FieldDef& field, const storage::DateTimeFormat& format) {
  using storage::HostType;
  TransferField t;
  t.hostLength = static_cast<std::size_t>(storage::hostLength(field, format));
  t.flags = field.nullable ? kFlagNullCapable : 0;
  switch (field.type) {
    case HostType::Char:
      // A character field's 16-bit host length is split over byte3 and byte4: length 300 gives
      // byte3 1 and byte4 44.
      t.type = field.ccsid == 65535 ? kTypeNotConverted : kTypeCharacter;
      t.byte3 = static_cast<uint8_t>(t.hostLength >> 8);
      t.byte4 = static_cast<uint8_t>(t.hostLength);
      return t;
    case HostType::Zoned:
      t.type = kTypeZoned;
      break;
    case HostType::Packed:
      t.type = kTypePacked;
      break;
    case HostType::Binary:
      t.type = kTypeBinary;
      break;
    case HostType::Date:
      t.type = kTypeDate;
      break;
    case HostType::Time:
      t.type = kTypeTime;
      break;
    case HostType::Timestamp:
      t.type = kTypeTimestamp;
      break;
  }
  // Other types carry decimal positions in byte3 and only the low byte of the host length in
  // byte4.
  t.byte3 = static_cast<uint8_t>(field.decimals);
  t.byte4 = static_cast<uint8_t>(t.hostLength);
  t.digits = static_cast<uint8_t>(field.digits);
  return t;
}

void AppendDescription(const storage::FieldDef& field, const storage::DateTimeFormat& format,
                       std::vector<uint8_t>& out) {
  const TransferField t = DescribeField(field, format);
  std::vector<uint8_t> name = storage::utf8ToEbcdic(field.name);
  name.resize(std::min(name.size(), kMaxNameLength));
  // The record counts its own two length bytes, the five type bytes and the name, so a 6-byte name
  // gives 13. The name length is ORed into the flag byte.
  byteorder::append16be(out, static_cast<uint16_t>(7 + name.size()));
  out.insert(out.end(), {t.type, t.byte3, t.byte4, t.digits, static_cast<uint8_t>(t.flags | name.size())});
  out.insert(out.end(), name.begin(), name.end());
}

void AppendCompressed(std::span<const uint8_t> record, std::vector<uint8_t>& out) {
  // Written through a pointer into room for the worst case (all literal:
  // one count byte per kMaxRun bytes), then cut to what was written; a run
  // takes at most two bytes for three or more.
  const std::size_t start = out.size();
  out.resize(start + record.size() + record.size() / kMaxRun + 1);
  uint8_t* to = out.data() + start;
  std::size_t i = 0;
  std::size_t literalStart = 0;
  const auto flushLiteral = [&](std::size_t end) {
    while (literalStart < end) {
      const std::size_t count = std::min(kMaxRun, end - literalStart);
      *to++ = static_cast<uint8_t>(count);
      std::memcpy(to, record.data() + literalStart, count);
      to += count;
      literalStart += count;
    }
  };
  // Traced on A, B, five host blanks, then C, C, C: A and B are flushed as a literal (count 2, A,
  // B), the blanks become one blank-run byte, and the Cs a repeat byte plus C. The result is six
  // bytes for ten.
  while (i < record.size()) {
    std::size_t run = 1;
    while (i + run < record.size() && record[i + run] == record[i] && run < kMaxRun) ++run;
    // Runs are capped at kMaxRun, and runs of one or two stay in the literal stretch.
    if (run >= 3) {
      flushLiteral(i);
      if (record[i] == kHostBlank) {
        *to++ = static_cast<uint8_t>(kControlBlanks | run);
      } else {
        *to++ = static_cast<uint8_t>(kControlRepeat | run);
        *to++ = record[i];
      }
      i += run;
      literalStart = i;
    } else {
      i += run;
    }
  }
  flushLiteral(record.size());
  out.resize(static_cast<std::size_t>(to - out.data()));
}

MessageWriter::MessageWriter(std::size_t maxMessage, Sink sink)
    : max_(std::clamp<std::size_t>(maxMessage, kHeader + 1, kMaxMessage)), sink_(std::move(sink)) {
  StartMessage(message_);
}

bool MessageWriter::append(std::span<const uint8_t> content) {
  while (!content.empty()) {
    const std::size_t room = max_ - message_.size();
    const std::size_t chunk = std::min(room, content.size());
    message_.insert(message_.end(), content.begin(), content.begin() + static_cast<std::ptrdiff_t>(chunk));
    content = content.subspan(chunk);
    // A message is sent as soon as it is full, so content longer than one message spans several.
    // After a refusal the rest of the content is dropped.
    if (message_.size() == max_ && !emit()) return false;
  }
  return true;
}

// A message holding only its header is not sent, as when the last append filled a message exactly.
bool MessageWriter::finish() { return message_.size() == kHeader || emit(); }

bool MessageWriter::emit() {
  EndMessage(message_);
  const bool ok = sink_(message_);
  StartMessage(message_);
  return ok;
}

// After the header come a 2-byte code, four zero bytes, a 2-byte text length, and the text in host
// code, cut to 1024 bytes.
std::vector<uint8_t> HostMessageBytes(uint16_t code, const std::string& text) {
  std::vector<uint8_t> message;
  StartMessage(message);
  std::vector<uint8_t> host = storage::utf8ToEbcdic(text);
  host.resize(std::min<std::size_t>(host.size(), 1024));
  byteorder::append16be(message, static_cast<uint16_t>(code));
  message.insert(message.end(), {0, 0, 0, 0});
  byteorder::append16be(message, static_cast<uint16_t>(host.size()));
  message.insert(message.end(), host.begin(), host.end());
  EndMessage(message);
  return message;
}

// Checked in order, and the first match wins. CPF9815 falls under the CPF981 prefix as not found,
// SQL0104 under SQL01 as syntax, and an id matching nothing, such as CPF5029, gives the general
// code.
uint16_t CodeForMessage(const storage::HostMessage& message) {
  const std::string& id = message.id;
  if (id == "SQL0204" || id.starts_with("CPF981") || id == "CPF9801" || id == "CPF3142") return kCodeNotFound;
  if (id == "SQL0205" || id == "SQL0206" || id == "SQL0203") return kCodeColumn;
  if (id.starts_with("SQL01") || id.starts_with("SQL00")) return kCodeSyntax;
  if (id == "SQL0551" || id == "CPF2189") return kCodeNotAuthorized;
  return kCodeGeneral;
}

}  // namespace hostemu::transfer
