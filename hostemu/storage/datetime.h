// Calendar values and their texts: the ISO forms values carry, and the
// host's date and time formats (two-digit years cover 1940 to 2039).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/host_types.h"

namespace hostemu::storage {

struct CalendarDate {
  int year = 1, month = 1, day = 1;
};
struct ClockTime {
  int hour = 0, minute = 0, second = 0;
};
struct Moment {
  CalendarDate date;
  ClockTime time;
  int microsecond = 0;
};

int dateTextLength(DateFormat format);  // 6, 8 or 10
inline constexpr int kTimeTextLength = 8;
inline constexpr int kTimestampTextLength = 26;

// Value forms: "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS.ffffff".
std::string isoDate(const CalendarDate& d);
std::string isoTime(const ClockTime& t);
std::string isoTimestamp(const Moment& m);

// Host texts. A date that a two-digit-year format cannot show gives
// dateTextLength "+" characters.
std::string formatDate(const CalendarDate& d, DateFormat format, char separator);
std::string formatTime(const ClockTime& t, TimeFormat format, char separator);
std::string formatTimestamp(const Moment& m);  // "YYYY-MM-DD-HH.MM.SS.ffffff"

// Parses a date in `format` (separator any of / - . , blank), else in ISO,
// USA, EUR or JIS form; checks the calendar.
std::optional<CalendarDate> parseDate(std::string_view text, DateFormat format);
// Parses a time in HH:MM:SS / HH.MM.SS (any of : . , blank), USA "HH:MM AM",
// with optional seconds; checks the ranges.
std::optional<ClockTime> parseTime(std::string_view text);
// Parses "YYYY-MM-DD-HH.MM.SS[.ffffff]" or "YYYY-MM-DD HH:MM:SS[.ffffff]".
std::optional<Moment> parseTimestamp(std::string_view text);

}  // namespace hostemu::storage
