// Decoders of the workstation forms a record holds after conversion 1:
// zoned decimals as ASCII digits with the sign in the high half of the last
// byte (0xB negative), packed decimals with the sign in the low half of the
// last byte (0xB negative), binary integers in workstation byte order.
// Each builds the number's text digit by digit and reads it as a double,
// so the result is what the digits say even for malformed bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nvdxl32 {

std::string ZonedText(std::span<const uint8_t> field, int decimals);
std::string PackedText(std::span<const uint8_t> field, int decimals);
double ZonedValue(std::span<const uint8_t> field, int decimals);
double PackedValue(std::span<const uint8_t> field, int decimals);

// A decimal text (as above) as a double; 0 when it holds no number.
double TextToDouble(const std::string& text);

// printf-style formatting of a field's value with the field's width
// (digits) and precision (decimal positions).
std::string FormatInteger(int64_t value, int width);
std::string FormatDecimal(double value, int width, int precision);

}  // namespace nvdxl32
