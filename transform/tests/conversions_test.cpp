// Conversions, case by case: each call writes into a target pre-filled with
// a marker byte, with guard bytes behind it, so that a case shows exactly
// which bytes were written and that nothing beyond the field was touched.
#include "transform/conversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace transform {
namespace {

using Bytes = std::vector<uint8_t>;
using Call = std::function<uint32_t(uint8_t* target, const uint8_t* source)>;

// Each target starts filled with this marker, so any 0xEE left in the field after a call is a byte
// the call did not write.
constexpr uint8_t kUnwritten = 0xEE;
// Bytes behind the field that must still hold the marker after each call, to catch writes past the
// field.
constexpr std::size_t kGuard = 4;

// Reads whitespace-separated hex tokens: "12 3D" gives {0x12, 0x3D}. Reading stops at the first
// token that does not parse.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// Text bytes as given (no terminator), for fixed-width sources and targets.
Bytes Chars(const std::string& text) { return Bytes(text.begin(), text.end()); }
// A zero-terminated text.
Bytes Text(const std::string& text) {
  // Adds the zero that the text conversions stop at.
  Bytes bytes = Chars(text);
  bytes.push_back(0);
  return bytes;
}
Bytes Unwritten(std::size_t count) { return Bytes(count, kUnwritten); }

struct Case {
  const char* label;
  Call call;
  Bytes source;
  // Its size also sets the target buffer's size, so an empty expectation means any write at all
  // lands in the guard.
  Bytes expectedTarget;  // the whole target field after the call
  uint32_t result;
};

// Compares bytes as hex text, so a failure prints readable bytes. Each entry needs 4 chars: two
// digits, a space and the terminator.
std::string Show(const Bytes& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    text += byte;
  }
  return text;
}

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes target = Unwritten(c.expectedTarget.size() + kGuard);
    const uint32_t result = c.call(target.data(), c.source.data());
    EXPECT_EQ(result, c.result);
    // The field is compared without the guard bytes; the guard is checked separately below.
    EXPECT_EQ(Show(Bytes(target.begin(), target.end() - kGuard)), Show(c.expectedTarget));
    EXPECT_EQ(Bytes(target.end() - kGuard, target.end()), Unwritten(kGuard)) << "wrote past the field";
  }
}

// Binds the length, so a length-taking conversion fits the two-pointer Call signature.
Call WithLength(uint32_t (*f)(uint8_t*, const uint8_t*, int32_t), int32_t length) {
  return [=](uint8_t* t, const uint8_t* s) { return f(t, s, length); };
}

// Reads the source bytes as text; the separator defaults to '.' unless a case passes another.
Call TextToNumber(uint32_t (*f)(uint8_t*, const char*, int32_t, int32_t, char), int32_t length,
                  int32_t decimals, char separator = '.') {
  return [=](uint8_t* t, const uint8_t* s) {
    return f(t, reinterpret_cast<const char*>(s), length, decimals, separator);
  };
}

Call NumberToText(uint32_t (*f)(char*, const uint8_t*, int32_t, int32_t, char), int32_t length, int32_t decimals,
                  char separator = '.') {
  return [=](uint8_t* t, const uint8_t* s) { return f(reinterpret_cast<char*>(t), s, length, decimals, separator); };
}

// The source is read big-endian and signed. The sign takes the first position, and the rest is
// zero-padded to the full width: FF FF is -1, written "-00001".
TEST(Integers, ToFixedWidthText) {
  ExpectCases({
      {"most negative halfword", Bin2ToASCII6, Hex("80 00"), Chars("-32768"), kOk},
      {"zero", Bin2ToASCII6, Hex("00 00"), Chars("000000"), kOk},
      {"minus one", Bin2ToASCII6, Hex("FF FF"), Chars("-00001"), kOk},
      {"largest halfword", Bin2ToASCII6, Hex("7F FF"), Chars("032767"), kOk},
      {"most negative fullword", Bin4ToASCII11, Hex("80 00 00 00"), Chars("-2147483648"), kOk},
      {"five", Bin4ToASCII11, Hex("00 00 00 05"), Chars("00000000005"), kOk},
      {"largest fullword", Bin4ToASCII11, Hex("7F FF FF FF"), Chars("02147483647"), kOk},
      {"fullword minus one", Bin4ToASCII11, Hex("FF FF FF FF"), Chars("-0000000001"), kOk},
  });
}

// 32768 does not fit, so its low 16 bits, 0x8000, are written with kDoesNotFit. Below the range
// nothing is reported: -99999 + 2 x 65536 = 31073 = 0x7961, returned as kOk. "12a456" stops at
// 'a', giving 12 = 0x0C.
TEST(Integers, FromSixCharacters) {
  ExpectCases({
      {"largest", ASCII6ToBin2, Chars("032767"), Hex("7F FF"), kOk},
      {"one too large keeps its low bits", ASCII6ToBin2, Chars("032768"), Hex("80 00"), kDoesNotFit},
      {"blanks then a negative value", ASCII6ToBin2, Chars("  -123"), Hex("FF 85"), kOk},
      {"stops at the first non-digit", ASCII6ToBin2, Chars("12a456"), Hex("00 0C"), kOk},
      {"stops at a zero byte", ASCII6ToBin2, Bytes{'1', '2', 0, '4', '5', '6'}, Hex("00 0C"), kOk},
      {"no digits reads as zero", ASCII6ToBin2, Chars("abcdef"), Hex("00 00"), kOk},
      {"below the range is not reported", ASCII6ToBin2, Chars("-99999"), Hex("79 61"), kOk},
      {"plus sign", ASCII6ToBin2, Chars("+00012"), Hex("00 0C"), kOk},
  });
}

// Blanks between digits are skipped ("1 2 3" gives 123 = 0x7B) and a sign may come anywhere. An
// invalid character returns its 1-based position and writes nothing. 99999999999 = 0x174876E7FF
// keeps 0x4876E7FF with kDoesNotFit. -9999999999 wraps to 0xABF41C01 and is still kOk.
TEST(Integers, FromElevenCharacters) {
  ExpectCases({
      {"minus one", ASCII11ToBin4, Chars("-0000000001"), Hex("FF FF FF FF"), kOk},
      {"digits among blanks", ASCII11ToBin4, Chars("1 2 3      "), Hex("00 00 00 7B"), kOk},
      {"sign anywhere", ASCII11ToBin4, Chars("5 -  +     "), Hex("FF FF FF FB"), kOk},
      {"zero byte ends the scan", ASCII11ToBin4, Bytes{'1', '2', 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'},
       Hex("00 00 00 0C"), kOk},
      {"invalid character leaves the target", ASCII11ToBin4, Chars("12x        "), Unwritten(4), 3},
      {"high byte is invalid", ASCII11ToBin4, Bytes{'1', 0x80, '2', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
       Unwritten(4), 2},
      {"eleven nines overflow", ASCII11ToBin4, Chars("99999999999"), Hex("48 76 E7 FF"), kDoesNotFit},
      {"large negative is not reported", ASCII11ToBin4, Chars("-9999999999"), Hex("AB F4 1C 01"), kOk},
  });
}

// An error result is the 1-based position of the first bad character, and bytes converted before
// it stay written. In "1Fz0" the 'z' is character 3, so 0x1F is written and 3 is returned. A
// terminator counts as bad: Text("1F") with length 2 fails at 3, and "" fails at 1.
TEST(HexText, BothDirections) {
  ExpectCases({
      {"bytes to text", WithLength(HexToASCII, 2), Hex("1F A0"), Chars("1FA0"), kOk},
      {"no bytes", WithLength(HexToASCII, 0), Hex("1F"), Bytes{}, kOk},
      {"lower-case text", WithLength(ASCIIToHex, 2), Chars("1fa0"), Hex("1F A0"), kOk},
      {"invalid second character", WithLength(ASCIIToHex, 1), Chars("1G"), Unwritten(1), 2},
      {"invalid later keeps earlier bytes", WithLength(ASCIIToHex, 2), Chars("1Fz0"), Bytes{0x1F, kUnwritten}, 3},
      {"text ends early", WithLength(ASCIIToHex, 2), Text("1F"), Bytes{0x1F, kUnwritten}, 3},
      {"empty text", WithLength(ASCIIToHex, 1), Text(""), Unwritten(1), 1},
      {"negative length converts nothing", WithLength(ASCIIToHex, -1), Text(""), Bytes{}, kOk},
  });
}

// The four conversions the transfer engine applies to every decimal field.
TEST(DosForms, PackedAndZoned) {
  // Packed sign D and B become B, and C and F become 3; the reverse maps 3 to F and B or D to D.
  // Zoned zones D and B become B, and F and C become 3; the reverse takes 3 to F and 7 or B to D.
  // The leftmost bad byte's position is returned. Bad signs are written as F, and a bad Dos zoned
  // digit is skipped but not written.
  ExpectCases({
      {"packed negative", WithLength(PackedToDos, 2), Hex("12 3D"), Hex("12 3B"), kOk},
      {"packed B stays negative", WithLength(PackedToDos, 2), Hex("12 3B"), Hex("12 3B"), kOk},
      {"packed C is positive", WithLength(PackedToDos, 2), Hex("12 3C"), Hex("12 33"), kOk},
      {"packed F is positive", WithLength(PackedToDos, 2), Hex("12 3F"), Hex("12 33"), kOk},
      {"packed digits not checked", WithLength(PackedToDos, 2), Hex("AB 3F"), Hex("AB 33"), kOk},
      {"Dos positive", WithLength(DosToPacked, 2), Hex("12 33"), Hex("12 3F"), kOk},
      {"Dos B negative", WithLength(DosToPacked, 2), Hex("12 3B"), Hex("12 3D"), kOk},
      {"Dos D negative", WithLength(DosToPacked, 2), Hex("12 3D"), Hex("12 3D"), kOk},
      {"Dos bad digit, still written", WithLength(DosToPacked, 2), Hex("1A 33"), Hex("1A 3F"), 1},
      {"Dos bad sign written as F", WithLength(DosToPacked, 2), Hex("12 35"), Hex("12 3F"), 2},
      {"Dos leftmost of two bad bytes", WithLength(DosToPacked, 2), Hex("A2 35"), Hex("A2 3F"), 1},
      {"Dos bad high nibble of sign byte", WithLength(DosToPacked, 2), Hex("12 A3"), Hex("12 AF"), 2},
      {"zoned negative", WithLength(ZonedToDos, 3), Hex("F1 F2 D3"), Hex("31 32 B3"), kOk},
      {"zoned C positive", WithLength(ZonedToDos, 3), Hex("F1 F2 C3"), Hex("31 32 33"), kOk},
      {"zoned B negative", WithLength(ZonedToDos, 3), Hex("F1 F2 B3"), Hex("31 32 B3"), kOk},
      {"Dos zoned positive", WithLength(DosToZoned, 3), Hex("31 32 33"), Hex("F1 F2 F3"), kOk},
      {"Dos zoned 7 negative", WithLength(DosToZoned, 3), Hex("31 32 73"), Hex("F1 F2 D3"), kOk},
      {"Dos zoned B negative", WithLength(DosToZoned, 3), Hex("31 32 B3"), Hex("F1 F2 D3"), kOk},
      {"Dos zoned bad digit left as it was", WithLength(DosToZoned, 3), Hex("31 41 33"),
       Bytes{0xF1, kUnwritten, 0xF3}, 2},
      {"Dos zoned bad sign written as F", WithLength(DosToZoned, 3), Hex("31 32 53"), Hex("F1 F2 F3"), 3},
      {"one-byte zoned field", WithLength(DosToZoned, 1), Hex("B7"), Hex("D7"), kOk},
  });
}

TEST(DosForms, FieldWithoutSignByteIsRefused) {
  // A field needs at least its sign byte: lengths 0 and -1 return kDoesNotFit, and the empty
  // expectation proves nothing was written.
  for (int32_t length : {0, -1}) {
    SCOPED_TRACE(length);
    ExpectCases({
        {"PackedToDos", WithLength(PackedToDos, length), Hex("12"), Bytes{}, kDoesNotFit},
        {"DosToPacked", WithLength(DosToPacked, length), Hex("12"), Bytes{}, kDoesNotFit},
        {"ZonedToDos", WithLength(ZonedToDos, length), Hex("F1"), Bytes{}, kDoesNotFit},
        {"DosToZoned", WithLength(DosToZoned, length), Hex("31"), Bytes{}, kDoesNotFit},
        {"PackedToPacked", WithLength(PackedToPacked, length), Hex("1F"), Bytes{}, kDoesNotFit},
        {"ZonedToZoned", WithLength(ZonedToZoned, length), Hex("F1"), Bytes{}, kDoesNotFit},
    });
  }
}

// The first character is '-' or '0', then the digits, with the separator placed decimals digits
// from the right. Decimals equal to the digit count give "0.01234"; more decimals than digits drop
// the separator. Digit nibbles map straight to '0' + n, so A gives ':' and F gives '?'. A
// zero-length field writes "0".
TEST(NumericText, FromZoned) {
  const Bytes negative = Hex("F0 F1 F2 F3 D4");
  const Bytes positive = Hex("F0 F1 F2 F3 F4");
  ExpectCases({
      {"negative", NumberToText(ZonedToASCII, 5, 2), negative, Text("-012.34"), kOk},
      {"positive", NumberToText(ZonedToASCII, 5, 2), positive, Text("0012.34"), kOk},
      {"B zone negative", NumberToText(ZonedToASCII, 2, 0), Hex("F1 B2"), Text("-12"), kOk},
      {"no decimals", NumberToText(ZonedToASCII, 5, 0), positive, Text("001234"), kOk},
      {"all decimals", NumberToText(ZonedToASCII, 5, 5), positive, Text("0.01234"), kOk},
      {"more decimals than digits", NumberToText(ZonedToASCII, 5, 6), positive, Text("001234"), kOk},
      {"comma separator", NumberToText(ZonedToASCII, 5, 2, ','), positive, Text("0012,34"), kOk},
      {"digit nibbles not checked", NumberToText(ZonedToASCII, 2, 0), Hex("FA FF"), Text("0:?"), kOk},
      {"empty field", NumberToText(ZonedToASCII, 0, 0), Hex("F1"), Text("0"), kOk},
      {"negative length refused", NumberToText(ZonedToASCII, -1, 0), Hex("F1"), Bytes{}, kDoesNotFit},
  });
}

// 18 bytes hold 2 x 18 - 1 = 35 digits plus the sign nibble, giving 36 characters and a
// terminator. At 19 bytes the field is longer than the working field and is refused.
TEST(NumericText, FromPacked) {
  Bytes longest(18, 0x99);
  longest.back() = 0x9D;
  ExpectCases({
      {"negative", NumberToText(PackedToASCII, 3, 2), Hex("12 34 5D"), Text("-123.45"), kOk},
      {"C positive", NumberToText(PackedToASCII, 3, 2), Hex("12 34 5C"), Text("0123.45"), kOk},
      {"one byte", NumberToText(PackedToASCII, 1, 0), Hex("5F"), Text("05"), kOk},
      {"longest field", NumberToText(PackedToASCII, 18, 0), longest, Text("-" + std::string(35, '9')), kOk},
      {"longer than the working field", NumberToText(PackedToASCII, 19, 0), Bytes(19, 0x11), Bytes{},
       kDoesNotFit},
      {"empty field refused", NumberToText(PackedToASCII, 0, 0), Hex("1F"), Bytes{}, kDoesNotFit},
  });
}

// "-12.5" into 5 digits with 2 decimals becomes 012 and 50, with D on the last zone. Overflow
// writes all nines and keeps the sign. The cases show digits are written from the right end before
// a bad character is met. "1*2" has already written F2 when '*' at position 2 stops it, and under
// a comma separator "12.5" has written F5 F0 F0 when '.' fails at 3. Fractions are cut without
// rounding: "1.99" with 1 decimal gives 1 and 9.
TEST(NumericText, ToZoned) {
  ExpectCases({
      {"negative with fraction", TextToNumber(ASCIIToZoned, 5, 2), Text("-12.5"), Hex("F0 F1 F2 F5 D0"), kOk},
      {"overflow gives nines", TextToNumber(ASCIIToZoned, 2, 0), Text("567"), Hex("F9 F9"), kDoesNotFit},
      {"negative overflow keeps the sign", TextToNumber(ASCIIToZoned, 2, 0), Text("-567"), Hex("F9 D9"),
       kDoesNotFit},
      {"leading zeros beyond the field", TextToNumber(ASCIIToZoned, 3, 0), Text("000123"), Hex("F1 F2 F3"), kOk},
      {"invalid character", TextToNumber(ASCIIToZoned, 3, 0), Text("12a"), Unwritten(3), 3},
      {"invalid character after digits", TextToNumber(ASCIIToZoned, 3, 0), Text("1*2"), Bytes{kUnwritten, kUnwritten, 0xF2},
       2},
      {"more decimals than digits", TextToNumber(ASCIIToZoned, 3, 4), Text("1"), Unwritten(3), kDoesNotFit},
      {"negative decimals", TextToNumber(ASCIIToZoned, 3, -1), Text("1"), Unwritten(3), kDoesNotFit},
      {"trailing blank counts as a zero", TextToNumber(ASCIIToZoned, 3, 0), Text("12 "), Hex("F1 F2 F0"), kOk},
      {"leading blanks and plus", TextToNumber(ASCIIToZoned, 4, 0), Text(" +12"), Hex("F0 F0 F1 F2"), kOk},
      {"fraction cut without rounding", TextToNumber(ASCIIToZoned, 2, 1), Text("1.99"), Hex("F1 F9"), kOk},
      {"no separator pads the fraction", TextToNumber(ASCIIToZoned, 3, 2), Text("7"), Hex("F7 F0 F0"), kOk},
      {"empty text", TextToNumber(ASCIIToZoned, 2, 0), Text(""), Hex("F0 F0"), kOk},
      {"comma locale rejects the point", TextToNumber(ASCIIToZoned, 5, 2, ','), Text("12.5"),
       Bytes{kUnwritten, kUnwritten, 0xF5, 0xF0, 0xF0}, 3},
      {"comma locale", TextToNumber(ASCIIToZoned, 5, 2, ','), Text("12,5"), Hex("F0 F1 F2 F5 F0"), kOk},
      {"zero separator is no separator", TextToNumber(ASCIIToZoned, 3, 2, '\0'), Text("7"), Hex("F7 F0 F0"), kOk},
  });
}

// "-12.5" into 3 bytes with 2 decimals gives the 5 digits 01250 and the sign D: 01 25 0D. 16 bytes
// hold 31 digits; 17 bytes are refused. A bad character at position 65534 is still returned as
// that position.
TEST(NumericText, ToPacked) {
  ExpectCases({
      {"negative with fraction", TextToNumber(ASCIIToPacked, 3, 2), Text("-12.5"), Hex("01 25 0D"), kOk},
      {"one byte", TextToNumber(ASCIIToPacked, 1, 0), Text("7"), Hex("7F"), kOk},
      {"overflow gives nines", TextToNumber(ASCIIToPacked, 2, 0), Text("1000"), Hex("99 9F"), kDoesNotFit},
      {"negative overflow", TextToNumber(ASCIIToPacked, 2, 0), Text("-1000"), Hex("99 9D"), kDoesNotFit},
      {"invalid character leaves the target", TextToNumber(ASCIIToPacked, 2, 0), Text("1x2"), Unwritten(2), 2},
      {"invalid character whose position looks like a code", TextToNumber(ASCIIToPacked, 2, 0),
       Text(std::string(65533, '0') + "x"), Unwritten(2), 65534},
      {"longest field", TextToNumber(ASCIIToPacked, 16, 0), Text("-1234567890123456789012345678901"),
       Hex("12 34 56 78 90 12 34 56 78 90 12 34 56 78 90 1D"), kOk},
      {"longer than the working field", TextToNumber(ASCIIToPacked, 17, 0), Text("1"), Unwritten(17),
       kDoesNotFit},
      {"more decimals than digits", TextToNumber(ASCIIToPacked, 2, 4), Text("1"), Unwritten(2), kDoesNotFit},
      {"empty field", TextToNumber(ASCIIToPacked, 0, 0), Text("1"), Bytes{}, kDoesNotFit},
  });
}

// Packed text round trip over the widest field with every digit position
// and both signs: what one direction writes the other must read back.
TEST(NumericText, PackedRoundTrip) {
  // 16 bytes with 2 decimals leave 29 integer digits, exactly the length of the widest texts here.
  // back needs 31 digits, a sign, a separator and a terminator: 34 of its 40 chars.
  for (const char* text : {"0", "-1", "12345678901234567890123456789.01", "-99999999999999999999999999999.99"}) {
    SCOPED_TRACE(text);
    uint8_t packed[16];
    ASSERT_EQ(ASCIIToPacked(packed, text, 16, 2, '.'), kOk);
    char back[40];
    ASSERT_EQ(PackedToASCII(back, packed, 16, 2, '.'), kOk);
    uint8_t again[16];
    ASSERT_EQ(ASCIIToPacked(again, back, 16, 2, '.'), kOk);
    EXPECT_EQ(Show(Bytes(again, again + 16)), Show(Bytes(packed, packed + 16)));
    // The text form starts with '-' for negatives and '0' for everything else.
    EXPECT_EQ(back[0], text[0] == '-' ? '-' : '0');
  }
}

// The validating copies accept the signs this library writes (F positive,
// D negative) and the usual host signs C and B, and nothing else.
TEST(ValidatingCopies, PackedZonedAndText) {
  // Bytes are copied in order until the first invalid one, whose 1-based position is returned;
  // nothing after it is written. In 11 1A 3F the A nibble fails byte 2, so only 0x11 is copied.
  // Dos sign 3 and packed sign A are refused, and a zoned field with a non-F zone before the sign
  // byte fails there.
  ExpectCases({
      {"packed F", WithLength(PackedToPacked, 2), Hex("12 3F"), Hex("12 3F"), kOk},
      {"packed C", WithLength(PackedToPacked, 2), Hex("12 3C"), Hex("12 3C"), kOk},
      {"packed D", WithLength(PackedToPacked, 2), Hex("12 3D"), Hex("12 3D"), kOk},
      {"packed B", WithLength(PackedToPacked, 2), Hex("12 3B"), Hex("12 3B"), kOk},
      {"packed A refused", WithLength(PackedToPacked, 2), Hex("12 3A"), Bytes{0x12, kUnwritten}, 2},
      {"packed Dos sign refused", WithLength(PackedToPacked, 2), Hex("12 33"), Bytes{0x12, kUnwritten}, 2},
      {"packed bad digit", WithLength(PackedToPacked, 3), Hex("11 1A 3F"), Bytes{0x11, kUnwritten, kUnwritten}, 2},
      {"packed bad digit in sign byte", WithLength(PackedToPacked, 2), Hex("12 AF"), Bytes{0x12, kUnwritten}, 2},
      {"zoned F", WithLength(ZonedToZoned, 3), Hex("F1 F2 F3"), Hex("F1 F2 F3"), kOk},
      {"zoned C", WithLength(ZonedToZoned, 3), Hex("F1 F2 C3"), Hex("F1 F2 C3"), kOk},
      {"zoned D", WithLength(ZonedToZoned, 3), Hex("F1 F2 D3"), Hex("F1 F2 D3"), kOk},
      {"zoned B", WithLength(ZonedToZoned, 3), Hex("F1 F2 B3"), Hex("F1 F2 B3"), kOk},
      {"zoned E refused", WithLength(ZonedToZoned, 3), Hex("F1 F2 E3"), Bytes{0xF1, 0xF2, kUnwritten}, 3},
      {"zoned bad digit in sign byte", WithLength(ZonedToZoned, 2), Hex("F1 DA"), Bytes{0xF1, kUnwritten}, 2},
      {"zoned bad zone", WithLength(ZonedToZoned, 3), Hex("F1 D2 F3"), Bytes{0xF1, kUnwritten, kUnwritten}, 2},
      {"zoned bad digit", WithLength(ZonedToZoned, 2), Hex("FA F3"), Unwritten(2), 1},
      {"EBCDIC all valid", WithLength(EBCDICToEBCDIC, 3), Hex("C1 40 F0"), Hex("C1 40 F0"), kOk},
      {"EBCDIC control byte", WithLength(EBCDICToEBCDIC, 2), Hex("C1 15"), Bytes{0xC1, kUnwritten}, 2},
      {"EBCDIC nothing", WithLength(EBCDICToEBCDIC, 0), Hex("00"), Bytes{}, kOk},
  });
}

// The engine converts fields in place inside its record buffer: only the
// field changes, and the result is the same as into a separate target.
TEST(InPlace, FieldInsideARecord) {
  // The field sits at offset 2, between the AA BB and CC markers, and is converted with the target
  // equal to the source. Any byte the conversion skips keeps its old value, so the bad Dos zoned
  // digit 41 stays 41 here.
  struct InPlaceCase {
    const char* label;
    uint32_t (*convert)(uint8_t*, const uint8_t*, int32_t);
    Bytes field;
    Bytes expected;
    uint32_t result;
  };
  const InPlaceCase cases[] = {
      {"PackedToDos", PackedToDos, Hex("12 3D"), Hex("12 3B"), kOk},
      {"DosToPacked", DosToPacked, Hex("12 3B"), Hex("12 3D"), kOk},
      {"DosToPacked bad digit", DosToPacked, Hex("1A 33"), Hex("1A 3F"), 1},
      {"ZonedToDos", ZonedToDos, Hex("F1 F2 D3"), Hex("31 32 B3"), kOk},
      {"DosToZoned", DosToZoned, Hex("31 32 B3"), Hex("F1 F2 D3"), kOk},
      {"DosToZoned bad digit", DosToZoned, Hex("31 41 B3"), Hex("F1 41 D3"), 2},
      {"PackedToPacked", PackedToPacked, Hex("12 3C"), Hex("12 3C"), kOk},
      {"ZonedToZoned", ZonedToZoned, Hex("F1 F2 D3"), Hex("F1 F2 D3"), kOk},
      {"EBCDICToEBCDIC", EBCDICToEBCDIC, Hex("C1 C2"), Hex("C1 C2"), kOk},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes record = Hex("AA BB");
    record.insert(record.end(), c.field.begin(), c.field.end());
    record.push_back(0xCC);
    uint8_t* field = record.data() + 2;
    // Length is the field size alone, so a write past it would change the CC marker.
    EXPECT_EQ(c.convert(field, field, static_cast<int32_t>(c.field.size())), c.result);
    Bytes expected = Hex("AA BB");
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back(0xCC);
    EXPECT_EQ(Show(record), Show(expected));
  }
}

// Every function tests the source first, then the target, and converts
// nothing when either is null.
TEST(NullPointers, EveryFunction) {
  // Lengths and decimals match the earlier cases, so only the null checks decide the results.
  const std::vector<std::pair<const char*, Call>> calls = {
      {"Bin2ToASCII6", Bin2ToASCII6},
      {"Bin4ToASCII11", Bin4ToASCII11},
      {"ASCII6ToBin2", ASCII6ToBin2},
      {"ASCII11ToBin4", ASCII11ToBin4},
      {"HexToASCII", WithLength(HexToASCII, 2)},
      {"ASCIIToHex", WithLength(ASCIIToHex, 2)},
      {"PackedToDos", WithLength(PackedToDos, 2)},
      {"DosToPacked", WithLength(DosToPacked, 2)},
      {"ZonedToDos", WithLength(ZonedToDos, 2)},
      {"DosToZoned", WithLength(DosToZoned, 2)},
      {"PackedToASCII", NumberToText(PackedToASCII, 2, 1)},
      {"ASCIIToPacked", TextToNumber(ASCIIToPacked, 2, 1)},
      {"ZonedToASCII", NumberToText(ZonedToASCII, 2, 1)},
      {"ASCIIToZoned", TextToNumber(ASCIIToZoned, 2, 1)},
      {"PackedToPacked", WithLength(PackedToPacked, 2)},
      {"ZonedToZoned", WithLength(ZonedToZoned, 2)},
      {"EBCDICToEBCDIC", WithLength(EBCDICToEBCDIC, 2)},
  };
  // Long enough for any call above, so a non-null source is never the reason a call fails.
  const Bytes source = Text("1234567890A");
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    Bytes target = Unwritten(16);
    // With a null source, the target must come back still full of the marker.
    EXPECT_EQ(call(target.data(), nullptr), kNullPointer);
    EXPECT_EQ(target, Unwritten(16));
    EXPECT_EQ(call(nullptr, source.data()), kNullPointer);
    // Both null still gives kNullPointer, whichever pointer is tested first.
    EXPECT_EQ(call(nullptr, nullptr), kNullPointer);
  }
}

}  // namespace
}  // namespace transform
