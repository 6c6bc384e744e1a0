// Typed and tidy values: date and time texts read as serial numbers, framed
// records with their null indicators, trimmed texts, number formats.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/output_forms.h"
#include "core/query_run.h"

namespace {

using addin::CellValue;
using addin::ColumnEntry;
using addin::FieldValue;
using addin::ReadCalendarText;

TEST(CalendarTexts, ReadInTheFormOfTheConversionOptions) {
  struct Case {
    const char* text;
    int type;
    int dateFormat;  // index of the conversion options
    double serial;   // 0: stays a text
    const char* iso;
  };
  const Case cases[] = {
      {"2024-02-29", 11, 1, 45351, "2024-02-29"},             // ISO
      {"02/29/2024", 11, 0, 45351, "2024-02-29"},             // USA
      {"29.02.2024", 11, 2, 45351, "2024-02-29"},             // EUR
      {"02/29/24", 11, 4, 45351, "2024-02-29"},               // MDY, any separator
      {"29 02 24", 11, 5, 45351, "2024-02-29"},               // DMY
      {"40-01-01", 11, 6, 14611, "1940-01-01"},               // YMD: two-digit years from 1940
      {"39-12-31", 11, 6, 51135, "2039-12-31"},
      {"24/060", 11, 7, 45351, "2024-02-29"},                 // JUL
      {"2024-02-29", 11, 9, 45351, "2024-02-29"},             // the host's default: ISO, USA or EUR
      {"1900-03-01", 11, 1, 61, "1900-03-01"},                // the first day the 1900 system counts right
      {"1900-02-28", 11, 1, 0, ""},                           // before it: a text
      {"2023-02-29", 11, 1, 0, ""},                           // no such day
      {"2024-13-01", 11, 1, 0, ""},
      {"2024-02-2x", 11, 1, 0, ""},
      {"", 11, 1, 0, ""},
      {"13.45.30", 12, 1, (13 * 3600 + 45 * 60 + 30) / 86400.0, "13:45:30"},
      {"01:45 PM", 12, 0, (13 * 3600 + 45 * 60) / 86400.0, "13:45:00"},  // USA times
      {"12:00 AM", 12, 0, 0, "00:00:00"},
      {"24.00.00", 12, 1, 0, ""},                             // the end of a day has no time cell
      {"13.60.00", 12, 1, 0, ""},
      {"2024-02-29-13.45.30.123456", 13, 1, 45351 + (13 * 3600 + 45 * 60 + 30.123456) / 86400.0,
       "2024-02-29 13:45:30.123456"},
      {"2024-02-29-13.45.30", 13, 1, 45351 + (13 * 3600 + 45 * 60 + 30) / 86400.0, "2024-02-29 13:45:30"},
      {"9999-12-31-23.59.59.999999", 13, 1, 0, ""},           // rounds past the last day
      {"2024-02-29-13.45.30.", 13, 1, 0, ""},
      {"2024-02-29-13.45", 13, 1, 0, ""},
  };
  for (const Case& c : cases) {
    auto value = ReadCalendarText(c.text, c.type, c.dateFormat);
    const bool stays = c.serial == 0 && std::string(c.iso).empty();
    ASSERT_EQ(value.has_value(), !stays) << c.text;
    if (!value) continue;
    EXPECT_NEAR(value->serial, c.serial, 1e-9) << c.text;
    EXPECT_EQ(value->iso, c.iso) << c.text;
  }
}

TEST(RecordForms, FramedRecordsTrimmedTextsAndDateCells) {
  const std::vector<ColumnEntry> columns = {{2, 6, 0, "TEXT"}, {4, 2, 1, "PACK"}, {11, 10, 0, "DAY"}, {2, 3, 0, "NOTE"}};
  std::vector<uint8_t> record = {10 + 2 + 6 + 3 + 2, 0};   // framed: the length first
  for (char c : std::string("ABC   ")) record.push_back(static_cast<uint8_t>(c));
  record.insert(record.end(), {0x12, 0x3B});               // -12.3 (Dos packed)
  for (char c : std::string("2024-02-29")) record.push_back(static_cast<uint8_t>(c));
  record.insert(record.end(), {' ', ' ', ' '});
  record.insert(record.end(), {0xF0, 0xF0, 0xF0, 0xF1});  // the note is null
  std::vector<FieldValue> values;
  long cut = 0;
  addin::ReadRecord(columns, record, 0, values, cut, {true, true, true, 1});
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].value, CellValue(std::string("ABC")));
  EXPECT_EQ(values[1].value, CellValue(-12.3));
  EXPECT_EQ(values[2].value, CellValue(45351.0));
  EXPECT_TRUE(values[2].calendar);
  EXPECT_EQ(values[2].exact, "2024-02-29");
  EXPECT_TRUE(values[3].null);
  EXPECT_EQ(values[3].value, CellValue(addin::EmptyCell{}));

  // Cut short before its indicators: the fields read, none taken as null.
  record.resize(record.size() - 4);
  addin::ReadRecord(columns, record, 0, values, cut, {true, false, false, 1});
  ASSERT_EQ(values.size(), 4u);
  EXPECT_FALSE(values[3].null);
  EXPECT_EQ(values[0].value, CellValue(std::string("ABC   "))) << "no trimming unless asked";
  EXPECT_EQ(values[2].value, CellValue(std::string("2024-02-29")));
}

TEST(RecordForms, NumberFormatsOfTheColumns) {
  EXPECT_EQ(addin::ColumnNumberFormat(4, 2, true, false), "0.00");  // PACKED(11,2)
  EXPECT_EQ(addin::ColumnNumberFormat(3, 0, true, false), "0");
  EXPECT_EQ(addin::ColumnNumberFormat(1, 2, true, false), "0") << "binary fields arrive whole";
  EXPECT_EQ(addin::ColumnNumberFormat(4, 2, false, true), "") << "not asked for";
  EXPECT_EQ(addin::ColumnNumberFormat(2, 0, true, true), "");
  EXPECT_EQ(addin::ColumnNumberFormat(11, 0, false, true), "yyyy-mm-dd");
  EXPECT_EQ(addin::ColumnNumberFormat(12, 0, false, true), "hh:mm:ss");
  EXPECT_EQ(addin::ColumnNumberFormat(13, 0, false, true), "yyyy-mm-dd hh:mm:ss");
}

}  // namespace
