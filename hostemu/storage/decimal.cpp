/*
 * Parses and formats decimal numbers held either as digit strings (DecimalNumber) or as scaled
 * integers. splitDecimal is the one parser: it trims blanks, takes a sign, splits at the first
 * point, rejects non-digits and drops the leading zeros of the whole part. fitScaled and
 * fitDecimal check a value against a precision of total digits and fraction digits; extra fraction
 * digits are cut off, not rounded. Each function that builds a result clears the sign of a zero,
 * so "-0" is not produced.
 */
#include "storage/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace hostemu::storage {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view stripLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Relies on integerDigits having no leading zeros, so an empty whole part means zero. An empty
// fraction also counts as zero.
bool isZero(const DecimalNumber& n) {
  return n.integerDigits.empty() && n.fractionDigits.find_first_not_of('0') == std::string::npos;
}

bool allDigits(std::string_view part) {
  for (char c : part)
    if (!isDigit(c)) return false;
  return true;
}

// "[+|-]digits[.digits]" (blanks around allowed) in its parts, the whole
// digits without leading zeros; views into the text.
struct DecimalParts {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

// Example: " -007.50 " gives negative, whole "7" and fraction "50". "5." and ".5" are accepted,
// while ".", "-" and "" are rejected. A second point ends up in the fraction and fails the digit
// check.
std::optional<DecimalParts> splitDecimal(std::string_view text) {
  text = trimBlanks(text);
  DecimalParts parts;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    parts.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto point = text.find('.');
  parts.whole = text.substr(0, point);
  if (point != std::string_view::npos) parts.fraction = text.substr(point + 1);
  if (parts.whole.empty() && parts.fraction.empty()) return std::nullopt;
  if (!allDigits(parts.whole) || !allDigits(parts.fraction)) return std::nullopt;
  parts.whole = stripLeadingZeros(parts.whole);
  return parts;
}

}  // namespace

std::optional<DecimalNumber> parseDecimal(std::string_view text) {
  const auto parts = splitDecimal(text);
  if (!parts) return std::nullopt;
  DecimalNumber n{parts->negative, std::string(parts->whole), std::string(parts->fraction)};
  if (isZero(n)) n.negative = false;
  return n;
}

// The whole part must fit in digits - decimals places. Fraction digits beyond `decimals` are
// dropped, and missing ones count as 0. Example: "12.345" at (5, 2) gives magnitude 1234.
std::optional<ScaledDecimal> fitScaled(std::string_view text, int digits, int decimals) {
  const auto parts = splitDecimal(text);
  if (!parts || decimals < 0 || static_cast<int>(parts->whole.size()) > digits - decimals) return std::nullopt;
  ScaledDecimal n{parts->negative, 0};
  for (char c : parts->whole) n.magnitude = n.magnitude * 10 + static_cast<unsigned>(c - '0');
  for (std::size_t i = 0; i < static_cast<std::size_t>(decimals); ++i) {
    const std::string_view fraction = parts->fraction;
    n.magnitude = n.magnitude * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
  }
  // Example: "-0.001" at 2 decimals truncates to 0 and loses its sign.
  if (n.magnitude == 0) n.negative = false;
  return n;
}

// Example: at (5, 2), "1.5" becomes "1.50" and "1.239" becomes "1.23".
std::optional<DecimalNumber> fitDecimal(DecimalNumber number, int digits, int decimals) {
  if (static_cast<int>(number.integerDigits.size()) > digits - decimals) return std::nullopt;
  number.fractionDigits.resize(static_cast<std::size_t>(decimals), '0');
  if (isZero(number)) number.negative = false;
  return number;
}

std::string formatDecimal(const DecimalNumber& number) {
  std::string out = number.negative ? "-" : "";
  // An empty whole part prints as "0", so ".5" prints as "0.5".
  out += number.integerDigits.empty() ? "0" : number.integerDigits;
  if (!number.fractionDigits.empty()) out += "." + number.fractionDigits;
  return out;
}

// Example: 12.30 at 7 digits gives "0001230". A longer digit string is returned unchanged.
std::string paddedDigits(const DecimalNumber& fitted, int digits) {
  std::string all = fitted.integerDigits + fitted.fractionDigits;
  if (static_cast<int>(all.size()) < digits)
    all.insert(0, static_cast<std::size_t>(digits) - all.size(), '0');
  return all;
}

// Reads all digits as one integer, so 12.30 gives 1230.
std::int64_t scaledInteger(const DecimalNumber& fitted) {
  std::int64_t value = 0;
  for (char c : fitted.integerDigits + fitted.fractionDigits) value = value * 10 + (c - '0');
  return fitted.negative ? -value : value;
}

std::string formatScaled(std::int64_t scaled, int decimals) {
  const bool negative = scaled < 0;
  // Work on the unsigned magnitude so that INT64_MIN does not overflow.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled)
                                     : static_cast<std::uint64_t>(scaled);
  std::string digits = std::to_string(magnitude);
  // Pads so at least one whole digit remains. Example: -5 with 2 decimals gives "005", which
  // splits into an empty whole part and "05", so the result is "-0.05". With 0 decimals there is
  // no fraction and no point.
  if (static_cast<int>(digits.size()) <= decimals)
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  DecimalNumber n;
  n.negative = negative;
  n.integerDigits = stripLeadingZeros(digits.substr(0, digits.size() - static_cast<std::size_t>(decimals)));
  n.fractionDigits = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  if (isZero(n)) n.negative = false;
  return formatDecimal(n);
}

std::string formatDouble(double value, int decimals) {
  // NaN and infinities print as zero.
  if (!std::isfinite(value)) value = 0;
  // std::to_chars with a precision writes what printf's "%.*f" writes (the
  // exact value correctly rounded), without formatted printing: every
  // stored decimal with fraction digits passes here.
  // Its text has no leading zeros and no blanks already, which is the form
  // formatDecimal gives; only a negative zero ("-0.00") keeps its sign.
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // If the text does not fit the buffer, the result is "0".
  if (written.ec != std::errc()) return std::string("0");
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  // Example: -0.001 at 2 decimals prints "-0.00" and is returned as "0.00".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
  return std::string(text);
}

}  // namespace hostemu::storage
