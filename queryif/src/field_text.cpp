/*
 * Turns zoned and packed decimal fields into text and doubles, and formats numbers printf-style.
 * The text builders walk the bytes, keep only digit characters or digit nibbles, and place the
 * sign and decimal point themselves. TextToDouble then parses the result. The formatters clamp
 * width and precision so their fixed buffers suffice.
 */
#include "field_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace nvdxl32 {
namespace {

// The sign nibble value that marks a negative number in both zoned and packed fields.
constexpr uint8_t kNegativeSign = 0xB;

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
char Digit(unsigned value) { return static_cast<char>('0' + value); }

// Widths and precisions beyond any host field would only make huge texts.
constexpr int kMaxWidth = 64;
int Clamp(int value) { return std::clamp(value, 0, kMaxWidth); }

}  // namespace

// Example: bytes '1', '2', 0xB3 with 2 decimals give "-", then '.' before '2' (length - i == 2),
// then '3' from the low half of the last byte, so the result is "-1.23".
std::string ZonedText(std::span<const uint8_t> field, int decimals) {
  if (field.empty()) return {};
  const size_t length = field.size();
  const uint8_t last = field.back();
  const bool negative = (last >> 4) == kNegativeSign;
  std::string text = negative ? "-" : "";
  for (size_t i = 0; i + 1 < length; ++i) {
    // The point goes before the byte that is decimals bytes from the end. With 1 decimal this
    // never matches inside the loop, because length - i is at least 2 there.
    if (decimals != 0 && static_cast<int64_t>(length - i) == decimals) text += '.';
    if (IsDigit(field[i])) text += static_cast<char>(field[i]);
  }
  if (decimals == 1) text += '.';
  // A positive last byte is appended as it stands; a negative one gives the digit in its low half.
  text += negative ? Digit(last & 0x0F) : static_cast<char>(last);
  return text;
}

// Example: 0x12 0x3B with 1 decimal give "-" "12" "3" = "-123", and the point is then inserted one
// character from the end, giving "-12.3". Nibbles above 9 in the body are dropped.
std::string PackedText(std::span<const uint8_t> field, int decimals) {
  if (field.empty()) return {};
  const uint8_t last = field.back();
  std::string text = (last & 0x0F) == kNegativeSign ? "-" : "";
  for (size_t i = 0; i + 1 < field.size(); ++i) {
    const unsigned high = field[i] >> 4;
    const unsigned low = field[i] & 0x0F;
    if (high < 10) text += Digit(high);
    if (low < 10) text += Digit(low);
  }
  text += Digit(last >> 4);
  if (decimals > 0) {
    const size_t at = text.size() > static_cast<size_t>(decimals) ? text.size() - decimals : 0;
    text.insert(at, 1, '.');
  }
  return text;
}

double TextToDouble(const std::string& text) {
  // from_chars stops at the first character that is not part of a number and leaves value
  // untouched on failure, so an empty or non-numeric text gives 0.
  double value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no leading '+', and reads what it can as strtod does.
  std::from_chars(begin, end, value);
  return value;
}

double ZonedValue(std::span<const uint8_t> field, int decimals) { return TextToDouble(ZonedText(field, decimals)); }
double PackedValue(std::span<const uint8_t> field, int decimals) {
  return TextToDouble(PackedText(field, decimals));
}

std::string FormatInteger(int64_t value, int width) {
  char text[96];
  // Right-aligned in the clamped width: 42 with width 5 gives "   42". The length clamp covers
  // both a negative snprintf result and truncation.
  int length = std::snprintf(text, sizeof text, "%*lld", Clamp(width), static_cast<long long>(value));
  return std::string(text, std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
}

std::string FormatDecimal(double value, int width, int precision) {
  // A double holds at most 309 integer digits; the precision is clamped.
  char text[512];
  // With precision at most 64, the widest text is 309 integer digits plus a sign, a point and 64
  // decimals, which fits in 512.
  int length = std::snprintf(text, sizeof text, "%*.*f", Clamp(width), Clamp(precision), value);
  return std::string(text, std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
}

}  // namespace nvdxl32
