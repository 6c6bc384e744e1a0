#include "core/decimal_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace addin {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Reads the decimal number the text begins with ("." as the decimal point,
// whatever the process locale); nothing readable gives 0.
double ReadLeadingNumber(const std::string& text) {
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last) return 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  return error == std::errc() ? value : 0;
}

// The digits of |value| * 10^decimals after rounding to `decimals` places,
// without leading zeros ("0" for zero); empty when the value is not finite.
std::string ScaledDigits(double value, int decimals) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 63) return {};
  char text[400];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return {};
  std::string digits;
  for (int i = 0; i < length; ++i) {
    if (IsDigit(text[i])) digits += text[i];
  }
  const std::size_t firstNonZero = digits.find_first_not_of('0');
  return firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
}

// `digits` right-aligned in `width` positions with '0' to their left; empty
// when they do not fit.
std::string RightAligned(const std::string& digits, std::size_t width) {
  if (digits.empty() || digits.size() > width) return {};
  return std::string(width - digits.size(), '0') + digits;
}

// Digits as the field holds them, with the point and the sign, into the
// plain form: no leading zeros before the point, no sign on zero.
std::string PlainDecimal(bool negative, std::string digits, int decimals) {
  if (digits.empty()) digits = "0";
  if (decimals > 0 && digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  const std::size_t integerDigits = decimals > 0 ? digits.size() - static_cast<std::size_t>(decimals) : digits.size();
  const std::size_t firstSignificant = std::min(digits.find_first_not_of('0'), integerDigits - 1);
  std::string text = digits.substr(firstSignificant, integerDigits - firstSignificant);
  if (decimals > 0) text += "." + digits.substr(integerDigits);
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  return negative && !zero ? "-" + text : text;
}

}  // namespace

std::string ZonedText(std::span<const uint8_t> field, int decimals) {
  if (field.empty()) return "0";
  const uint8_t lastByte = field.back();
  const bool negative = (lastByte >> 4) == 0xB;
  std::string digits;
  for (std::size_t p = 0; p + 1 < field.size(); ++p) {
    if (IsDigit(field[p])) digits += static_cast<char>(field[p]);
  }
  const char last = negative ? static_cast<char>('0' + (lastByte & 0x0F)) : static_cast<char>(lastByte);
  if (IsDigit(last)) digits += last;
  return PlainDecimal(negative, std::move(digits), std::clamp(decimals, 0, 63));
}

std::string PackedText(std::span<const uint8_t> field, int decimals) {
  if (field.empty()) return "0";
  const uint8_t lastByte = field.back();
  const bool negative = (lastByte & 0x0F) == 0xB;
  std::string digits;
  const auto addNibble = [&digits](int nibble) {
    if (nibble <= 9) digits += static_cast<char>('0' + nibble);
  };
  for (std::size_t p = 0; p + 1 < field.size(); ++p) {
    addNibble(field[p] >> 4);
    addNibble(field[p] & 0x0F);
  }
  addNibble(lastByte >> 4);
  return PlainDecimal(negative, std::move(digits), std::clamp(decimals, 0, 63));
}

double ZonedToNumber(std::span<const uint8_t> field, int decimals) {
  return ReadLeadingNumber(ZonedText(field, decimals));
}

double PackedToNumber(std::span<const uint8_t> field, int decimals) {
  return ReadLeadingNumber(PackedText(field, decimals));
}

// A value that rounds to zero is written as a positive zero.
bool NumberToZoned(std::span<uint8_t> field, double value, int decimals) {
  const std::string digits = ScaledDigits(value, decimals);
  const std::string text = RightAligned(digits, field.size());
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) field[i] = static_cast<uint8_t>(text[i]);
  if (value < 0 && digits != "0") field[field.size() - 1] = static_cast<uint8_t>(0xB0 + (text.back() - '0'));
  return true;
}

bool NumberToPacked(std::span<uint8_t> field, double value, int decimals) {
  if (field.empty()) return false;
  const std::string digits = ScaledDigits(value, decimals);
  const std::string text = RightAligned(digits, 2 * field.size() - 1);
  if (text.empty()) return false;
  const bool negative = value < 0 && digits != "0";
  const auto digit = [&text](std::size_t i) { return static_cast<uint8_t>(text[i] - '0'); };
  std::size_t last = text.size() - 1;
  field[field.size() - 1] = static_cast<uint8_t>((digit(last) << 4) | (negative ? 0x0B : 0x03));
  for (std::size_t byte = field.size() - 1; byte-- > 0;) {
    last -= 2;
    field[byte] = static_cast<uint8_t>((digit(last) << 4) | digit(last + 1));
  }
  return true;
}

}  // namespace addin
