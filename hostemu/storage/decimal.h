// Exact decimal text as values carry it, and the host's rules for fitting a
// number into a field of so many digits and decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostemu::storage {

struct DecimalNumber {
  bool negative = false;
  std::string integerDigits;   // no leading zeros ("" for zero)
  std::string fractionDigits;  // as written
};

// Parses "[+|-]digits[.digits]" (blanks around allowed); nullopt otherwise.
std::optional<DecimalNumber> parseDecimal(std::string_view text);

// A fitted number as an integer: its value * 10^decimals.
struct ScaledDecimal {
  bool negative = false;  // never for zero
  std::uint64_t magnitude = 0;
};

// What parseDecimal, fitDecimal and scaledInteger give together, read
// straight from the text without building digit strings (every encoded
// record passes here); `digits` at most 18, so that the result fits.
// nullopt where either of the two would answer nullopt.
std::optional<ScaledDecimal> fitScaled(std::string_view text, int digits, int decimals);

// Fits a number to `decimals` (extra decimals truncated, missing ones
// zero-filled); nullopt when the integer part needs more than
// digits - decimals digits.
std::optional<DecimalNumber> fitDecimal(DecimalNumber number, int digits, int decimals);

// "-12.50"; "0" or "0.00" for zero (never "-0").
std::string formatDecimal(const DecimalNumber& number);

// The digits of a fitted number without point, left-padded to `digits`.
std::string paddedDigits(const DecimalNumber& fitted, int digits);

// The number as a scaled integer (value * 10^decimals of the fitted form).
std::int64_t scaledInteger(const DecimalNumber& fitted);

// Renders a stored number with exactly `decimals` decimals.
std::string formatScaled(std::int64_t scaled, int decimals);
std::string formatDouble(double value, int decimals);

}  // namespace hostemu::storage
