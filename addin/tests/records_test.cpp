// Records into cells and cells into records, and the REPLACE statement of an
// export.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/export_data.h"
#include "core/query_run.h"

namespace {

using addin::CellValue;
using addin::ColumnEntry;
using Bytes = std::vector<uint8_t>;

// PlaceRecord calls back with column numbers that start at 3 and go up by one for each entry. cut
// receives the count of texts that were cut.
std::map<int, CellValue> Place(const std::vector<ColumnEntry>& columns, const Bytes& record, long& cut) {
  std::map<int, CellValue> cells;
  addin::PlaceRecord(columns, record, 3, [&cells](int column, const CellValue& v) { cells[column] = v; }, cut);
  return cells;
}

// Each entry is type, length, decimals and name. The fields lie end to end: 2+4+6+3+3+5 = 23
// bytes, the size of the record.
TEST(PlaceRecord, EachTypeBecomesItsCellKind) {
  const std::vector<ColumnEntry> columns = {
      {1, 2, 0, "B2"}, {1, 4, 0, "B4"}, {2, 6, 0, "TEXT"}, {3, 3, 2, "ZON"}, {4, 3, 2, "PACK"}, {12, 5, 0, "TIME"},
  };
  const Bytes record = {0xFF, 0xFF,                          // -1
                        0xFF, 0xFF, 0xFF, 0xFF,              // -1 as well: read signed
                        'A', 'B', 'C', ' ', ' ', ' ',        // blanks stay
                        '1', '2', 0xB5,                      // -1.25
                        0x12, 0x34, 0x5B,                    // -123.45
                        '1', '2', 0, '9', '9'};              // ends at the zero byte
  long cut = 0;
  auto cells = Place(columns, record, cut);
  // A two-byte binary becomes an int32 cell, while the four-byte one becomes a double.
  EXPECT_EQ(cells[3], CellValue(int32_t{-1}));
  EXPECT_EQ(cells[4], CellValue(-1.0));
  EXPECT_EQ(cells[5], CellValue(std::string("ABC   ")));
  // Zoned 1, 2, 0xB5 with two decimals: the last byte's low nibble is the digit 5 and its high
  // nibble B makes the value negative, giving -1.25. Packed 12 34 5B reads as the digits 12345
  // with sign B, giving -123.45.
  EXPECT_EQ(cells[6], CellValue(-1.25));
  EXPECT_EQ(cells[7], CellValue(-123.45));
  EXPECT_EQ(cells[8], CellValue(std::string("12")));
  // No text was longer than a cell holds, so nothing was cut.
  EXPECT_EQ(cut, 0);
}

// The type-0 field still uses up its four bytes and its column number. B is therefore read at
// offset 5 into column 5, and column 4 gets no cell.
TEST(PlaceRecord, UnplacedTypesKeepTheirColumn) {
  // A type the add-in does not convert gets no value, but the values after
  // it stay under their headers.
  const std::vector<ColumnEntry> columns = {{2, 1, 0, "A"}, {0, 4, 0, "RAW"}, {2, 1, 0, "B"}};
  long cut = 0;
  auto cells = Place(columns, {'a', 1, 2, 3, 4, 'b'}, cut);
  EXPECT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[3], CellValue(std::string("a")));
  EXPECT_EQ(cells[5], CellValue(std::string("b")));
}

TEST(PlaceRecord, TextsConvertedAndCutToWhatACellHolds) {
  const std::vector<ColumnEntry> columns = {{2, 300, 0, "LONG"}, {2, 2, 0, "OEM"}};
  Bytes record(300, 'x');
  record.push_back(0x81);  // u with diaeresis in code page 437
  record.push_back('!');
  long cut = 0;
  auto cells = Place(columns, record, cut);
  EXPECT_EQ(std::get<std::string>(cells[3]).size(), 255u);
  // The OEM byte 0x81 reaches the cell as the ANSI byte 0xFC.
  EXPECT_EQ(cells[4], CellValue(std::string("\xFC!")));
  EXPECT_EQ(cut, 1);
}

// BuildRecord returns no fault on success. A text shorter than its field is padded with blanks.
TEST(BuildRecord, TextsGoBackToTheCodePageTheyCameIn) {
  // The sheet's texts are ANSI; records carry OEM texts, read and sent alike.
  const std::vector<ColumnEntry> columns = {{2, 6, 0, "TEXT"}};
  Bytes record(6, '?');
  EXPECT_EQ(addin::BuildRecord(columns, [](std::size_t) { return CellValue(std::string("M\xFCller")); }, record),
            std::nullopt);
  EXPECT_EQ(record, (Bytes{'M', 0x81, 'l', 'l', 'e', 'r'}));
  record.assign(6, '?');
  addin::BuildRecord(columns, [](std::size_t) { return CellValue(std::string("\xA3 5")); }, record);
  EXPECT_EQ(record, (Bytes{0x9C, ' ', '5', ' ', ' ', ' '}));  // the pound sign of code page 437
  long cut = 0;
  // Reading the record back gives the ANSI text again, with the three padding blanks.
  EXPECT_EQ(Place(columns, record, cut)[3], CellValue(std::string("\xA3 5   ")));  // and read back
}

// The 4000-byte field starts past the end of the 2-byte record, so only A is placed.
TEST(PlaceRecord, FieldsBeyondTheRecordAreNotRead) {
  long cut = 0;
  auto cells = Place({{2, 2, 0, "A"}, {2, 4000, 0, "B"}}, {'o', 'k'}, cut);
  EXPECT_EQ(cells.size(), 1u);
}

// The fields take 2+4+10+3+3+2 = 24 bytes. Type 7 is not written, so its bytes keep their '?'.
TEST(BuildRecord, CellsIntoFieldsByType) {
  const std::vector<ColumnEntry> columns = {{1, 2, 0, "B2"}, {1, 4, 0, "B4"}, {2, 10, 0, "TEXT"},
                                            {3, 3, 2, "ZON"}, {4, 3, 2, "PACK"}, {7, 2, 0, "ODD"}};
  struct Case {
    const char* why;
    std::vector<CellValue> cells;
    Bytes expected;
  };
  // Worked cases: -1.9 becomes -1 (FF FF), and 70000 becomes 70 11 01 00, which is 0x00011170 low
  // byte first. " -42abc" reads as -42 (D6 FF), ignoring the leading blank and the trailing
  // letters. "+2" packed with two decimals gives the digits 00200. true is 1, and false written as
  // text is "0". Empty cells give zeros, blanks, "000" and packed zero.
  const std::vector<Case> cases = {
      {"numbers",
       {-1.9, 70000.0, 3.0, 1.25, -123.45, 1.0},
       {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00, '3', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '1', '2', '5', 0x12,
        0x34, 0x5B, '?', '?'}},
      {"texts",
       {std::string(" -42abc"), std::string("42 and more"), std::string("A text longer than ten"),
        std::string("1.25xyz"), std::string("+2"), std::string("x")},
       {0xD6, 0xFF, 42, 0, 0, 0, 'A', ' ', 't', 'e', 'x', 't', ' ', 'l', 'o', 'n', '1', '2', '5', 0x00, 0x20, 0x03,
        '?', '?'}},
      {"logical and integer values",
       {true, int32_t{-5}, false, int32_t{1}, true, true},
       {1, 0, 0xFB, 0xFF, 0xFF, 0xFF, '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '1', '0', '0', 0x00, 0x10,
        0x03, '?', '?'}},
      {"empty cells",
       {addin::EmptyCell{}, addin::EmptyCell{}, addin::EmptyCell{}, addin::EmptyCell{}, addin::EmptyCell{},
        addin::EmptyCell{}},
       {0, 0, 0, 0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '0', '0', '0', 0x00, 0x00, 0x03, '?',
        '?'}},
  };
  for (const Case& c : cases) {
    Bytes record(24, '?');
    EXPECT_EQ(addin::BuildRecord(columns, [&c](std::size_t i) { return c.cells[i]; }, record), std::nullopt)
        << c.why;
    EXPECT_EQ(record, c.expected) << c.why;
  }
}

TEST(BuildRecord, ValuesThatDoNotFitAreRefusedNamingTheField) {
  const std::vector<ColumnEntry> columns = {{2, 2, 0, "T"}, {1, 2, 0, "B2"}, {1, 4, 0, "B4"}, {3, 3, 0, "Z"},
                                            {4, 2, 0, "P"}};
  using Kind = addin::RecordFault::Kind;
  struct Case {
    std::size_t field;
    CellValue value;
    Kind kind;
  };
  // A two-byte binary refuses 32768 and -32769, a four-byte one 2147483648. Zoned with three
  // digits and no decimals refuses 1000, and two-byte packed, which holds three digits, refuses
  // -1000. Error cells are refused whatever the field.
  const std::vector<Case> cases = {
      {1, 32768.0, Kind::DoesNotFit},           {1, std::string("-32769"), Kind::DoesNotFit},
      {2, 2147483648.0, Kind::DoesNotFit},      {2, std::string("99999999999999999999"), Kind::DoesNotFit},
      {3, 1000.0, Kind::DoesNotFit},            {4, -1000.0, Kind::DoesNotFit},
      {0, addin::ErrorCell{7}, Kind::ErrorValue}, {3, addin::ErrorCell{42}, Kind::ErrorValue},
  };
  for (const Case& c : cases) {
    Bytes record(13, '?');
    const auto fault = addin::BuildRecord(
        columns, [&c](std::size_t i) { return i == c.field ? c.value : CellValue(int32_t{1}); }, record);
    ASSERT_TRUE(fault.has_value()) << c.field;
    EXPECT_EQ(fault->field, c.field);
    EXPECT_EQ(fault->kind, c.kind);
  }
  // Five bytes cannot hold the 13 bytes the fields need, so the fault is RecordTooLong rather than
  // a field's.
  Bytes small(5);
  const auto fault = addin::BuildRecord(columns, [](std::size_t) { return CellValue(int32_t{1}); }, small);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, Kind::RecordTooLong);
}

TEST(NumberText, AsACharacterFieldTakesIt) {
  EXPECT_EQ(addin::NumberText(3), "3");
  // Whole values print without decimals, others with six, and 1e20 prints in full with no
  // exponent.
  EXPECT_EQ(addin::NumberText(2.5), "2.500000");
  EXPECT_EQ(addin::NumberText(-7), "-7");
  EXPECT_EQ(addin::NumberText(1e20), "100000000000000000000");
}

TEST(ReplaceStatement, TargetsAndMemberText) {
  addin::ExportTarget target{"SYS", "LIB", "DATA", "", "", false};
  // With no member the target is just library/file, with no further keywords.
  EXPECT_EQ(addin::ComposeReplaceStatement({"A", "B"}, target), "REPLACE A, B INTO LIB/DATA");
  target.member = "M1";
  target.createMember = true;
  target.memberText = "Sales";
  EXPECT_EQ(addin::ComposeReplaceStatement({"A", "B"}, target),
            "REPLACE A, B INTO LIB/DATA(M1) CRTFILE(NO) CRTMBR(YES) MBRTEXT('Sales')");
  // Quotes inside the member text are doubled within the quoted MBRTEXT.
  target.memberText = "Bob's 'best'";
  EXPECT_EQ(addin::ComposeReplaceStatement({"A"}, target),
            "REPLACE A INTO LIB/DATA(M1) CRTFILE(NO) CRTMBR(YES) MBRTEXT('Bob''s ''best''')");
  target.memberText.clear();
  // An empty member text leaves MBRTEXT out.
  EXPECT_EQ(addin::ComposeReplaceStatement({"A"}, target), "REPLACE A INTO LIB/DATA(M1) CRTFILE(NO) CRTMBR(YES)");
}

TEST(ReplaceStatement, HostNames) {
  // A name starts with a letter, $, # or @, and may then hold digits and underscores, up to
  // kObjectNameLimit characters. Ten are accepted and eleven refused.
  for (const char* good : {"A", "CUSNUM", "$AMT", "#X", "@Y", "NAME_2", "ABCDEFGHIJ"}) {
    EXPECT_TRUE(addin::IsHostName(good, addin::kObjectNameLimit)) << good;
  }
  for (const char* bad : {"", "1ST", "_A", "A B", "A,B", "A)", "ABCDEFGHIJK", "X'Y", "A/B", "A--"}) {
    EXPECT_FALSE(addin::IsHostName(bad, addin::kObjectNameLimit)) << bad;
  }
  // *LIBL is accepted, but a lone star and a doubled star are not.
  EXPECT_TRUE(addin::IsLibraryName("*LIBL"));
  EXPECT_FALSE(addin::IsLibraryName("*"));
  EXPECT_FALSE(addin::IsLibraryName("**LIBL"));
}

}  // namespace
