/*
 * Converts dates, times and timestamps between their numeric structs and the texts of the host's
 * formats. Output is built in one DateText, and the ISO writers append into a caller's DateText so
 * a timestamp is a single string. Parsing checks each text's shape with digitsAt and the separator
 * rules, then checks the calendar with valid(). Two-digit years are read through one window (00–39
 * as 2000s, 40–99 as 1900s), and formatDate refuses years outside 1940–2039 in those forms.
 */
#include "storage/datetime.h"

#include <cstdio>

namespace hostemu::storage {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Expects a month 1..12; `m` indexes kDays directly.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

bool valid(const CalendarDate& d) {
  // The && chain tests the month range before daysInMonth is reached, so kDays is never indexed
  // out of range.
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= daysInMonth(d.year, d.month);
}

bool valid(const ClockTime& t) {
  // 24.00.00 is the host's end of day; nothing later.
  if (t.hour == 24) return t.minute == 0 && t.second == 0;
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
         t.second < 60;
}

// Expects a valid date. Example: 2024-03-01 gives 1 + 31 + 29 = 61.
int dayOfYear(const CalendarDate& d) {
  int n = d.day;
  for (int m = 1; m < d.month; ++m) n += daysInMonth(d.year, m);
  return n;
}

bool isSeparator(char c) { return c == '/' || c == '-' || c == '.' || c == ',' || c == ' ' || c == ':'; }

// Reads exactly `count` digits at text[pos].
std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  // A field that would run past the end fails the parse.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Example: 39 gives 2039, 40 gives 1940.
int windowYear(int yy) { return yy >= 40 ? 1900 + yy : 2000 + yy; }

// Builds a date or time text in one string, numbers zero-padded to their
// width: every row of a result passes here, so no temporaries and no
// formatted printing for the values dates and times hold.
class DateText {
 public:
  // 26 bytes is the longest text built here, a full timestamp.
  DateText() { text_.reserve(kTimestampTextLength); }
  // What "%0<width>d" prints; negative or wider values take printf's way.
  DateText& number(int v, int width) {
    const std::size_t start = text_.size();
    text_.append(static_cast<std::size_t>(width), '0');
    int rest = v;
    for (std::size_t i = text_.size(); i > start && rest > 0; rest /= 10) text_[--i] = static_cast<char>('0' + rest % 10);
    if (v >= 0 && rest == 0) return *this;
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", width, v);
    text_.replace(start, std::string::npos, b);
    return *this;
  }
  // Keeps the last two digits, so year 2024 prints as "24".
  DateText& two(int v) { return number(v % 100, 2); }
  DateText& four(int v) { return number(v, 4); }
  DateText& then(char c) {
    text_ += c;
    return *this;
  }
  DateText& then(std::string_view s) {
    text_ += s;
    return *this;
  }
  // Moves the text out; the DateText is not meant to be used again.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// A date text as three numbers at fixed places with separators between.
struct DateShape {
  // Example: Mdy "MM/DD/YY" is {8, 6, 2, 0, 3, 0}, with the year at 6 and 2 long, the month at 0
  // and the day at 3.
  std::size_t length;
  int yearPos, yearLen, monthPos, dayPos;
  char separator;  // the one separator the form allows, or 0 for any
};

// Reads the three numbers at their places. Any character that is not a digit must be a separator,
// and only the form's own separator when it names one. A two-digit year goes through windowYear
// before the calendar check.
std::optional<CalendarDate> parseShape(std::string_view text, const DateShape& s) {
  if (text.size() != s.length) return std::nullopt;
  const auto y = digitsAt(text, static_cast<std::size_t>(s.yearPos), static_cast<std::size_t>(s.yearLen));
  const auto m = digitsAt(text, static_cast<std::size_t>(s.monthPos), 2);
  const auto d = digitsAt(text, static_cast<std::size_t>(s.dayPos), 2);
  if (!y || !m || !d) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit && (!isSeparator(text[i]) || (s.separator && text[i] != s.separator))) return std::nullopt;
  }
  CalendarDate date{s.yearLen == 2 ? windowYear(*y) : *y, *m, *d};
  if (!valid(date)) return std::nullopt;
  return date;
}

// Reads "YY?DDD": a two-digit year, any separator, and a day of the year. Example: "24-060" gives
// 2024; 60 minus January's 31 leaves 29, which fits February of a leap year, so the date is
// 2024-02-29.
std::optional<CalendarDate> parseJulian(std::string_view text) {
  if (text.size() != 6 || !isSeparator(text[2])) return std::nullopt;
  const auto yy = digitsAt(text, 0, 2);
  const auto ddd = digitsAt(text, 3, 3);
  if (!yy || !ddd) return std::nullopt;
  CalendarDate d{windowYear(*yy), 1, 1};
  int remaining = *ddd;
  // Bounding the day by the year's length keeps the loop below from passing December.
  if (remaining < 1 || remaining > (isLeap(d.year) ? 366 : 365)) return std::nullopt;
  while (remaining > daysInMonth(d.year, d.month)) remaining -= daysInMonth(d.year, d.month++);
  d.day = remaining;
  return d;
}

std::optional<CalendarDate> parseInFormat(std::string_view text, DateFormat format) {
  switch (format) {
    case DateFormat::Jul: return parseJulian(text);
    case DateFormat::Mdy: return parseShape(text, {8, 6, 2, 0, 3, 0});
    case DateFormat::Dmy: return parseShape(text, {8, 6, 2, 3, 0, 0});
    case DateFormat::Ymd: return parseShape(text, {8, 0, 2, 3, 6, 0});
    case DateFormat::Usa: return parseShape(text, {10, 6, 4, 0, 3, '/'});
    case DateFormat::Eur: return parseShape(text, {10, 6, 4, 3, 0, '.'});
    case DateFormat::Iso:
    case DateFormat::Jis: return parseShape(text, {10, 0, 4, 5, 8, '-'});
  }
  // Reached only for a value outside the enum.
  return std::nullopt;
}

}  // namespace

int dateTextLength(DateFormat format) {
  switch (format) {
    case DateFormat::Jul: return 6;
    case DateFormat::Mdy:
    case DateFormat::Dmy:
    case DateFormat::Ymd: return 8;
    default: return 10;
  }
}

namespace {

// Appends to `text` so timestamps reuse it. The two() call for month and day assumes valid values.
DateText& isoDate(DateText& text, const CalendarDate& d) {
  return text.four(d.year).then('-').two(d.month).then('-').two(d.day);
}

DateText& isoTime(DateText& text, const ClockTime& t) {
  return text.two(t.hour).then(':').two(t.minute).then(':').two(t.second);
}

}  // namespace

std::string isoDate(const CalendarDate& d) {
  DateText text;
  return isoDate(text, d).take();
}

std::string isoTime(const ClockTime& t) {
  DateText text;
  return isoTime(text, t).take();
}

std::string isoTimestamp(const Moment& m) {
  DateText text;
  isoDate(text, m.date).then(' ');
  return isoTime(text, m.time).then('.').number(m.microsecond, 6).take();
}

// A two-digit-year form fills its whole length with '+' for years it cannot show, for example 1939
// in Mdy gives "++++++++". Example: Jul for 2024-03-01 with '/' gives "24/061".
std::string formatDate(const CalendarDate& d, DateFormat format, char sep) {
  const bool twoDigitYear = format == DateFormat::Jul || format == DateFormat::Mdy ||
                            format == DateFormat::Dmy || format == DateFormat::Ymd;
  if (twoDigitYear && (d.year < 1940 || d.year > 2039))
    return std::string(static_cast<std::size_t>(dateTextLength(format)), '+');
  DateText text;
  switch (format) {
    case DateFormat::Jul: return text.two(d.year).then(sep).number(dayOfYear(d), 3).take();
    case DateFormat::Mdy: return text.two(d.month).then(sep).two(d.day).then(sep).two(d.year).take();
    case DateFormat::Dmy: return text.two(d.day).then(sep).two(d.month).then(sep).two(d.year).take();
    case DateFormat::Ymd: return text.two(d.year).then(sep).two(d.month).then(sep).two(d.day).take();
    // USA and EUR always use their own separator; `sep` is ignored.
    case DateFormat::Usa: return text.two(d.month).then('/').two(d.day).then('/').four(d.year).take();
    case DateFormat::Eur: return text.two(d.day).then('.').two(d.month).then('.').four(d.year).take();
    case DateFormat::Iso:
    case DateFormat::Jis: break;
  }
  return isoDate(text, d).take();
}

// Only Hms uses `sep`. ISO and EUR print dots, and JIS falls through to colons. USA drops the
// seconds and maps hour 0 to "12 AM" and hour 13 to "01 PM". Hour 24 becomes "12:00 AM".
std::string formatTime(const ClockTime& t, TimeFormat format, char sep) {
  DateText text;
  switch (format) {
    case TimeFormat::Hms: return text.two(t.hour).then(sep).two(t.minute).then(sep).two(t.second).take();
    case TimeFormat::Usa: {
      const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
      return text.two(h12).then(':').two(t.minute).then(t.hour % 24 < 12 ? " AM" : " PM").take();
    }
    case TimeFormat::Iso:
    case TimeFormat::Eur: return text.two(t.hour).then('.').two(t.minute).then('.').two(t.second).take();
    case TimeFormat::Jis: break;
  }
  return isoTime(text, t).take();
}

// Unlike isoTimestamp, this joins date and time with '-' and separates the time fields with dots.
std::string formatTimestamp(const Moment& m) {
  DateText text;
  isoDate(text, m.date).then('-').two(m.time.hour).then('.').two(m.time.minute).then('.').two(m.time.second);
  return text.then('.').number(m.microsecond, 6).take();
}

std::optional<CalendarDate> parseDate(std::string_view text, DateFormat format) {
  // The requested format comes first. Fallbacks are tried in a fixed order, and JIS is covered by
  // ISO because both have the same shape.
  if (auto d = parseInFormat(text, format)) return d;
  for (DateFormat f : {DateFormat::Iso, DateFormat::Usa, DateFormat::Eur})
    if (auto d = parseInFormat(text, f)) return d;
  return std::nullopt;
}

// USA texts are tried first because they have the same length as "HH:MM:SS". Example: "12 AM"
// becomes hour 0, "12 PM" hour 12, and "01 PM" hour 13.
std::optional<ClockTime> parseTime(std::string_view text) {
  // USA form: "HH:MM AM" / "HH:MM PM".
  if (text.size() == 8 && text[5] == ' ' && (text.substr(6) == "AM" || text.substr(6) == "PM")) {
    const auto h = digitsAt(text, 0, 2);
    const auto m = digitsAt(text, 3, 2);
    if (!h || !m || *h < 1 || *h > 12 || !isSeparator(text[2])) return std::nullopt;
    ClockTime t{*h % 12 + (text[6] == 'P' ? 12 : 0), *m, 0};
    if (!valid(t)) return std::nullopt;
    return t;
  }
  // Otherwise the text is "HH?MM" or "HH?MM?SS", with any separator at each place. Seconds default
  // to 0. Hour 24 passes only as 24:00(:00), through valid().
  if (text.size() != 8 && text.size() != 5) return std::nullopt;
  const auto h = digitsAt(text, 0, 2);
  const auto m = digitsAt(text, 3, 2);
  if (!h || !m || !isSeparator(text[2])) return std::nullopt;
  ClockTime t{*h, *m, 0};
  if (text.size() == 8) {
    const auto s = digitsAt(text, 6, 2);
    if (!s || !isSeparator(text[5])) return std::nullopt;
    t.second = *s;
  }
  if (!valid(t)) return std::nullopt;
  return t;
}

std::optional<Moment> parseTimestamp(std::string_view text) {
  // Allowed lengths are 19 (no fraction) and 21–26 (one to six fraction digits). Length 20 would
  // be a point with no digits.
  if (text.size() < 19 || text.size() > 26 || text.size() == 20) return std::nullopt;
  const auto date = parseInFormat(text.substr(0, 10), DateFormat::Iso);
  if (!date || (text[10] != '-' && text[10] != ' ')) return std::nullopt;
  const auto time = parseTime(text.substr(11, 8));
  // The end-of-day hour 24 is not accepted inside a timestamp.
  if (!time || time->hour == 24) return std::nullopt;
  Moment m{*date, *time, 0};
  if (text.size() > 19) {
    if (text[19] != '.') return std::nullopt;
    const std::string_view fraction = text.substr(20);
    const auto digits = digitsAt(fraction, 0, fraction.size());
    if (!digits) return std::nullopt;
    m.microsecond = *digits;
    // Scales the fraction up to microseconds, so ".5" becomes 500000 and ".123" becomes 123000.
    for (std::size_t i = fraction.size(); i < 6; ++i) m.microsecond *= 10;
  }
  return m;
}

}  // namespace hostemu::storage
