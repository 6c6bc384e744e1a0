// Conversions between host number and text forms (packed and zoned decimal,
// big-endian integers, EBCDIC text) and workstation forms (ASCII digits, Dos
// packed, Dos zoned, hexadecimal text).
//
// Every function tests the source, then the target, for null and returns
// kNullPointer at the first null one. Results are the codes below or the
// 1-based position of the first invalid byte of the source. The functions
// keep no state; the decimal separator is passed in by the caller (the
// module reads it from the locale once, at load).
#pragma once

#include <cstdint>

namespace transform {

constexpr uint32_t kOk = 0;
constexpr uint32_t kNullPointer = 0xFFFD;
constexpr uint32_t kDoesNotFit = 0xFFFE;
// Documented for callers; no conversion needs heap storage, so none returns it.
constexpr uint32_t kNoWorkingStorage = 0xFFFF;

// A result that names the 1-based position of an invalid byte.
constexpr bool IsBadBytePosition(uint32_t result) { return result >= 1 && result < kNullPointer; }

// Field limits of the numeric-text conversions: their digits pass through a
// fixed working field, and a longer field is refused with kDoesNotFit.
constexpr int32_t kMaxPackedToTextBytes = 18;  // 35 digits in a 36-digit field
constexpr int32_t kMaxTextToPackedBytes = 16;  // 31 digits in a 31-digit field

// 2- and 4-byte big-endian integers <-> fixed-width digit texts (ASCII 6 / 11).
uint32_t Bin2ToASCII6(uint8_t* target, const uint8_t* source);
uint32_t Bin4ToASCII11(uint8_t* target, const uint8_t* source);
uint32_t ASCII6ToBin2(uint8_t* target, const uint8_t* source);
uint32_t ASCII11ToBin4(uint8_t* target, const uint8_t* source);

// length bytes <-> 2 x length hexadecimal characters.
uint32_t HexToASCII(uint8_t* target, const uint8_t* source, int32_t length);
uint32_t ASCIIToHex(uint8_t* target, const uint8_t* source, int32_t length);

// Host <-> Dos forms of packed and zoned fields of length bytes; source and
// target may be the same buffer.
uint32_t PackedToDos(uint8_t* target, const uint8_t* source, int32_t length);
uint32_t DosToPacked(uint8_t* target, const uint8_t* source, int32_t length);
uint32_t ZonedToDos(uint8_t* target, const uint8_t* source, int32_t length);
uint32_t DosToZoned(uint8_t* target, const uint8_t* source, int32_t length);

// Host packed (length bytes) / zoned (length digits) <-> zero-terminated
// numeric text with decimals fraction digits.
uint32_t PackedToASCII(char* target, const uint8_t* source, int32_t length, int32_t decimals, char separator);
uint32_t ASCIIToPacked(uint8_t* target, const char* source, int32_t length, int32_t decimals, char separator);
uint32_t ZonedToASCII(char* target, const uint8_t* source, int32_t length, int32_t decimals, char separator);
uint32_t ASCIIToZoned(uint8_t* target, const char* source, int32_t length, int32_t decimals, char separator);

// Validating copies; source and target may be the same buffer.
uint32_t PackedToPacked(uint8_t* target, const uint8_t* source, int32_t length);
uint32_t ZonedToZoned(uint8_t* target, const uint8_t* source, int32_t length);
uint32_t EBCDICToEBCDIC(uint8_t* target, const uint8_t* source, int32_t length);

}  // namespace transform
