// Number conversions between Dos zoned/packed fields and numbers, and the
// conversion options clause.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/conv_options.h"
#include "core/decimal_fields.h"
#include "platform/profile.h"
#include "testsupport/temp_home.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ReadCase {
  Bytes field;
  int decimals;
  double expected;
};

TEST(DecimalFields, ZonedFieldsRead) {
  const std::vector<ReadCase> cases = {
      {{'1', '2', 0xB5}, 2, -1.25},            // negative zone on the last byte
      {{'1', '2', '5'}, 2, 1.25},
      {{'0', '0', '4', '2'}, 0, 42},
      {{'1', '2', '3', '4'}, 1, 123.4},        // one decimal: the point before the last digit
      {{'1', ' ', '2', 'x', '3'}, 0, 123},     // bytes that are not digits are dropped
      {{0xB7}, 0, -7},
      {{'5'}, 1, 0.5},
  };
  for (const ReadCase& c : cases) {
    EXPECT_DOUBLE_EQ(addin::ZonedToNumber(c.field, c.decimals), c.expected) << c.decimals;
  }
}

TEST(DecimalFields, PackedFieldsRead) {
  const std::vector<ReadCase> cases = {
      {{0x12, 0x34, 0x5B}, 2, -123.45},
      {{0x12, 0x34, 0x53}, 2, 123.45},  // any sign but B is positive
      {{0x12, 0x34, 0x5F}, 2, 123.45},
      {{0x00, 0x00, 0x1D}, 0, 1},       // D is not negative in Dos packed
      {{0x9F}, 0, 9},
      {{0x00, 0x5F}, 3, 0.005},
  };
  for (const ReadCase& c : cases) {
    EXPECT_DOUBLE_EQ(addin::PackedToNumber(c.field, c.decimals), c.expected);
  }
}

TEST(DecimalFields, ExactTextsKeepEveryDigitWithoutAnExponent) {
  struct TextCase {
    bool packed;
    Bytes field;
    int decimals;
    const char* expected;
  };
  const std::vector<TextCase> cases = {
      {false, {'0', '1', '0', '0', '0', '0', '0'}, 0, "100000"},  // not 1e+05
      {false, {'0', '0', 0xB5}, 2, "-0.05"},
      {false, {'0', '0', 0xB0}, 2, "0.00"},                      // no sign on zero
      {true, {0x00, 0x5F}, 3, "0.005"},
      {true, {0x12, 0x34, 0x5B}, 2, "-123.45"},
      {true, {0x10, 0x00, 0x00, 0x3F}, 0, "1000003"},
      // 31 digits: more than a double holds, all of them kept.
      {true, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x1B}, 2,
       "-12345678901234567890123456789.01"},
  };
  for (const TextCase& c : cases) {
    const std::string text = c.packed ? addin::PackedText(c.field, c.decimals) : addin::ZonedText(c.field, c.decimals);
    EXPECT_EQ(text, c.expected);
  }
}

struct WriteCase {
  double value;
  std::size_t length;
  int decimals;
  Bytes zoned;   // empty: does not fit
  Bytes packed;  // empty: does not fit
};

TEST(DecimalFields, NumbersWrittenIntoFields) {
  const std::vector<WriteCase> cases = {
      {-123.45, 3, 2, {}, {0x12, 0x34, 0x5B}},
      {123.45, 3, 2, {}, {0x12, 0x34, 0x53}},  // sign 3: the positive sign of Dos packed
      {1.25, 3, 2, {'1', '2', '5'}, {0x00, 0x12, 0x53}},
      {-1.25, 3, 2, {'1', '2', 0xB5}, {0x00, 0x12, 0x5B}},
      {1.005, 4, 2, {'0', '1', '0', '0'}, {0x00, 0x00, 0x10, 0x03}},  // 1.005 is 1.00499... in binary
      {0.5, 2, 0, {'0', '0'}, {0x00, 0x03}},                           // rounds to even: 0
      {-0.001, 3, 2, {'0', '0', '0'}, {0x00, 0x00, 0x03}},              // rounds to zero: positive
      {99999, 4, 0, {}, {0x99, 0x99, 0x93}},                           // five digits: no 4-byte zoned
      {1e300, 8, 0, {}, {}},
      {NAN, 8, 0, {}, {}},
  };
  for (const WriteCase& c : cases) {
    Bytes zoned(c.length, 0xEE);
    EXPECT_EQ(addin::NumberToZoned(zoned, c.value, c.decimals), !c.zoned.empty()) << c.value;
    EXPECT_EQ(zoned, c.zoned.empty() ? Bytes(c.length, 0xEE) : c.zoned) << c.value << " (refused: untouched)";
    Bytes packed(c.packed.empty() ? c.length : c.packed.size(), 0xEE);
    EXPECT_EQ(addin::NumberToPacked(packed, c.value, c.decimals), !c.packed.empty()) << c.value;
    if (!c.packed.empty()) {
      EXPECT_EQ(packed, c.packed) << c.value;
    }
  }
}

TEST(DecimalFields, WrittenValuesReadBack) {
  for (const double value : {0.0, 7.0, -7.0, 12345.67, -99999.99, 0.01}) {
    Bytes zoned(7), packed(4);
    ASSERT_TRUE(addin::NumberToZoned(zoned, value, 2));
    ASSERT_TRUE(addin::NumberToPacked(packed, value, 2));
    EXPECT_DOUBLE_EQ(addin::ZonedToNumber(zoned, 2), value);
    EXPECT_DOUBLE_EQ(addin::PackedToNumber(packed, 2), value);
  }
}

TEST(OptionsClause, WordsOfTheFiveValues) {
  EXPECT_EQ(addin::ComposeOptionsClause({1, 1, 1, 1, 1}),
            " OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')");
  EXPECT_EQ(addin::ComposeOptionsClause({0, 0, 3, 9, 6}),
            " OPTIONS IGNDECERR(N) TIMFMT(USA) TIMSEP(' ') DATFMT(DFT) DATSEP(DFT)");
  EXPECT_EQ(addin::ComposeOptionsClause({0, 6, 5, 7, 5}),
            " OPTIONS IGNDECERR(N) TIMFMT(DFT) TIMSEP(DFT) DATFMT(JUL) DATSEP(NUL)");
  // Out of their tables: that position's default, never a word beyond.
  EXPECT_EQ(addin::ComposeOptionsClause({5, 7, -1, 10, 99}),
            " OPTIONS IGNDECERR(Y) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')");
  // The longest clause fits the 69 characters the add-in keeps.
  EXPECT_LE(addin::ComposeOptionsClause({1, 0, 0, 0, 0}).size(), 69u);
}

TEST(OptionsClause, LoadedFromTheSettings) {
  testsupport::TempHome home;
  struct Case {
    const char* stored;  // null: no key
    std::string clause;
  };
  const std::vector<Case> cases = {
      {nullptr, " OPTIONS IGNDECERR(N) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')"},
      {"", " OPTIONS IGNDECERR(N) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')"},
      {"1,0,3,9,6", " OPTIONS IGNDECERR(Y) TIMFMT(USA) TIMSEP(' ') DATFMT(DFT) DATSEP(DFT)"},
      // Runs of commas are one separator: 2 takes position 2, 4 position 3.
      {"0,,2,,,4", " OPTIONS IGNDECERR(N) TIMFMT(EUR) TIMSEP(NUL) DATFMT(ISO) DATSEP('-')"},
      {" 1, 2", " OPTIONS IGNDECERR(Y) TIMFMT(EUR) TIMSEP('.') DATFMT(ISO) DATSEP('-')"},
      {"0,9,9,99,9", " OPTIONS IGNDECERR(N) TIMFMT(ISO) TIMSEP('.') DATFMT(ISO) DATSEP('-')"},
  };
  for (const Case& c : cases) {
    platform::WritePrivateProfileString("Norvane", "ConvOptions", c.stored, "NVD.INI");
    EXPECT_EQ(addin::LoadConvOptions().clause, c.clause) << (c.stored ? c.stored : "(none)");
  }
  addin::ConvOptions options;
  ASSERT_TRUE(addin::SaveConvOptions(options, {1, 0, 3, 9, 6}));
  EXPECT_EQ(platform::ReadProfileString("Norvane", "ConvOptions", "", "NVD.INI"), "1,0,3,9,6");
  EXPECT_EQ(options.clause, " OPTIONS IGNDECERR(Y) TIMFMT(USA) TIMSEP(' ') DATFMT(DFT) DATSEP(DFT)");
}

}  // namespace
