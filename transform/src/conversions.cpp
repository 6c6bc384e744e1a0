#include "transform/conversions.h"

#include <array>
#include <cstring>

namespace transform {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr uint8_t HighNibble(uint8_t byte) { return byte >> 4; }
constexpr uint8_t LowNibble(uint8_t byte) { return byte & 0x0F; }
constexpr bool IsDigitNibble(uint8_t nibble) { return nibble <= 9; }
constexpr bool IsNegativeSign(uint8_t nibble) { return nibble == 0xB || nibble == 0xD; }

// Sign nibbles (packed) and sign zones (zoned) the validating copies accept
// in the last byte: F, which this library writes for positive values, and
// the usual host signs C (positive), D and B (negative).
constexpr bool IsAcceptedHostSign(uint8_t nibble) {
  return nibble == 0xF || nibble == 0xC || nibble == 0xD || nibble == 0xB;
}

constexpr uint8_t kHostPositive = 0xF;
constexpr uint8_t kHostNegative = 0xD;
constexpr uint8_t kDosPositive = 0x3;
constexpr uint8_t kDosNegative = 0xB;
constexpr uint8_t kZonedZero = 0xF0;
constexpr uint8_t kZonedNine = 0xF9;

// Packed and zoned fields end in a sign byte: a field of no bytes (or a
// negative length) holds no value and is refused before anything is read.
constexpr bool HasSignByte(int32_t length) { return length >= 1; }

uint32_t CheckPointers(const void* target, const void* source) {
  if (source == nullptr || target == nullptr) return kNullPointer;
  return kOk;
}

uint32_t CheckSignedField(const void* target, const void* source, int32_t length) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  return HasSignByte(length) ? kOk : kDoesNotFit;
}

constexpr uint8_t WithSignNibble(uint8_t byte, uint8_t sign) { return static_cast<uint8_t>((byte & 0xF0) | sign); }
constexpr uint8_t ZonedByte(uint8_t zone, uint8_t digitByte) {
  return static_cast<uint8_t>((zone << 4) | (digitByte & 0x0F));
}

uint32_t ReadBigEndian(const uint8_t* source, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | source[i];
  return value;
}

void WriteBigEndian(uint8_t* target, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    target[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// A negative value as '-' and width-1 digits, any other as width digits,
// zero-filled on the left. int16/int32 values always fit their widths.
void WriteFixedWidthDecimal(uint8_t* target, int64_t value, int width) {
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  for (int i = width - 1; i >= 0; --i) {
    target[i] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (value < 0) target[0] = '-';
}

constexpr bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool IsDecimalDigit(uint8_t c) { return c >= '0' && c <= '9'; }

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Numeric text: a sign position, every digit (low nibble, not validated, so
// A-F come out as ':' to '?'), the separator before the last `decimals`
// digits, and a terminating zero.
void WriteNumericText(char* target, const uint8_t* digits, int32_t count, int32_t decimals,
                      char separator, bool negative) {
  char* out = target + 1;
  for (int32_t i = 0; i < count; ++i) {
    if (decimals > 0 && count - i == decimals) *out++ = separator;
    *out++ = static_cast<char>('0' + LowNibble(digits[i]));
  }
  *out = '\0';
  target[0] = negative ? '-' : '0';
}

struct TextToZonedResult {
  uint32_t code;           // kOk, kDoesNotFit, or the position of the invalid character
  bool invalidCharacter;   // kept apart: in a long text a position may equal a code
};

// Numeric text into `count` zoned digits of which the last `decimals` are
// the fraction. Writes the digits directly (partly, when an invalid
// character ends the walk); an overflow leaves all nines. The caller has
// checked 0 <= decimals <= count.
TextToZonedResult TextToZoned(uint8_t* digits, int32_t count, int32_t decimals, const char* text, char separator) {
  bool negative = text[0] == '-';
  // strchr would find a zero separator at the terminator: no separator then.
  const char* separatorAt = separator != '\0' ? std::strchr(text, separator) : nullptr;
  const std::size_t integerLength = separatorAt ? static_cast<std::size_t>(separatorAt - text) : std::strlen(text);

  // Fraction digits are taken as they come: not validated, cut without rounding.
  const char* fraction = separatorAt ? separatorAt + 1 : "";
  for (int32_t i = 0; i < decimals; ++i) {
    digits[count - decimals + i] = *fraction ? static_cast<uint8_t>(*fraction++ | kZonedZero) : kZonedZero;
  }

  int32_t free = count - decimals;  // integer digits not yet written, filled right to left
  bool overflow = false;
  for (std::size_t i = integerLength; i-- > 0 && !overflow;) {
    const char c = text[i];
    if (c >= '1' && c <= '9') {
      if (free == 0) {
        overflow = true;
      } else {
        digits[--free] = static_cast<uint8_t>(c | kZonedZero);
      }
    } else if (c == '0' || c == ' ' || c == '+' || c == '-') {
      if (c == '-') negative = true;
      if (free > 0) digits[--free] = kZonedZero;
    } else {
      return {static_cast<uint32_t>(i + 1), true};
    }
  }
  while (free > 0) digits[--free] = kZonedZero;

  uint32_t result = kOk;
  if (overflow) {
    std::memset(digits, kZonedNine, static_cast<std::size_t>(count));
    result = kDoesNotFit;
  }
  if (negative && count > 0) digits[count - 1] = ZonedByte(kHostNegative, digits[count - 1]);
  return {result, false};
}

}  // namespace

uint32_t Bin2ToASCII6(uint8_t* target, const uint8_t* source) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  WriteFixedWidthDecimal(target, static_cast<int16_t>(ReadBigEndian(source, 2)), 6);
  return kOk;
}

uint32_t Bin4ToASCII11(uint8_t* target, const uint8_t* source) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  WriteFixedWidthDecimal(target, static_cast<int32_t>(ReadBigEndian(source, 4)), 11);
  return kOk;
}

// Reads like strtol over exactly six characters: blanks, one sign, digits up
// to the first non-digit; nothing else is validated. Only values above 32767
// are reported; lower ones keep their low 16 bits.
uint32_t ASCII6ToBin2(uint8_t* target, const uint8_t* source) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  char text[7] = {};
  std::memcpy(text, source, 6);
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int32_t value = 0;  // at most six digits: no overflow
  while (IsDecimalDigit(static_cast<uint8_t>(*p))) value = value * 10 + (*p++ - '0');
  if (negative) value = -value;
  WriteBigEndian(target, static_cast<uint32_t>(value), 2);
  return value > 32767 ? kDoesNotFit : kOk;
}

// Blanks and '+' are skipped and '-' negates wherever they stand; any other
// non-digit is an error and leaves the target untouched.
uint32_t ASCII11ToBin4(uint8_t* target, const uint8_t* source) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  int64_t magnitude = 0;  // at most eleven digits: fits 64 bits
  bool negative = false;
  for (int i = 0; i < 11 && source[i] != 0; ++i) {
    const uint8_t c = source[i];
    if (IsDecimalDigit(c)) {
      magnitude = magnitude * 10 + (c - '0');
    } else if (c == '-') {
      negative = true;
    } else if (c != ' ' && c != '+') {
      return static_cast<uint32_t>(i + 1);
    }
  }
  const int64_t value = negative ? -magnitude : magnitude;
  WriteBigEndian(target, static_cast<uint32_t>(value), 4);
  return value > 2147483647 ? kDoesNotFit : kOk;
}

uint32_t HexToASCII(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  // Indexes are 64-bit: twice a field of a gigabyte or more does not fit an int32_t.
  for (int64_t i = 0; i < length; ++i) {
    target[2 * i] = static_cast<uint8_t>(kHexDigits[HighNibble(source[i])]);
    target[2 * i + 1] = static_cast<uint8_t>(kHexDigits[LowNibble(source[i])]);
  }
  return kOk;
}

// Letters are compared case-insensitively character by character, so no
// upper-cased working copy is needed. A zero byte before 2 x length
// characters ends the text and is reported as the invalid character; nothing
// after it is read.
uint32_t ASCIIToHex(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  for (int64_t i = 0; i < length; ++i) {
    const int high = HexValue(source[2 * i]);
    if (high < 0) return static_cast<uint32_t>(2 * i + 1);
    const int low = HexValue(source[2 * i + 1]);
    if (low < 0) return static_cast<uint32_t>(2 * i + 2);
    target[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return kOk;
}

uint32_t PackedToDos(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckSignedField(target, source, length)) return rc;
  const bool negative = IsNegativeSign(LowNibble(source[length - 1]));
  std::memmove(target, source, static_cast<std::size_t>(length));
  target[length - 1] = WithSignNibble(target[length - 1], negative ? kDosNegative : kDosPositive);
  return kOk;
}

// An invalid Dos sign is reported at the last byte and written as F, the
// host's positive sign: the host reads every sign but B and D as positive.
uint32_t DosToPacked(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckSignedField(target, source, length)) return rc;
  const uint8_t sign = LowNibble(source[length - 1]);
  const bool negative = IsNegativeSign(sign);
  uint32_t leftmostInvalid = 0;
  for (int32_t i = length - 1; i >= 0; --i) {
    const uint8_t byte = source[i];
    const bool isLast = i == length - 1;
    const bool lowValid = isLast ? (sign == kDosPositive || negative) : IsDigitNibble(LowNibble(byte));
    if (!IsDigitNibble(HighNibble(byte)) || !lowValid) leftmostInvalid = static_cast<uint32_t>(i + 1);
    target[i] = byte;
  }
  target[length - 1] = WithSignNibble(target[length - 1], negative ? kHostNegative : kHostPositive);
  return leftmostInvalid;
}

uint32_t ZonedToDos(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckSignedField(target, source, length)) return rc;
  const uint8_t lastSource = source[length - 1];
  const bool negative = IsNegativeSign(HighNibble(lastSource));
  for (int32_t i = 0; i < length - 1; ++i) target[i] = source[i] & 0x3F;
  target[length - 1] = ZonedByte(negative ? kDosNegative : kDosPositive, lastSource);
  return kOk;
}

// An invalid Dos sign zone is reported at the last byte and written as F,
// as in DosToPacked.
uint32_t DosToZoned(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckSignedField(target, source, length)) return rc;
  const uint8_t lastSource = source[length - 1];
  const uint8_t zone = HighNibble(lastSource);
  const bool negative = zone == 0x7 || zone == 0xB;
  uint32_t leftmostInvalid = (negative || zone == 0x3) ? 0 : static_cast<uint32_t>(length);
  for (int32_t i = length - 2; i >= 0; --i) {
    if (IsDecimalDigit(source[i])) {
      target[i] = source[i] | kZonedZero;
    } else {
      leftmostInvalid = static_cast<uint32_t>(i + 1);
    }
  }
  target[length - 1] = ZonedByte(negative ? kHostNegative : kHostPositive, lastSource);
  return leftmostInvalid;
}

uint32_t ZonedToASCII(char* target, const uint8_t* source, int32_t length, int32_t decimals, char separator) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  if (length < 0) return kDoesNotFit;
  const bool negative = length > 0 && IsNegativeSign(HighNibble(source[length - 1]));
  WriteNumericText(target, source, length, decimals, separator, negative);
  return kOk;
}

// The digits are spread into a 36-digit working field; a field of more than
// 18 bytes would overrun it and is refused, the target left unwritten.
uint32_t PackedToASCII(char* target, const uint8_t* source, int32_t length, int32_t decimals, char separator) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  if (!HasSignByte(length) || length > kMaxPackedToTextBytes) return kDoesNotFit;
  std::array<uint8_t, 2 * kMaxPackedToTextBytes> digits{};
  const int32_t count = 2 * length - 1;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t byte = source[i / 2];
    digits[static_cast<std::size_t>(i)] = i % 2 == 0 ? HighNibble(byte) : LowNibble(byte);
  }
  const bool negative = IsNegativeSign(LowNibble(source[length - 1]));
  WriteNumericText(target, digits.data(), count, decimals, separator, negative);
  return kOk;
}

uint32_t ASCIIToZoned(uint8_t* target, const char* source, int32_t length, int32_t decimals, char separator) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  if (length < 0 || decimals < 0 || decimals > length) return kDoesNotFit;
  return TextToZoned(target, length, decimals, source, separator).code;
}

// The text goes through a 31-digit zoned working field (16 packed bytes at
// most; longer fields are refused). When the text holds an invalid
// character the target is left as it was, so a caller never sees a half
// converted number.
uint32_t ASCIIToPacked(uint8_t* target, const char* source, int32_t length, int32_t decimals, char separator) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  if (!HasSignByte(length) || length > kMaxTextToPackedBytes) return kDoesNotFit;
  const int32_t count = 2 * length - 1;
  if (decimals < 0 || decimals > count) return kDoesNotFit;
  std::array<uint8_t, 2 * kMaxTextToPackedBytes - 1> zoned{};
  const TextToZonedResult result = TextToZoned(zoned.data(), count, decimals, source, separator);
  if (result.invalidCharacter) return result.code;
  for (int32_t i = 0; i < length - 1; ++i) {
    target[i] = static_cast<uint8_t>((LowNibble(zoned[2 * i]) << 4) | LowNibble(zoned[2 * i + 1]));
  }
  const uint8_t lastDigit = zoned[static_cast<std::size_t>(count - 1)];
  target[length - 1] = static_cast<uint8_t>((LowNibble(lastDigit) << 4) | HighNibble(lastDigit));
  return result.code;
}

uint32_t PackedToPacked(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckSignedField(target, source, length)) return rc;
  for (int32_t i = 0; i < length - 1; ++i) {
    if (!IsDigitNibble(HighNibble(source[i])) || !IsDigitNibble(LowNibble(source[i]))) return static_cast<uint32_t>(i + 1);
    target[i] = source[i];
  }
  const uint8_t last = source[length - 1];
  if (!IsDigitNibble(HighNibble(last)) || !IsAcceptedHostSign(LowNibble(last))) return static_cast<uint32_t>(length);
  target[length - 1] = last;
  return kOk;
}

uint32_t ZonedToZoned(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckSignedField(target, source, length)) return rc;
  for (int32_t i = 0; i < length - 1; ++i) {
    if (HighNibble(source[i]) != 0xF || !IsDigitNibble(LowNibble(source[i]))) return static_cast<uint32_t>(i + 1);
    target[i] = source[i];
  }
  const uint8_t last = source[length - 1];
  if (!IsDigitNibble(LowNibble(last)) || !IsAcceptedHostSign(HighNibble(last))) return static_cast<uint32_t>(length);
  target[length - 1] = last;
  return kOk;
}

uint32_t EBCDICToEBCDIC(uint8_t* target, const uint8_t* source, int32_t length) {
  if (uint32_t rc = CheckPointers(target, source)) return rc;
  for (int32_t i = 0; i < length; ++i) {
    if (source[i] < 0x40) return static_cast<uint32_t>(i + 1);
    target[i] = source[i];
  }
  return kOk;
}

}  // namespace transform
