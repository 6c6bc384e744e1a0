// The classic transfer protocol from the server's side: data-stream
// messages (a 2-byte length that counts itself, 0x14 0x08, content), field
// description records with the transfer type codes, record compression,
// and host messages (a 16-bit code and a text).
//
// Transfer type codes of field descriptions: 0 not converted (CHAR with
// CCSID 65535), 1 binary, 2 character, 3 zoned, 4 packed, 11 date, 12 time,
// 13 timestamp. Dates, times and timestamps travel as host text in the
// conversation's date and time format; the workstation converts 11 to 13
// like character fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "protocols/classic_transfer.h"
#include "storage/host_types.h"

namespace hostemu::transfer {

// The protocol's vocabulary (types, statuses, header bytes), shared with
// the engine that speaks it.
using namespace ::classicwire;

// Host codes that come back to the caller, besides the protocol's REPLACE
// warning. Warnings stay below 0x2000; errors use 0x6xxx, which no
// workstation code uses. The high byte of an error is never a success status.
inline constexpr uint16_t kCodeGeneral = 0x6000;
inline constexpr uint16_t kCodeSyntax = 0x6104;               // SQL0104 and other texts not understood
inline constexpr uint16_t kCodeNotFound = 0x6204;             // library, file, member not found
inline constexpr uint16_t kCodeColumn = 0x6206;               // unknown or ambiguous field
inline constexpr uint16_t kCodeNotAuthorized = 0x6551;        // the file's authority refuses the user
inline constexpr uint16_t kCodeDataError = 0x6302;            // a received record does not fit its fields
inline constexpr uint16_t kCodeLimit = 0x6008;                // too many fields, or a record too long
inline constexpr uint16_t kCodeNotSupported = 0x6999;         // an unknown request or a level too low

// Fields the protocol can carry to the workstation.
inline constexpr std::size_t kMaxFields = 255;

// A field description's transfer bytes for a field under a date format.
struct TransferField {
  uint8_t type = kTypeCharacter;
  uint8_t byte3 = 0;  // length high byte (types 0 and 2) or decimal positions
  uint8_t byte4 = 0;  // length (low byte)
  uint8_t digits = 0;
  uint8_t flags = 0;  // kFlagNullCapable
  std::size_t hostLength = 0;
};
TransferField DescribeField(const storage::FieldDef& field, const storage::DateTimeFormat& format);

// Appends the description record of a field.
void AppendDescription(const storage::FieldDef& field, const storage::DateTimeFormat& format,
                       std::vector<uint8_t>& out);

// Appends `record` compressed: runs of host blanks, runs of another
// repeated byte, and literal stretches.
void AppendCompressed(std::span<const uint8_t> record, std::vector<uint8_t>& out);

// Cuts a stream of content bytes into messages of at most `maxMessage`
// bytes and hands each finished message on.
class MessageWriter {
 public:
  using Sink = std::function<bool(std::span<const uint8_t> message)>;
  MessageWriter(std::size_t maxMessage, Sink sink);
  // False once the sink refused a message (the client stopped reading).
  bool append(std::span<const uint8_t> content);
  bool finish();  // sends what is gathered

 private:
  bool emit();
  std::size_t max_;
  Sink sink_;
  std::vector<uint8_t> message_;
};

// One message holding a host code and its text (in host code).
std::vector<uint8_t> HostMessageBytes(uint16_t code, const std::string& text);
// The code a storage or SQL message maps to.
uint16_t CodeForMessage(const storage::HostMessage& message);

}  // namespace hostemu::transfer
