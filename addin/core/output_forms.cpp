#include "core/output_forms.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/host_transfer.h"

namespace addin {
namespace {

// Date format indexes of the conversion options.
enum DateFormatIndex { kUsa, kIso, kEur, kJis, kMdy, kDmy, kYmd, kJul };

struct Date {
  int year = 0, month = 0, day = 0;
};
struct Time {
  int hour = 0, minute = 0, second = 0, microsecond = 0;
};

// Reads `count` digits at `at`; nothing when one of them is no digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool Valid(const Date& d) {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month);
}

// Two-digit years of the host's formats stand for 1940 to 2039.
int FullYear(int twoDigits) { return twoDigits < 40 ? 2000 + twoDigits : 1900 + twoDigits; }

// A date of one shape: the places of day, month and year in the text, the
// year's digit count; the separators are whatever stands between.
std::optional<Date> DateOfShape(std::string_view text, std::size_t length, std::size_t day, std::size_t month,
                                std::size_t year, std::size_t yearDigits) {
  if (text.size() != length) return std::nullopt;
  auto d = Digits(text, day, 2), m = Digits(text, month, 2), y = Digits(text, year, yearDigits);
  if (!d || !m || !y) return std::nullopt;
  Date date{yearDigits == 2 ? FullYear(*y) : *y, *m, *d};
  return Valid(date) ? std::optional<Date>(date) : std::nullopt;
}

std::optional<Date> DateInFormat(std::string_view text, int format) {
  switch (format) {
    case kUsa: return DateOfShape(text, 10, 3, 0, 6, 4);
    case kIso:
    case kJis: return DateOfShape(text, 10, 8, 5, 0, 4);
    case kEur: return DateOfShape(text, 10, 0, 3, 6, 4);
    case kMdy: return DateOfShape(text, 8, 3, 0, 6, 2);
    case kDmy: return DateOfShape(text, 8, 0, 3, 6, 2);
    case kYmd: return DateOfShape(text, 8, 6, 3, 0, 2);
    case kJul: {
      auto y = Digits(text, 0, 2), n = Digits(text, 3, 3);
      if (text.size() != 6 || !y || !n) return std::nullopt;
      Date date{FullYear(*y), 1, *n};
      while (date.month < 12 && date.day > DaysInMonth(date.year, date.month)) date.day -= DaysInMonth(date.year, date.month++);
      return Valid(date) ? std::optional<Date>(date) : std::nullopt;
    }
    default: break;
  }
  // The host's own default format: one of the four-digit-year forms.
  for (int f : {kIso, kUsa, kEur})
    if (auto date = DateInFormat(text, f)) return date;
  return std::nullopt;
}

// "HH.MM.SS", "HH:MM:SS" (any separator), or "HH:MM AM" of the USA form.
std::optional<Time> TimeOf(std::string_view text) {
  auto h = Digits(text, 0, 2), m = Digits(text, 3, 2);
  if (!h || !m) return std::nullopt;
  Time time{*h, *m, 0, 0};
  if (text.size() == 8 && (text.substr(6) == "AM" || text.substr(6) == "PM")) {
    if (time.hour < 1 || time.hour > 12) return std::nullopt;
    time.hour = time.hour % 12 + (text.substr(6) == "PM" ? 12 : 0);
  } else if (auto s = Digits(text, 6, 2); s && text.size() == 8) {
    time.second = *s;
  } else {
    return std::nullopt;
  }
  // The host's 24.00.00 (the end of a day) has no time cell that shows it:
  // it stays a text.
  if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
  return time;
}

// "YYYY-MM-DD-HH.MM.SS.ffffff" (the fraction of up to six digits optional).
std::optional<std::pair<Date, Time>> TimestampOf(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  auto date = DateInFormat(text.substr(0, 10), kIso);
  auto time = TimeOf(text.substr(11, 8));
  if (!date || !time) return std::nullopt;
  std::string_view fraction = text.substr(19);
  if (!fraction.empty()) {
    if (fraction.size() < 2 || fraction.size() > 7 || fraction[0] != '.') return std::nullopt;
    auto digits = Digits(fraction, 1, fraction.size() - 1);
    if (!digits) return std::nullopt;
    time->microsecond = *digits;
    for (std::size_t i = fraction.size() - 1; i < 6; ++i) time->microsecond *= 10;
  }
  return std::pair(*date, *time);
}

// Days from 1899-12-30 (the civil-from-days algorithm's inverse).
long SerialDay(const Date& d) {
  const int y = d.year - (d.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long daysFrom1970 = static_cast<long>(era) * 146097 + dayOfEra - 719468;
  return daysFrom1970 + 25569;
}

// Serial days before 1 March 1900 differ from the calendar in the 1900
// system (it counts a 29 February 1900), so such dates stay texts.
constexpr long kFirstSerialDay = 61;
constexpr double kSerialDayAfterLast = 2958466;  // 10000-01-01

double DayFraction(const Time& t) {
  return (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6) / 86400.0;
}

std::string IsoDate(const Date& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string IsoTime(const Time& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  std::string iso = text;
  if (t.microsecond) {
    std::snprintf(text, sizeof text, ".%06d", t.microsecond);
    iso += text;
  }
  return iso;
}

}  // namespace

std::optional<CalendarValue> ReadCalendarText(std::string_view text, int32_t type, int dateFormat) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (type == TF_TYPE_TIME) {
    auto time = TimeOf(text);
    if (!time) return std::nullopt;
    return CalendarValue{DayFraction(*time), IsoTime(*time)};
  }
  std::optional<Date> date;
  Time time;
  if (type == TF_TYPE_TIMESTAMP) {
    auto moment = TimestampOf(text);
    if (!moment) return std::nullopt;
    date = moment->first;
    time = moment->second;
  } else if (type == TF_TYPE_DATE) {
    date = DateInFormat(text, dateFormat);
  }
  if (!date || SerialDay(*date) < kFirstSerialDay) return std::nullopt;
  const double serial = static_cast<double>(SerialDay(*date)) + DayFraction(time);
  // Spreadsheets keep a time to the millisecond: the last moments of
  // 9999-12-31 would round into a year they cannot show.
  if (std::round(serial * 86400000.0) >= kSerialDayAfterLast * 86400000.0) return std::nullopt;
  return CalendarValue{serial, type == TF_TYPE_TIMESTAMP ? IsoDate(*date) + " " + IsoTime(time) : IsoDate(*date)};
}

RecordForm MakeRecordForm(const settings::OutputOptions& output, const settings::ConvOptionIndexes& conversion) {
  return {output.emptyNulls, output.trim, output.dates, conversion[3]};
}

std::string ColumnNumberFormat(int32_t type, int32_t decimals, bool formats, bool dates) {
  if (dates) {
    if (type == TF_TYPE_DATE) return "yyyy-mm-dd";
    if (type == TF_TYPE_TIME) return "hh:mm:ss";
    if (type == TF_TYPE_TIMESTAMP) return "yyyy-mm-dd hh:mm:ss";
  }
  if (!formats || (type != TF_TYPE_BINARY && type != TF_TYPE_ZONED && type != TF_TYPE_PACKED)) return {};
  // Binary fields arrive as whole numbers, whatever scale the host gives them.
  return type != TF_TYPE_BINARY && decimals > 0 ? "0." + std::string(static_cast<std::size_t>(std::min(decimals, 30)), '0') : "0";
}

}  // namespace addin
