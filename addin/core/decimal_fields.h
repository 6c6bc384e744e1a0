// Workstation decimal fields as the engine hands them over with conversion
// on: Dos zoned (one ASCII digit per byte, the last byte's zone B for a
// negative value) and Dos packed (two digits per byte, the sign in the last
// low nibble, B for negative).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace addin {

// Reads a field into a number. Bytes that are not digits are dropped, as
// the host sometimes leaves blanks or zones in them; an empty reading is 0.
double ZonedToNumber(std::span<const uint8_t> field, int decimals);
// The same number as exact decimal text, as the host holds it: every digit
// of the field, the point before the last `decimals` digits, "-" when
// negative and not zero, no leading zeros and no exponent ("-0.50", "100000").
std::string ZonedText(std::span<const uint8_t> field, int decimals);
std::string PackedText(std::span<const uint8_t> field, int decimals);
double PackedToNumber(std::span<const uint8_t> field, int decimals);

// Writes a number rounded to `decimals` places into a field of
// field.size() bytes: zoned with zone 3 (B when negative) on the last
// digit, packed with sign 3 (B when negative), the signs the engine's
// conversion to host form accepts.
// A value whose digits do not fit (or that is not a
// finite number) is refused: false, and the field is left untouched, so a
// record never carries a silently cut number.
bool NumberToZoned(std::span<uint8_t> field, double value, int decimals);
bool NumberToPacked(std::span<uint8_t> field, double value, int decimals);

}  // namespace addin
