// Typed and tidy values, for a person who asked for them (the output
// options): date, time and timestamp texts of the host read as the serial
// numbers a spreadsheet keeps dates in, and the number formats that show
// them and a field's decimal places.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace addin {

// A date or time as a spreadsheet keeps it: days since 30 December 1899 (the
// 1900 date system from 1 March 1900 on), the time of day as the fraction;
// and the ISO text of it ("2026-12-17", "10:45:09", "2026-12-17 10:45:09.000120").
struct CalendarValue {
  double serial = 0;
  std::string iso;
};

// Reads the text of a date (type 11), time (12) or timestamp (13) field in the
// form the conversion options asked the host for (`dateFormat`: their date
// format index; a host default is read in the ISO, USA or EUR form). Nothing
// when the text is no such value, or a date before 1 March 1900, which the
// 1900 date system cannot hold: the field then stays a text.
std::optional<CalendarValue> ReadCalendarText(std::string_view text, int32_t type, int dateFormat);

// How the fields of a fetched record become values beyond the plain cells.
struct RecordForm {
  bool framed = false;  // records with their null indicators (a null value an empty cell)
  bool trim = false;    // trailing blanks of texts removed
  bool dates = false;   // date, time and timestamp texts as serial numbers
  int dateFormat = 1;   // the conversion options' date format index
};
RecordForm MakeRecordForm(const settings::OutputOptions& output, const settings::ConvOptionIndexes& conversion);

// The number format of a column when numbers are shown with their decimals:
// "0.00" for two decimal places, "0" for none; a date, time or timestamp
// column's format when dates are cells. Empty: the general format.
std::string ColumnNumberFormat(int32_t type, int32_t decimals, bool formats, bool dates);

}  // namespace addin
