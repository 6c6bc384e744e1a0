// The host's vocabulary shared by storage, SQL translation and the servers:
// field descriptions with host types, typed values, date and time formats,
// and host messages (message id plus first- and second-level text).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu::storage {

enum class HostType { Char, Zoned, Packed, Binary, Date, Time, Timestamp };

// The host's CCSID for texts; numbers carry no CCSID (0).
inline constexpr int kHostCcsid = 37;

// One field of a record format. `length` is the field's size in the host
// record: characters for CHAR, digits for ZONED, digits / 2 + 1 bytes for
// PACKED, 2 or 4 for BINARY, and 10, 8, 26 for DATE, TIME, TIMESTAMP in ISO
// form (other date formats change the transmitted length, see host_codec.h).
struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  HostType type = HostType::Char;
  int length = 1;
  int digits = 0;    // ZONED, PACKED, BINARY (4 for BINARY 2, 9 for BINARY 4)
  int decimals = 0;  // ZONED, PACKED, BINARY
  int ccsid = kHostCcsid;
  bool nullable = false;
  std::string text;  // description, at most 50 characters

  static FieldDef character(std::string name, int length, std::string text = {});
  static FieldDef zoned(std::string name, int digits, int decimals, std::string text = {});
  static FieldDef packed(std::string name, int digits, int decimals, std::string text = {});
  static FieldDef binary(std::string name, int bytes, int decimals = 0, std::string text = {});
  static FieldDef date(std::string name, std::string text = {});
  static FieldDef time(std::string name, std::string text = {});
  static FieldDef timestamp(std::string name, std::string text = {});
  FieldDef&& orNull() &&;  // the same field, null-capable

  bool isNumeric() const;
  bool operator==(const FieldDef&) const = default;
};

// The host's word for a type as catalog listings show it:
// CHAR, ZONED, PACK, BIN, DATE, TIME, TSTMP.
std::string_view hostTypeWord(HostType type);

// A value as storage and the SQL layer hand it around. Decimal values are
// exact text ("-12.50", always with the field's decimals), dates
// "YYYY-MM-DD", times "HH:MM:SS", timestamps "YYYY-MM-DD HH:MM:SS.ffffff",
// strings UTF-8 without the host's trailing pad blanks.
struct Value {
  enum class Kind { Null, Integer, Decimal, String, Date, Time, Timestamp };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;  // Integer
  std::string text;          // every other kind

  static Value null() { return {}; }
  static Value ofInteger(std::int64_t v) { return {Kind::Integer, v, {}}; }
  static Value ofDecimal(std::string exact) { return {Kind::Decimal, 0, std::move(exact)}; }
  static Value ofString(std::string s) { return {Kind::String, 0, std::move(s)}; }
  static Value ofDate(std::string iso) { return {Kind::Date, 0, std::move(iso)}; }
  static Value ofTime(std::string iso) { return {Kind::Time, 0, std::move(iso)}; }
  static Value ofTimestamp(std::string iso) { return {Kind::Timestamp, 0, std::move(iso)}; }
  bool isNull() const { return kind == Kind::Null; }
  bool operator==(const Value&) const = default;
};

using Row = std::vector<Value>;

// Date and time formats with the codes the OPTIONS request and the server
// attributes use.
enum class DateFormat { Jul = 0, Mdy = 1, Dmy = 2, Ymd = 3, Usa = 4, Iso = 5, Eur = 6, Jis = 7 };
enum class TimeFormat { Hms = 0, Usa = 1, Iso = 2, Eur = 3, Jis = 4 };

struct DateTimeFormat {
  DateFormat date = DateFormat::Iso;
  char dateSeparator = '/';  // used by JUL, MDY, DMY, YMD only
  TimeFormat time = TimeFormat::Iso;
  char timeSeparator = ':';  // used by HMS only
};

// A host message: id such as "SQL0204" or "CPF9812", first-level text,
// second-level (help) text.
struct HostMessage {
  std::string id;
  std::string text;
  std::string help;
};

// Every storage and SQL failure that a client should see is a HostError.
class HostError : public std::runtime_error {
 public:
  explicit HostError(HostMessage message);
  const HostMessage& message() const { return message_; }

 private:
  HostMessage message_;
};

// A host name (library, file, member, field, user): 1 to 10 characters of
// A-Z 0-9 _ # @ $, not starting with a digit or "_". Lower case is accepted
// and folded by callers; this checks the folded form.
bool isValidHostName(std::string_view name);
std::string upperAscii(std::string_view text);

}  // namespace hostemu::storage
