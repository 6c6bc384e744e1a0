// Host forms of values: what the servers put on the wire for each field
// type, and what they accept back from inserts.
#include <gtest/gtest.h>

#include <cmath>

#include "storage/decimal.h"
#include "storage/ebcdic.h"
#include "storage/host_codec.h"

namespace hostemu::storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes into a fresh buffer; the default format is used unless one is given.
Bytes encode(const FieldDef& f, const Value& v, const DateTimeFormat& fmt = {}) {
  Bytes out;
  encodeHostValue(f, v, fmt, out);
  return out;
}

Bytes ebcdic(const std::string& s) { return utf8ToEbcdic(s); }

TEST(Ebcdic, CharactersThatMoveBetweenCodePagesRoundTrip) {
  // Bytes of CCSID 37 for characters whose places differ from ASCII and
  // Latin-1 and that other EBCDIC code pages put elsewhere.
  const struct {
    const char* text;
    std::uint8_t byte;
  } cases[] = {{"A", 0xC1}, {"a", 0x81}, {"0", 0xF0}, {" ", 0x40}, {"|", 0x4F}, {"!", 0x5A},
               {"¢", 0x4A}, {"£", 0xB1}, {"¬", 0x5F}, {"[", 0xBA}, {"]", 0xBB}, {"ü", 0xDC},
               {"Ä", 0x63}, {"$", 0x5B}, {"#", 0x7B}, {"@", 0x7C}};
  // Each case is checked both ways, from text to byte and from byte back to text.
  for (const auto& c : cases) {
    EXPECT_EQ(ebcdic(c.text), Bytes{c.byte}) << c.text;
    EXPECT_EQ(ebcdicToUtf8(&c.byte, 1), c.text);
  }
  // Every byte maps to a distinct character and back.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    // Decoding any byte and encoding the result must give that byte back, so the 256 bytes map
    // one-to-one.
    EXPECT_EQ(utf8ToEbcdic(ebcdicToUtf8(&byte, 1)), Bytes{byte});
  }
}

TEST(Ebcdic, CharactersOutsideTheCodePageAndBrokenUtf8BecomeSubstitutes) {
  // The euro sign has no place in this code page and becomes the substitute byte, while the
  // following 'x' still converts normally.
  EXPECT_EQ(ebcdic("€x"), (Bytes{kEbcdicSubstitute, 0xA7}));
  // A lone lead byte gives one substitute. The truncated three-byte sequence below gives one per
  // byte it has.
  EXPECT_EQ(ebcdic(std::string("\xC3", 1)), Bytes{kEbcdicSubstitute});
  EXPECT_EQ(ebcdic(std::string("\xE2\x82", 2)), (Bytes{kEbcdicSubstitute, kEbcdicSubstitute}));
  // "Müller" is seven UTF-8 bytes but six characters, and the host counts characters.
  EXPECT_EQ(hostCharacterCount("Müller"), 6u);
}

TEST(HostCodec, EncodesEveryTypeInHostForm) {
  const struct {
    FieldDef field;
    Value value;
    Bytes expected;
  } cases[] = {
      {FieldDef::character("C", 6), Value::ofString("Ab|"), {0xC1, 0x82, 0x4F, 0x40, 0x40, 0x40}},
      {FieldDef::zoned("Z", 5, 2), Value::ofDecimal("-12.5"), {0xF0, 0xF1, 0xF2, 0xF5, 0xD0}},
      {FieldDef::zoned("Z", 3, 0), Value::ofInteger(7), {0xF0, 0xF0, 0xF7}},
      {FieldDef::packed("P", 5, 2), Value::ofDecimal("123.45"), {0x12, 0x34, 0x5F}},
      {FieldDef::packed("P", 4, 1), Value::ofDecimal("-1.2"), {0x00, 0x01, 0x2D}},
      {FieldDef::binary("B", 2), Value::ofInteger(-2), {0xFF, 0xFE}},
      {FieldDef::binary("B", 4), Value::ofInteger(0x01020304), {0x01, 0x02, 0x03, 0x04}},
      {FieldDef::binary("B", 4, 2), Value::ofDecimal("1.5"), {0x00, 0x00, 0x00, 0x96}},
      {FieldDef::date("D"), Value::ofDate("2024-02-29"), ebcdic("2024-02-29")},
      {FieldDef::time("T"), Value::ofTime("13:05:09"), ebcdic("13.05.09")},
      {FieldDef::timestamp("S"), Value::ofTimestamp("2024-02-29 13:05:09.000123"), ebcdic("2024-02-29-13.05.09.000123")},
      // A null travels as the type's default; its indicator says null.
      {FieldDef::packed("P", 3, 0).orNull(), Value::null(), {0x00, 0x0F}},
      {FieldDef::character("C", 2).orNull(), Value::null(), {0x40, 0x40}},
  };
  // Worked examples: -12.5 as zoned 5,2 is the digits 01250, each in an F zone, with the last zone
  // D for the minus sign. 123.45 as packed 5,2 is the nibbles 1 2 3 4 5 plus sign F. Binary 4,2
  // stores 1.5 scaled by 100, which is 150 or 0x96.
  for (const auto& c : cases) EXPECT_EQ(encode(c.field, c.value), c.expected) << c.field.name << " " << c.value.text;
}

// A USA time shows 18:30 as 06:30 PM. The Julian form gives the day of the 2024 leap year: 31 + 29
// + 31 + 30 + 31 + 30 + 4 = 186.
TEST(HostCodec, DateAndTimeFormatsShapeTheText) {
  const Value day = Value::ofDate("2024-07-04");
  const Value late = Value::ofTime("18:30:15");
  const struct {
    DateTimeFormat format;
    std::string date, time;
  } cases[] = {
      {{DateFormat::Iso, '/', TimeFormat::Iso, ':'}, "2024-07-04", "18.30.15"},
      {{DateFormat::Usa, '/', TimeFormat::Usa, ':'}, "07/04/2024", "06:30 PM"},
      {{DateFormat::Eur, '/', TimeFormat::Eur, ':'}, "04.07.2024", "18.30.15"},
      {{DateFormat::Jis, '/', TimeFormat::Jis, ':'}, "2024-07-04", "18:30:15"},
      {{DateFormat::Mdy, '-', TimeFormat::Hms, ','}, "07-04-24", "18,30,15"},
      {{DateFormat::Dmy, '.', TimeFormat::Hms, ' '}, "04.07.24", "18 30 15"},
      {{DateFormat::Ymd, ',', TimeFormat::Hms, '.'}, "24,07,04", "18.30.15"},
      {{DateFormat::Jul, '/', TimeFormat::Hms, ':'}, "24/186", "18:30:15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(FieldDef::date("D"), day, c.format), ebcdic(c.date)) << c.date;
    // The encoded date's length must equal what hostLength reports for that format.
    EXPECT_EQ(hostLength(FieldDef::date("D"), c.format), static_cast<int>(c.date.size()));
    EXPECT_EQ(encode(FieldDef::time("T"), late, c.format), ebcdic(c.time)) << c.time;
    // What goes out comes back (USA time drops the seconds).
    EXPECT_EQ(decodeHostValue(FieldDef::date("D"), ebcdic(c.date), c.format), day);
  }
  // Two-digit years cover 1940 to 2039; outside, the host shows "+".
  const DateTimeFormat mdy{DateFormat::Mdy, '/', TimeFormat::Iso, ':'};
  // 1939 lies outside the two-digit window, so the whole eight-character field is filled with '+'.
  EXPECT_EQ(encode(FieldDef::date("D"), Value::ofDate("1939-12-31"), mdy), ebcdic("++++++++"));
  EXPECT_EQ(encode(FieldDef::date("D"), Value::ofDate("1940-01-01"), mdy), ebcdic("01/01/40"));
  EXPECT_EQ(encode(FieldDef::date("D"), Value::ofDate("2039-12-31"), mdy), ebcdic("12/31/39"));
}

// Numbers of up to 18 digits are fitted as integers straight from their
// text; the answer must be the exact digit path's, refusals included.
TEST(Decimal, FittingAsAnIntegerAgreesWithTheExactDigits) {
  // The texts include blanks, lone signs, a trailing dot, malformed forms, and values of 18, 19
  // and 25 digits around the integer fast path's limit.
  const char* texts[] = {"0",    "-0",   "+7",   " 12.5 ", ".5",   "5.",    "-.001", "007.10", "-0.001",
                         "1.239", "12a", "",     ".",     "-",    "1.2.3", "1 2",   "999999999999999999",
                         "-999999999999999999.99", "1000000000000000000", "0000000000000000000000001"};
  // {18,18} puts every digit after the point, and {4,5} has more decimals than digits, which the
  // exact path never fits; the fast path must refuse it too.
  const std::pair<int, int> shapes[] = {{1, 0}, {3, 0}, {5, 2}, {9, 2}, {18, 0}, {18, 2}, {18, 18}, {4, 5}};
  for (const char* text : texts) {
    for (const auto& [digits, decimals] : shapes) {
      SCOPED_TRACE(std::string(text) + " as " + std::to_string(digits) + "," + std::to_string(decimals));
      std::optional<DecimalNumber> exact;
      if (auto parsed = parseDecimal(text); parsed && decimals <= digits) exact = fitDecimal(*parsed, digits, decimals);
      const auto scaled = fitScaled(text, digits, decimals);
      // Both paths must refuse the same inputs before their values are compared.
      ASSERT_EQ(scaled.has_value(), exact.has_value());
      if (!scaled) continue;
      EXPECT_EQ(scaled->negative, exact->negative);
      // The magnitude is compared with the absolute scaled integer, and the sign separately, so
      // "-0" and "-0.001" must agree on the sign as well.
      EXPECT_EQ(scaled->magnitude, static_cast<std::uint64_t>(std::llabs(scaledInteger(*exact))));
    }
  }
}

TEST(Decimal, StoredRealsReadWithTheFieldsDecimals) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{1234.5, 2, "1234.50"}, {-0.001, 2, "0.00"}, {-0.0, 0, "0"},     {0.3, 0, "0"},
               {-12.345, 1, "-12.3"},  {1e20, 1, "100000000000000000000.0"},  {NAN, 2, "0.00"}};
  // Each text has exactly the field's decimals, with no minus on a result of zero, no exponent for
  // 1e20, and 0.00 for NaN.
  for (const auto& c : cases) EXPECT_EQ(formatDouble(c.value, c.decimals), c.text) << c.value;
}

// A packed field of 18 digits is written from a 64-bit integer, one of 19
// from exact digit strings; both are ten bytes, and must be the same bytes.
TEST(HostCodec, NumbersEncodeAlikeEitherSideOf18Digits) {
  const struct {
    Value value;
    Bytes expected;
  } cases[] = {
      {Value::ofDecimal(" +12.345 "), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x4F}},
      {Value::ofDecimal("-0.001"), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F}},
      {Value::ofInteger(-7), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x0D}},
      {Value::ofDecimal("9999999999999999.99"), {0x09, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9F}},
  };
  // 18 digits plus a sign take 19 nibbles, and 19 digits plus a sign take 20, so both fit in ten
  // bytes. The extra digit only adds a leading zero nibble.
  for (const auto& c : cases) {
    EXPECT_EQ(encode(FieldDef::packed("P", 18, 2), c.value), c.expected) << c.value.text;
    EXPECT_EQ(encode(FieldDef::packed("P", 19, 2), c.value), c.expected) << c.value.text;
  }
  // The last byte's D zone carries the minus sign.
  EXPECT_EQ(encode(FieldDef::zoned("Z", 18, 0), Value::ofInteger(-999999999999999999)),
            (Bytes{0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9,
                   0xF9, 0xD9}));
  // 10^18 has 19 digits, too many for 18,0, and "12x" is not a number; both are refused with
  // SQL0406.
  for (const Value& tooLong : {Value::ofInteger(1000000000000000000), Value::ofDecimal("12x")}) {
    try {
      encode(FieldDef::zoned("Z", 18, 0), tooLong);
      ADD_FAILURE() << tooLong.text << " accepted";
    } catch (const HostError& e) {
      EXPECT_EQ(e.message().id, "SQL0406");
    }
  }
}

// A field holds characters, not UTF-8 bytes; a text with more characters
// than the field is refused and leaves the record as it was.
TEST(HostCodec, CharFieldsCountCharactersAndRefuseLongerTexts) {
  // Trailing blanks are dropped to make room, and é counts as one character, so "abé" fills the
  // three bytes.
  EXPECT_EQ(encode(FieldDef::character("C", 3), Value::ofString("ab\xC3\xA9   ")), (Bytes{0x81, 0x82, 0x51}));
  // Encoding appends to an existing record; after a refusal, the record must still hold only its
  // first byte.
  Bytes record = {0x01};
  try {
    encodeHostValue(FieldDef::character("C", 3), Value::ofString("abc\xC3\xA9"), {}, record);
    ADD_FAILURE() << "four characters accepted into three";
  } catch (const HostError& e) {
    EXPECT_EQ(e.message().id, "SQL0404");
  }
  EXPECT_EQ(record, Bytes{0x01});
}

TEST(HostCodec, DecodesWhatItEncodes) {
  // These cases cover the longest packed field (31 digits), the binary extremes, and the smallest
  // timestamp.
  const std::vector<std::pair<FieldDef, Value>> cases = {
      {FieldDef::character("C", 8), Value::ofString("£ Müller")},
      {FieldDef::zoned("Z", 7, 2), Value::ofDecimal("-12345.67")},
      {FieldDef::packed("P", 9, 3), Value::ofDecimal("0.001")},
      {FieldDef::packed("P", 31, 0), Value::ofDecimal("9999999999999999999999999999999")},
      {FieldDef::binary("B", 2), Value::ofInteger(-32768)},
      {FieldDef::binary("B", 4), Value::ofInteger(2147483647)},
      {FieldDef::binary("B", 4, 3), Value::ofDecimal("-2.500")},
      {FieldDef::timestamp("S"), Value::ofTimestamp("0001-01-01 00:00:00.000000")},
  };
  for (const auto& [field, value] : cases)
    EXPECT_EQ(decodeHostValue(field, encode(field, value), {}), value) << field.name << " " << value.text;
  // Host signs A, C, E, F are positive; B and D negative.
  EXPECT_EQ(decodeHostValue(FieldDef::packed("P", 3, 0), Bytes{0x12, 0x3C}, {}), Value::ofDecimal("123"));
  // The B sign nibble reads as negative, and C above as positive.
  EXPECT_EQ(decodeHostValue(FieldDef::packed("P", 3, 0), Bytes{0x12, 0x3B}, {}), Value::ofDecimal("-123"));
  // The zone of the last zoned byte carries the sign: B2 is a negative 2, giving -1.2.
  EXPECT_EQ(decodeHostValue(FieldDef::zoned("Z", 2, 1), Bytes{0xF1, 0xB2}, {}), Value::ofDecimal("-1.2"));
}

TEST(HostCodec, RefusesMalformedHostData) {
  const struct {
    FieldDef field;
    Bytes bytes;
    const char* id;
  } cases[] = {
      {FieldDef::packed("P", 3, 0), {0x1A, 0x3F}, "SQL0802"},   // digit nibble above 9
      {FieldDef::packed("P", 3, 0), {0x12, 0x34}, "SQL0802"},   // no sign nibble
      {FieldDef::zoned("Z", 3, 0), {0xF1, 0x40, 0xF3}, "SQL0802"},  // a blank inside
      {FieldDef::zoned("Z", 2, 0), {0xF1, 0x13}, "SQL0802"},    // sign zone below A
      {FieldDef::packed("P", 2, 0), {0x12, 0x3F}, "SQL0406"},   // 3 digits into 2
      {FieldDef::packed("P", 3, 0), {0x12}, "SQL0802"},         // wrong length
      {FieldDef::date("D"), ebcdic("2023-02-29"), "SQL0181"},
      {FieldDef::date("D"), ebcdic("2023-1x-01"), "SQL0181"},
      {FieldDef::time("T"), ebcdic("25.00.00"), "SQL0181"},
      {FieldDef::timestamp("S"), ebcdic("2024-01-01-24.00.00.000000"), "SQL0181"},
  };
  // Each case must throw, and its id is checked; if decoding succeeds, the case is reported
  // instead.
  for (const auto& c : cases) {
    try {
      decodeHostValue(c.field, c.bytes, {});
      ADD_FAILURE() << c.field.name << " accepted";
    } catch (const HostError& e) {
      EXPECT_EQ(e.message().id, c.id) << e.what();
    }
  }
}

TEST(HostCodec, NormalisingChecksTheFieldAndTruncatesExtraDecimals) {
  // Extra decimals are cut, not rounded: 1.239 becomes 1.23, not 1.24, and -0.001 becomes 0.00
  // without a sign.
  EXPECT_EQ(normaliseForField(FieldDef::packed("P", 5, 2), Value::ofDecimal("1.239")), Value::ofDecimal("1.23"));
  EXPECT_EQ(normaliseForField(FieldDef::packed("P", 5, 2), Value::ofDecimal("-0.001")), Value::ofDecimal("0.00"));
  EXPECT_EQ(normaliseForField(FieldDef::character("C", 3), Value::ofString("ab   ")), Value::ofString("ab"));
  // Text in USA date and time forms is turned into ISO values, and a USA time gets 00 seconds.
  EXPECT_EQ(normaliseForField(FieldDef::date("D"), Value::ofString("12/25/2023")), Value::ofDate("2023-12-25"));
  EXPECT_EQ(normaliseForField(FieldDef::time("T"), Value::ofString("01:02 PM")), Value::ofTime("13:02:00"));
  // A null into a field that does not allow null is SQL0407. 1234 has four integer digits where
  // 5,2 leaves room for three, and the binary cases sit one past each size's range.
  const struct {
    FieldDef field;
    Value value;
    const char* id;
  } errors[] = {
      {FieldDef::character("C", 3), Value::ofString("abcd"), "SQL0404"},
      {FieldDef::character("C", 3), Value::null(), "SQL0407"},
      {FieldDef::packed("P", 5, 2), Value::ofDecimal("1234"), "SQL0406"},
      {FieldDef::packed("P", 5, 2), Value::ofString("12a"), "SQL0406"},
      {FieldDef::binary("B", 2), Value::ofInteger(32768), "SQL0406"},
      {FieldDef::binary("B", 4), Value::ofInteger(-2147483649LL), "SQL0406"},
      {FieldDef::date("D"), Value::ofString("tomorrow"), "SQL0181"},
  };
  for (const auto& c : errors) {
    try {
      normaliseForField(c.field, c.value);
      ADD_FAILURE() << c.field.name << " accepted " << c.value.text;
    } catch (const HostError& e) {
      EXPECT_EQ(e.message().id, c.id) << e.what();
    }
  }
}

}  // namespace
}  // namespace hostemu::storage
