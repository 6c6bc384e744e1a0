/*
 * Turns one row of cell values into a fixed-layout host record and composes the REPLACE statement
 * that sends such records. BuildRecord walks the column entries in order and cuts each field out
 * of the record by its length. It then writes the cell by the field's type: binary through
 * IntegerOf, zoned and packed through NumberOf and the decimal field writers, and text through the
 * ANSI-to-OEM conversion. The name checks guard what goes into the statement, and EntryAtOffset
 * maps a byte offset in a record back to its column entry.
 */
#include "core/export_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/decimal_fields.h"
#include "platform/byte_order.h"
#include "platform/codepage.h"

namespace addin {
namespace {

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '#' || c == '@';
}

// The part of a text after leading blanks and one '+' sign, where numbers
// are read from.
std::string_view NumberStart(const std::string& text) {
  // std::from_chars accepts neither leading whitespace nor a '+' sign, so both are stripped here;
  // a '-' is left for from_chars to read.
  std::string_view view(text);
  view.remove_prefix(std::min(view.find_first_not_of(" \t"), view.size()));
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  return view;
}

// The decimal integer a text begins with (0 when there is none); nullopt
// when it is too large for 64 bits.
std::optional<long long> LeadingInteger(const std::string& text) {
  const std::string_view view = NumberStart(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // Only overflow is told apart: text with no leading digits, such as "abc", reads as 0, and
  // "12abc" or "3.7" read as 12 and 3.
  if (error == std::errc::result_out_of_range) return std::nullopt;
  return error == std::errc() ? value : 0;
}

double LeadingNumber(const std::string& text) {
  const std::string_view view = NumberStart(text);
  double value = 0;
  // The fixed format reads no exponent, so "1e5" gives 1; unreadable text gives 0.
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::fixed);
  return error == std::errc() ? value : 0;
}

// The value a binary field takes, when the cell holds one that fits 64 bits.
std::optional<long long> IntegerOf(const CellValue& cell) {
  if (const auto* number = std::get_if<double>(&cell)) {
    // Doubles are truncated toward zero, so 2.9 and -2.9 become 2 and -2; the 9.2e18 bound keeps
    // the cast inside long long.
    if (!std::isfinite(*number) || std::fabs(*number) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(*number));
  }
  if (const auto* text = std::get_if<std::string>(&cell)) return LeadingInteger(*text);
  if (const auto* integer = std::get_if<int32_t>(&cell)) return *integer;
  if (const auto* logical = std::get_if<bool>(&cell)) return *logical ? 1 : 0;
  // Empty cells and any other kind give 0, so an empty cell sends zero into a binary field.
  return 0;
}

double NumberOf(const CellValue& cell) {
  if (const auto* number = std::get_if<double>(&cell)) return *number;
  if (const auto* text = std::get_if<std::string>(&cell)) return LeadingNumber(*text);
  if (const auto* integer = std::get_if<int32_t>(&cell)) return *integer;
  if (const auto* logical = std::get_if<bool>(&cell)) return *logical ? 1 : 0;
  return 0;
}

std::string TextOf(const CellValue& cell) {
  if (const auto* number = std::get_if<double>(&cell)) return NumberText(*number);
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* integer = std::get_if<int32_t>(&cell)) return std::to_string(*integer);
  if (const auto* logical = std::get_if<bool>(&cell)) return *logical ? "1" : "0";
  return "";
}

bool WriteBinary(std::span<uint8_t> field, const CellValue& cell) {
  const std::optional<long long> value = IntegerOf(cell);
  if (!value) return false;
  // A 2-byte field takes an int16 in little-endian order; a value such as 40000 is refused rather
  // than wrapped.
  if (field.size() == 2) {
    if (*value < std::numeric_limits<int16_t>::min() || *value > std::numeric_limits<int16_t>::max()) return false;
    byteorder::write16le(field.data(), static_cast<uint16_t>(static_cast<int16_t>(*value)));
    return true;
  }
  // Any other width is checked against the int32 range and gets at most the first 4 little-endian
  // bytes of the value.
  if (*value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) return false;
  uint8_t bytes[4];
  byteorder::write32le(bytes, static_cast<uint32_t>(static_cast<int32_t>(*value)));
  std::memcpy(field.data(), bytes, std::min<std::size_t>(field.size(), 4));
  return true;
}

}  // namespace

bool IsHostName(const std::string& name, std::size_t limit) {
  if (name.empty() || name.size() > limit) return false;
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_') return false;
  return std::all_of(name.begin(), name.end(), IsNameCharacter);
}

bool IsLibraryName(const std::string& name) {
  // A leading '*' marks a special value such as *LIBL; the rest is checked with one character
  // less, so the whole stays within the object name limit. A lone "*" fails because the rest is
  // empty.
  if (!name.empty() && name[0] == '*') return IsHostName(name.substr(1), kObjectNameLimit - 1);
  return IsHostName(name, kObjectNameLimit);
}

std::string ComposeReplaceStatement(const std::vector<std::string>& fieldNames, const ExportTarget& target) {
  std::string statement = "REPLACE ";
  for (std::size_t i = 0; i < fieldNames.size(); ++i) {
    statement += fieldNames[i];
    statement += i + 1 < fieldNames.size() ? ", " : " INTO ";
  }
  statement += target.library + "/" + target.file;
  if (!target.member.empty()) statement += "(" + target.member + ")";
  if (target.createMember) {
    statement += " CRTFILE(NO) CRTMBR(YES)";
    if (!target.memberText.empty()) {
      std::string quoted;
      for (const char c : target.memberText) {
        quoted += c;
        // Each apostrophe is doubled, so the text it's becomes 'it''s' inside MBRTEXT.
        if (c == '\'') quoted += '\'';
      }
      statement += " MBRTEXT('" + quoted + "')";
    }
  }
  return statement;
}

std::string NumberText(double value) {
  char text[400];
  // A fractional value prints with six decimals, so 2.5 gives "2.500000"; integral finite values
  // within long long print without a point, so 3.0 gives "3".
  if (std::isfinite(value) && value != std::trunc(value)) {
    std::snprintf(text, sizeof text, "%f", value);
  } else if (std::isfinite(value) && std::fabs(value) < 9.2e18) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  } else {
    // Larger magnitudes and non-finite values fall to "%.0f", which prints 1e19 as
    // 10000000000000000000.
    std::snprintf(text, sizeof text, "%.0f", value);
  }
  return text;
}

std::string OemTextOf(const CellValue& cell, platform::Substitutions* substitutions) {
  // Records carry text in the OEM code page both ways: a query run turns it
  // into the sheet's ANSI text, so a send must turn it back, or "£" would
  // reach the host as "ú" and "ü" not at all.
  return platform::AnsiToOem(TextOf(cell), substitutions);
}

// Returns the first entry whose running end reaches the offset. With lengths 4 and 6, offsets 0 to
// 4 give entry 0 and offsets 5 to 10 give entry 1. Offsets past the end give the last entry, and
// an empty table gives 0.
std::size_t EntryAtOffset(const std::vector<ColumnEntry>& columns, int32_t offset) {
  int64_t end = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    end += std::max(columns[i].length, 0);
    if (offset <= end) return i;
  }
  return columns.empty() ? 0 : columns.size() - 1;
}

std::optional<RecordFault> BuildRecord(const std::vector<ColumnEntry>& columns,
                                       const std::function<CellValue(std::size_t)>& cellAt,
                                       std::span<uint8_t> record, RecordCuts* cuts, RecordCuts* substituted) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnEntry& entry = columns[i];
    const std::size_t length = static_cast<std::size_t>(std::max(entry.length, 0));
    // A negative length counts as 0; the check comes before the field is cut out, so a record that
    // is too short stops at the first entry that overruns it.
    if (position + length > record.size()) return RecordFault{RecordFault::RecordTooLong, i};
    const std::span<uint8_t> field = record.subspan(position, length);
    position += length;
    const CellValue cell = cellAt(i);
    const bool placed = entry.type == TF_TYPE_BINARY || entry.type == TF_TYPE_ZONED || entry.type == TF_TYPE_PACKED ||
                        IsTextType(entry.type);
    // Entries of other types still take their bytes, but those bytes keep whatever the record
    // already held.
    if (!placed) continue;
    if (std::holds_alternative<ErrorCell>(cell) || std::holds_alternative<OtherCell>(cell)) {
      return RecordFault{RecordFault::ErrorValue, i};
    }
    bool fits = true;
    if (entry.type == TF_TYPE_BINARY) {
      fits = WriteBinary(field, cell);
    } else if (entry.type == TF_TYPE_ZONED) {
      fits = NumberToZoned(field, NumberOf(cell), entry.decimals);
    } else if (entry.type == TF_TYPE_PACKED) {
      fits = NumberToPacked(field, NumberOf(cell), entry.decimals);
    } else {
      platform::Substitutions lostToOem;
      const std::string text = OemTextOf(cell, &lostToOem);
      // Counts fields holding characters the OEM code page could not represent, recording only the
      // first such field.
      if (lostToOem.count > 0 && substituted && substituted->count++ == 0) substituted->firstField = i;
      // The text is cut at the field size or at its first zero byte, whichever comes first.
      const std::size_t kept = std::min({text.size(), field.size(), text.find('\0')});
      // Blanks (and zero bytes) beyond the field lose nothing.
      const bool lost = text.find_first_not_of(std::string_view(" \0", 2), kept) != std::string::npos;
      if (lost && cuts && cuts->count++ == 0) cuts->firstField = i;
      // Blanks pad the field, so an empty cell or a short text leaves the rest of the field blank.
      std::fill(field.begin(), field.end(), static_cast<uint8_t>(' '));
      std::memcpy(field.data(), text.data(), kept);
    }
    // The number writers leave the field untouched when they refuse, and the fault names the
    // entry; no later entry is built.
    if (!fits) return RecordFault{RecordFault::DoesNotFit, i};
  }
  return std::nullopt;
}

}  // namespace addin
