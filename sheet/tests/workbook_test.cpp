// The workbook model: names of cells and areas, typed cells within the sheet's limits, widths.
#include <gtest/gtest.h>

#include <cmath>

#include "sheet/workbook.h"

namespace sheet {
namespace {

// Each row is text, whether it parses, then the expected zero-based row and column; the cases show
// that lowercase and $ signs are accepted, and that anything past row 16384 or column IV, row 0, a
// leading digit or trailing text is rejected.
TEST(CellNames, ParseAndPrintWithinTheLimits) {
  struct Row { const char* text; bool ok; int row, column; };
  const Row rows[] = {
      {"A1", true, 0, 0},        {"b3", true, 2, 1},       {"$IV$16384", true, 16383, 255},
      {"IW1", false, 0, 0},      {"A16385", false, 0, 0},  {"A0", false, 0, 0},
      {"1A", false, 0, 0},       {"", false, 0, 0},        {"AAAA1", false, 0, 0},
      {"A1B", false, 0, 0},      {"A999999", false, 0, 0},
  };
  for (const Row& r : rows) {
    auto parsed = ParseCellName(r.text);
    ASSERT_EQ(parsed.has_value(), r.ok) << r.text;
    if (!r.ok) continue;
    EXPECT_EQ(parsed->first, r.row) << r.text;
    EXPECT_EQ(parsed->second, r.column) << r.text;
  }
  EXPECT_EQ(CellName(16383, 255), "IV16384");
  EXPECT_EQ(ColumnName(25), "Z");
  EXPECT_EQ(ColumnName(26), "AA");
  // Corners given in reverse come back ordered; Area's fields run firstRow, lastRow, firstColumn,
  // lastColumn, so C9:a1 gives rows 0 to 8 and columns 0 to 2, and it prints back as A1:C9.
  auto area = ParseArea("C9:a1");
  ASSERT_TRUE(area);
  EXPECT_EQ(*area, (Area{0, 8, 0, 2}));
  EXPECT_EQ(AreaName(*area), "A1:C9");
  EXPECT_FALSE(ParseArea("A1:"));
}

// The last row and column are the highest cells set accepts; one past either limit is refused. The
// used size follows the farthest cell, so clearing the corner brings usedRows back to 0.
TEST(SheetCells, KeepTheirKindsAndTheLimits) {
  Sheet sheet("S", 1);
  EXPECT_TRUE(sheet.set(16383, 255, Cell::Text("corner")));
  EXPECT_FALSE(sheet.set(16384, 0, Cell::Number(1)));
  EXPECT_FALSE(sheet.set(0, 256, Cell::Number(1)));
  EXPECT_EQ(sheet.usedRows(), 16384);
  EXPECT_EQ(sheet.usedColumns(), 256);
  sheet.set(16383, 255, Cell());
  EXPECT_EQ(sheet.usedRows(), 0);

  sheet.set(0, 0, Cell::Text("00123"));
  sheet.set(0, 1, Cell::Integer(-1));
  sheet.set(0, 2, Cell::Number(std::nan("")));
  sheet.set(0, 3, Cell::Logical(true));
  EXPECT_EQ(DisplayText(sheet.cell(0, 0)), "00123");
  EXPECT_EQ(sheet.cell(0, 1).kind, CellKind::Integer);
  EXPECT_EQ(DisplayText(sheet.cell(0, 2)), "#NUM!");  // no NaN ever reaches a cell or a file
  EXPECT_EQ(DisplayText(sheet.cell(0, 3)), "TRUE");
  // The shown text is rounded to the shortest natural form, while NumberText keeps every digit
  // needed to read the same double back.
  EXPECT_EQ(DisplayText(Cell::Number(0.1 + 0.2)), "0.3");
  EXPECT_EQ(NumberText(0.1 + 0.2), "0.30000000000000004");
  // Clearing the first two cells leaves the logical value in column 3, so the used width stays 4.
  sheet.clear(Area{0, 0, 0, 1});
  EXPECT_TRUE(sheet.cell(0, 0).empty());
  EXPECT_EQ(sheet.usedColumns(), 4);
}

// Each case is a value, a format and the expected text; dates and times are read from serial
// numbers, and values with no date or an unknown format fall back to General.
TEST(SheetNumberFormats, ShowDecimalsAndDatesAndStayWithTheirArea) {
  struct Case {
    double value;
    const char* format;
    const char* shown;
  };
  const Case cases[] = {
      {0, "0.00", "0.00"},          {360661.6, "0.00", "360661.60"}, {-0.004, "0.00", "0.00"},
      {-45.1, "0.00", "-45.10"},    {12.5, "0", "13"},              {1.2345, "0.000", "1.235"},
      {45351, "yyyy-mm-dd", "2024-02-29"},                          {0.5729166666666666, "hh:mm:ss", "13:45:00"},
      {45351.57291666, "yyyy-mm-dd hh:mm:ss", "2024-02-29 13:45:00"}, {61, "yyyy-mm-dd", "1900-03-01"},
      {-1, "yyyy-mm-dd", "-1"},     {3e6, "yyyy-mm-dd", "3000000"},  // no such date: as General
      {1.5, "#,##0.00", "1.5"},     {1.5, "", "1.5"},                // formats it does not know: General
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayText(Cell::Number(c.value), c.format), c.shown) << c.value << " " << c.format;
  EXPECT_EQ(DisplayText(Cell::Text("2024"), "0.00"), "2024");

  // Formats belong to areas, not values: a later area overrides the earlier one where they
  // overlap, a cell outside every area has the empty format, and an area covering others whole
  // replaces them.
  Sheet sheet("S", 1);
  sheet.set(1, 1, Cell::Number(2));
  sheet.formatArea({0, 9, 1, 1}, "0.00");
  sheet.formatArea({5, 9, 1, 1}, "0");
  sheet.formatArea({10, 12, 1, 1}, "0");  // grows the area above it
  EXPECT_EQ(sheet.displayText(1, 1), "2.00");
  sheet.set(1, 1, Cell::Number(3));
  EXPECT_EQ(sheet.displayText(1, 1), "3.00") << "the format stays with the cell";
  EXPECT_EQ(sheet.numberFormat(7, 1), "0");
  EXPECT_EQ(sheet.numberFormat(12, 1), "0");
  EXPECT_EQ(sheet.numberFormat(1, 2), "");
  sheet.formatArea({0, 20, 0, 3}, "0.000");  // covers the others whole: they are gone
  EXPECT_EQ(sheet.numberFormat(7, 1), "0.000");
}

// Widths are in characters but stored as whole pixels at 7 per character: 5.71 × 7 = 39.97 rounds
// to 40 pixels, read back as 40/7. 999 is capped at 255, and the standard width leaves no entry.
TEST(SheetWidths, AreWholePixelsAndStandardIsNotStored) {
  Sheet sheet("S", 1);
  sheet.setWidth(0, 20);
  sheet.setWidth(1, 5.71);
  sheet.setWidth(2, kStandardWidth);
  sheet.setWidth(3, 999);
  EXPECT_DOUBLE_EQ(sheet.width(0), 20);
  EXPECT_DOUBLE_EQ(sheet.width(1), 40.0 / 7);
  EXPECT_EQ(sheet.widths().count(2), 0u);
  EXPECT_DOUBLE_EQ(sheet.width(3), 255);
  // A selection reaching row 16384, one past the last row, is refused.
  EXPECT_FALSE(sheet.select(Area{0, 16384, 0, 0}));
  EXPECT_TRUE(sheet.select(Area{1, 3, 2, 4}));
}

// A name that clashes with an existing one regardless of case, contains '/', or runs to 32
// characters is replaced with the next free SheetN; lookup by name also ignores case.
TEST(WorkbookSheets, NamesAreUniqueAndValid) {
  Workbook book;
  EXPECT_EQ(book.sheet(0).name(), "Sheet1");
  EXPECT_EQ(book.addSheet("sheet1").name(), "Sheet2");
  EXPECT_EQ(book.addSheet("a/b").name(), "Sheet3");
  EXPECT_EQ(book.addSheet(std::string(32, 'x')).name(), "Sheet4");
  EXPECT_EQ(book.addSheet("Sales").name(), "Sales");
  EXPECT_EQ(book.findSheet("SALES")->id(), book.sheet(4).id());
}

}  // namespace
}  // namespace sheet
