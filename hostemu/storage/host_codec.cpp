/*
 * Converts Values to and from the host record form of one field, and normalises values to a
 * field's rules, throwing HostError with host SQL message ids on failure. Numbers take one of two
 * paths: fields of at most 18 digits are fitted straight from text to a 64-bit scaled integer by
 * fitScaled, and longer ones go through digit strings via fitDecimal. FittedDigits hides that
 * choice from the ZONED and PACKED encoders. Decoding first checks the byte count against
 * hostLength and validates zone and sign nibbles. It then returns values through normaliseNumber
 * or normaliseForField, so decoded values take the same form as normalised ones.
 */
#include "storage/host_codec.h"

#include <charconv>
#include <limits>

#include "storage/datetime.h"
#include "storage/decimal.h"
#include "storage/ebcdic.h"

namespace hostemu::storage {
namespace {

// Every failure in this file leaves through here as a HostError carrying the message id,
// first-level text and help text.
[[noreturn]] void fail(std::string id, std::string text, std::string help) {
  throw HostError({std::move(id), std::move(text), std::move(help)});
}

[[noreturn]] void failConversion(const FieldDef& field) {
  fail("SQL0406", "Conversion error on assignment to column " + field.name + ".",
       "The value does not fit the column's digits and decimals, or is not a number.");
}

// position is a 0-based byte index; the message shows it 1-based.
[[noreturn]] void failDecimalData(const FieldDef& field, std::size_t position) {
  fail("SQL0802", "Data conversion or data mapping error.",
       "Field " + field.name + " holds invalid decimal data at byte " +
           std::to_string(position + 1) + ".");
}

[[noreturn]] void failDateTime(const FieldDef& field, const std::string& text) {
  fail("SQL0181", "Value in date, time, or timestamp string not valid.",
       "The value '" + text + "' for column " + field.name + " is not a valid date, time or timestamp.");
}

// An empty or all-blank text gives npos and becomes ""; "AB  " becomes "AB".
std::string rtrimBlanks(std::string text) {
  const auto end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Integers are turned into their decimal text so that every kind shares parseDecimal; any other
// kind, such as Date or Null, leaves n empty and fails with SQL0406.
DecimalNumber numberOf(const FieldDef& field, const Value& value) {
  std::optional<DecimalNumber> n;
  if (value.kind == Value::Kind::Integer)
    n = parseDecimal(std::to_string(value.integer));
  else if (value.kind == Value::Kind::Decimal || value.kind == Value::Kind::String)
    n = parseDecimal(value.text);
  if (!n) failConversion(field);
  return *n;
}

DecimalNumber fittedDecimal(const FieldDef& field, const Value& value) {
  // An integer part with more than digits - decimals digits makes fitDecimal answer nullopt, which
  // is reported as SQL0406.
  auto fitted = fitDecimal(numberOf(field, value), field.digits, field.decimals);
  if (!fitted) failConversion(field);
  return std::move(*fitted);
}

// Numbers of up to this many digits are fitted as 64-bit integers, straight
// from the value; longer ones (up to 31) through exact digit strings.
constexpr int kScaledDigits = 18;

// The value fitted to `digits` (at most kScaledDigits) and the field's
// decimals, as numberOf and fittedDecimal check it.
ScaledDecimal scaledFit(const FieldDef& field, const Value& value, int digits) {
  // The longest int64 text, "-9223372036854775808", has 20 characters, so to_chars always fits
  // here and its ptr marks the end.
  char integer[24];
  std::string_view text;
  if (value.kind == Value::Kind::Integer) {
    text = std::string_view(integer, static_cast<std::size_t>(
                                         std::to_chars(integer, integer + sizeof integer, value.integer).ptr - integer));
  } else if (value.kind == Value::Kind::Decimal || value.kind == Value::Kind::String) {
    text = value.text;
  } else {
    // failConversion never returns, so every path that reaches fitScaled has set text, which may
    // view the local buffer.
    failConversion(field);
  }
  const auto fitted = fitScaled(text, digits, field.decimals);
  if (!fitted) failConversion(field);
  return *fitted;
}

// A BINARY field's value as its scaled integer, checked against its size.
std::int64_t binaryScaled(const FieldDef& field, const Value& value) {
  // A BINARY field is fitted to 18 digits rather than field.digits; the only size limit is the 2-
  // or 4-byte integer range checked below.
  const ScaledDecimal fitted = scaledFit(field, value, kScaledDigits);
  // A magnitude of at most 18 digits is below 2^63, so the cast keeps the value.
  const auto magnitude = static_cast<std::int64_t>(fitted.magnitude);
  const std::int64_t scaled = fitted.negative ? -magnitude : magnitude;
  // The range is asymmetric: BINARY 2 allows -32768 to 32767 in scaled units, so with 2 decimals
  // 327.67 passes and 327.68 fails.
  const std::int64_t limit = field.length == 2 ? std::numeric_limits<std::int16_t>::max()
                                               : std::numeric_limits<std::int32_t>::max();
  if (scaled > limit || scaled < -limit - 1) failConversion(field);
  return scaled;
}

// ZONED and PACKED values come back as fitted decimal text; BINARY values come back as an integer
// when there are no decimals, otherwise as scaled text.
Value normaliseNumber(const FieldDef& field, const Value& value) {
  if (field.type != HostType::Binary) return Value::ofDecimal(formatDecimal(fittedDecimal(field, value)));
  const std::int64_t scaled = binaryScaled(field, value);
  return field.decimals == 0 ? Value::ofInteger(scaled)
                             : Value::ofDecimal(formatScaled(scaled, field.decimals));
}

std::string textOf(const Value& value) {
  return value.kind == Value::Kind::Integer ? std::to_string(value.integer) : value.text;
}

// Used for date and time texts, always converted with the default CCSID.
void appendEbcdicText(const std::string& ascii, std::vector<std::uint8_t>& out) { appendUtf8AsEbcdic(ascii, out); }

// The value fitted to the field, as `width` digit values (0-9, zero-padded
// on the left) and its sign.
class FittedDigits {
 public:
  // The fast path splits the scaled integer into width digits from the right; once the magnitude
  // runs out, rest is 0, which supplies the left padding. For example, magnitude 1250 at width 5
  // gives 0,1,2,5,0.
  FittedDigits(const FieldDef& field, const Value& value, int width) {
    if (field.digits <= kScaledDigits && field.digits <= width && width <= kMaxWidth) {
      const ScaledDecimal n = scaledFit(field, value, field.digits);
      negative_ = n.negative;
      std::uint64_t rest = n.magnitude;
      for (int i = width; i-- > 0; rest /= 10) fast_[i] = static_cast<std::uint8_t>(rest % 10);
      digits_ = {fast_, static_cast<std::size_t>(width)};
    } else {
      const DecimalNumber n = fittedDecimal(field, value);
      negative_ = n.negative;
      for (char c : paddedDigits(n, width)) long_.push_back(static_cast<std::uint8_t>(c - '0'));
      digits_ = long_;
    }
  }
  // digits_ may point into this object's own fast_, so a copy would view the original's array.
  FittedDigits(const FittedDigits&) = delete;
  FittedDigits& operator=(const FittedDigits&) = delete;

  std::span<const std::uint8_t> digits() const { return digits_; }
  bool negative() const { return negative_; }

 private:
  // The largest width in use is a PACKED field's length * 2 - 1; 31 digits give 16 bytes, which
  // makes 31 digits.
  static constexpr int kMaxWidth = 32;
  std::uint8_t fast_[kMaxWidth];
  std::vector<std::uint8_t> long_;
  std::span<const std::uint8_t> digits_;
  bool negative_ = false;
};

// Each digit takes one byte with zone F, except that the last byte takes zone D when the number is
// negative: -12.50 in ZONED(4,2) is F1 F2 F5 D0.
void encodeZoned(const FieldDef& field, const Value& value, std::vector<std::uint8_t>& out) {
  const FittedDigits n(field, value, field.digits);
  const std::span<const std::uint8_t> digits = n.digits();
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const bool last = i + 1 == digits.size();
    const std::uint8_t zone = last && n.negative() ? 0xD0 : 0xF0;
    out.push_back(static_cast<std::uint8_t>(zone | digits[i]));
  }
}

// An odd number of digits and the sign nibble, two to a byte.
void encodePacked(const FieldDef& field, const Value& value, std::vector<std::uint8_t>& out) {
  // The width is odd, leaving one nibble for the sign. PACKED(5,2) is 3 bytes, so -123.45 becomes
  // 12 34 5D. An even digit count such as 4 also gets width 5, with a leading zero digit.
  const FittedDigits n(field, value, field.length * 2 - 1);
  const std::span<const std::uint8_t> digits = n.digits();
  const std::uint8_t sign = n.negative() ? 0x0D : 0x0F;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    // Because the width is odd, only the last byte lacks a second digit, so the sign always lands
    // in its low nibble.
    const std::uint8_t lo = i + 1 < digits.size() ? digits[i + 1] : sign;
    out.push_back(static_cast<std::uint8_t>(digits[i] << 4 | lo));
  }
}

// This writes the two's complement bytes of the scaled value, most significant first: -2 in 2
// bytes becomes FF FE.
void encodeBinary(const FieldDef& field, std::int64_t scaled, std::vector<std::uint8_t>& out) {
  for (int shift = (field.length - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(scaled) >> shift));
}

[[noreturn]] void failTooLong(const FieldDef& field) {
  fail("SQL0404", "Value for column or variable " + field.name + " too long.",
       "The column holds " + std::to_string(field.length) + " characters.");
}

// A text the field's CCSID cannot hold is refused, as the host refuses a
// conversion that would lose characters.
void failUnlessHeld(const FieldDef& field, std::string_view text) {
  const std::size_t position = firstCharacterNotHeld(text, field.ccsid);
  if (position == 0) return;
  fail("SQL0330",
       "Character conversion cannot be performed: character " + std::to_string(position) + " has no counterpart in CCSID " +
           std::to_string(field.ccsid) + ".",
       "The value is refused rather than stored with a substitute character.");
}

// Text without its trailing blanks, as a CHAR value keeps it.
std::string_view trimmedText(const Value& value, std::string& scratch) {
  // scratch keeps the rendered integer alive, because the returned view points into it.
  std::string_view text = value.text;
  if (value.kind == Value::Kind::Integer) text = scratch = std::to_string(value.integer);
  const auto end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// The text in the field's bytes, blank-padded; refused, `out` is as it was.
void encodeChar(const FieldDef& field, std::string_view text, std::vector<std::uint8_t>& out) {
  // start is recorded so that each refusal can truncate out back to its size on entry.
  const std::size_t start = out.size();
  platform::Substitutions lost;
  const std::size_t characters = appendUtf8AsEbcdic(text, out, field.ccsid, &lost);
  // Length is checked before substitutions, so CHAR(3) given "ABCD" fails with SQL0404 even when
  // it also holds an unmappable character.
  if (characters > static_cast<std::size_t>(field.length)) {
    out.resize(start);
    failTooLong(field);
  }
  if (lost.count > 0) {
    out.resize(start);
    failUnlessHeld(field, text);
  }
  // Both checks have passed, so characters is at most length and the pad count cannot underflow.
  out.insert(out.end(), static_cast<std::size_t>(field.length) - characters, kEbcdicBlank);
}

// Dates, times and timestamps are read from their ISO text and written in
// the caller's format; a value that does not read is refused as assignment
// refuses it.
void encodeDateTime(const FieldDef& field, const Value& v, const DateTimeFormat& format,
                    std::vector<std::uint8_t>& out) {
  std::string scratch;
  // A date or time given as an integer is read from its decimal text.
  const std::string_view text = v.kind == Value::Kind::Integer ? (scratch = std::to_string(v.integer)) : v.text;
  if (field.type == HostType::Date) {
    // Dates are read only in ISO form and then written in the caller's format with its separator;
    // timestamps ignore the format.
    if (auto d = parseDate(text, DateFormat::Iso)) return appendEbcdicText(formatDate(*d, format.date, format.dateSeparator), out);
  } else if (field.type == HostType::Time) {
    if (auto t = parseTime(text)) return appendEbcdicText(formatTime(*t, format.time, format.timeSeparator), out);
  } else if (auto m = parseTimestamp(text)) {
    return appendEbcdicText(formatTimestamp(*m), out);
  }
  failDateTime(field, std::string(text));
}

// Every byte must hold a digit. All bytes but the last need zone F, and the last needs a sign zone
// of A or above, where B or D means negative. The digits are joined into text such as "-12.50"
// from F1 F2 F5 D0 with 2 decimals, then refitted by normaliseNumber.
Value decodeZoned(const FieldDef& field, std::span<const std::uint8_t> bytes) {
  DecimalNumber n;
  std::string digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t zone = bytes[i] >> 4, digit = bytes[i] & 0x0F;
    const bool last = i + 1 == bytes.size();
    if (digit > 9 || (!last && zone != 0xF) || (last && zone < 0xA)) failDecimalData(field, i);
    if (last) n.negative = zone == 0xB || zone == 0xD;
    digits.push_back(static_cast<char>('0' + digit));
  }
  // split counts the integer digits: four digits with 2 decimals give "12" and "50".
  const auto split = digits.size() - static_cast<std::size_t>(field.decimals);
  return normaliseNumber(field, Value::ofDecimal((n.negative ? "-" : "") + digits.substr(0, split) +
                                                 "." + digits.substr(split)));
}

// The high nibble of every byte and the low nibble of all but the last byte must be digits; the
// last low nibble is the sign, A or above, with B or D meaning negative.
Value decodePacked(const FieldDef& field, std::span<const std::uint8_t> bytes) {
  std::string digits;
  bool negative = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t hi = bytes[i] >> 4, lo = bytes[i] & 0x0F;
    if (hi > 9) failDecimalData(field, i);
    digits.push_back(static_cast<char>('0' + hi));
    if (i + 1 < bytes.size()) {
      if (lo > 9) failDecimalData(field, i);
      digits.push_back(static_cast<char>('0' + lo));
    } else {
      if (lo < 0xA) failDecimalData(field, i);
      negative = lo == 0xB || lo == 0xD;
    }
  }
  const auto split = digits.size() - static_cast<std::size_t>(field.decimals);
  return normaliseNumber(field, Value::ofDecimal((negative ? "-" : "") + digits.substr(0, split) +
                                                 "." + digits.substr(split)));
}

// The result is not checked against the field again and does not go through normaliseNumber.
Value decodeBinary(const FieldDef& field, std::span<const std::uint8_t> bytes) {
  std::uint64_t raw = 0;
  for (std::uint8_t b : bytes) raw = raw << 8 | b;
  const int bits = static_cast<int>(bytes.size()) * 8;
  std::int64_t value = static_cast<std::int64_t>(raw);
  // The value is sign-extended from the field's width: FF FE reads as raw 65534, whose bit 15 is
  // set, so 65536 is subtracted to give -2.
  if (bits < 64 && (raw >> (bits - 1)) & 1) value -= static_cast<std::int64_t>(1) << bits;
  return field.decimals == 0 ? Value::ofInteger(value)
                             : Value::ofDecimal(formatScaled(value, field.decimals));
}

Value decodeDateTime(const FieldDef& field, const std::string& text, const DateTimeFormat& format) {
  if (field.type == HostType::Date) {
    // Dates are read in the caller's format and handed on as ISO text.
    if (auto d = parseDate(text, format.date)) return Value::ofDate(isoDate(*d));
  } else if (field.type == HostType::Time) {
    if (auto t = parseTime(text)) return Value::ofTime(isoTime(*t));
  } else if (auto m = parseTimestamp(text)) {
    return Value::ofTimestamp(isoTimestamp(*m));
  }
  failDateTime(field, text);
}

}  // namespace

// Only DATE and TIME lengths depend on the format; TIMESTAMP and every other type use
// field.length.
int hostLength(const FieldDef& field, const DateTimeFormat& format) {
  if (field.type == HostType::Date) return dateTextLength(format.date);
  if (field.type == HostType::Time) return kTimeTextLength;
  return field.length;
}

Value defaultValue(const FieldDef& field) {
  switch (field.type) {
    case HostType::Char: return Value::ofString("");
    case HostType::Zoned:
    // Zero is rendered with the field's number of decimals.
    case HostType::Packed: return Value::ofDecimal(formatScaled(0, field.decimals));
    case HostType::Binary:
      return field.decimals == 0 ? Value::ofInteger(0) : Value::ofDecimal(formatScaled(0, field.decimals));
    case HostType::Date: return Value::ofDate("0001-01-01");
    case HostType::Time: return Value::ofTime("00:00:00");
    case HostType::Timestamp: return Value::ofTimestamp("0001-01-01 00:00:00.000000");
  }
  // Reached only for a HostType value outside the listed enumerators.
  return Value::ofString("");
}

Value normaliseForField(const FieldDef& field, const Value& value) {
  // A null passes unchanged only for a nullable field; otherwise it fails with SQL0407.
  if (value.isNull()) {
    if (field.nullable) return value;
    fail("SQL0407", "Null values not allowed in column or variable " + field.name + ".",
         "The column is not null-capable.");
  }
  switch (field.type) {
    case HostType::Char: {
      // Trailing blanks are dropped before counting, and the count is in characters, not bytes:
      // CHAR(2) accepts "AB   ".
      std::string text = rtrimBlanks(textOf(value));
      if (hostCharacterCount(text) > static_cast<std::size_t>(field.length)) failTooLong(field);
      failUnlessHeld(field, text);
      return Value::ofString(std::move(text));
    }
    case HostType::Zoned:
    case HostType::Packed:
    case HostType::Binary: return normaliseNumber(field, value);
    case HostType::Date: {
      if (auto d = parseDate(textOf(value), DateFormat::Iso)) return Value::ofDate(isoDate(*d));
      // A text that does not parse breaks out of the switch to the SQL0181 failure below, as do
      // the TIME and TIMESTAMP cases.
      break;
    }
    case HostType::Time: {
      if (auto t = parseTime(textOf(value))) return Value::ofTime(isoTime(*t));
      break;
    }
    case HostType::Timestamp: {
      if (auto m = parseTimestamp(textOf(value))) return Value::ofTimestamp(isoTimestamp(*m));
      break;
    }
  }
  failDateTime(field, textOf(value));
}

// Each value is checked as normaliseForField checks it and written straight
// from what was read, without rendering the normalised value as text first.
void encodeHostValue(const FieldDef& field, const Value& value, const DateTimeFormat& format,
                     std::vector<std::uint8_t>& out) {
  // A null is written as the type's default whether or not the field is nullable; fallback is
  // built only in that case, and v refers to one or the other.
  Value fallback;
  if (value.isNull()) fallback = defaultValue(field);
  const Value& v = value.isNull() ? fallback : value;
  switch (field.type) {
    case HostType::Char: {
      std::string scratch;
      return encodeChar(field, trimmedText(v, scratch), out);
    }
    case HostType::Zoned: return encodeZoned(field, v, out);
    case HostType::Packed: return encodePacked(field, v, out);
    case HostType::Binary: return encodeBinary(field, binaryScaled(field, v), out);
    // This covers DATE, TIME and TIMESTAMP.
    default: return encodeDateTime(field, v, format, out);
  }
}

Value decodeHostValue(const FieldDef& field, std::span<const std::uint8_t> bytes,
                      const DateTimeFormat& format) {
  // Each decoder relies on this size check, for example decodeZoned's split and decodeBinary's
  // shift.
  if (bytes.size() != static_cast<std::size_t>(hostLength(field, format)))
    fail("SQL0802", "Data conversion or data mapping error.",
         "Field " + field.name + " needs " + std::to_string(hostLength(field, format)) +
             " bytes, not " + std::to_string(bytes.size()) + ".");
  switch (field.type) {
    case HostType::Char:
      // Text is decoded in the field's CCSID; normaliseForField then drops the pad blanks and
      // applies the length and CCSID checks.
      return normaliseForField(field, Value::ofString(ebcdicToUtf8(bytes.data(), bytes.size(), field.ccsid)));
    case HostType::Zoned: return decodeZoned(field, bytes);
    case HostType::Packed: return decodePacked(field, bytes);
    case HostType::Binary: return decodeBinary(field, bytes);
    // Date and time text is decoded with the default CCSID, not field.ccsid.
    default: return decodeDateTime(field, ebcdicToUtf8(bytes.data(), bytes.size()), format);
  }
}

}  // namespace hostemu::storage
