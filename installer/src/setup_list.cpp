/*
 * Reads a setup list: the file's [Setup] keys and its file sections, whose numbered lines describe
 * one file each. SetupList::Open must succeed first, because it finds the list in the source
 * folder case-insensitively and fills the product info. fileSection reads File1, File2 and so on,
 * passing each line through ParseFileLine. ParseFileLine splits a line on commas and checks each
 * field with the parsers above it. Dates become seconds since the epoch, computed from local
 * midnight plus the time of day.
 */
#include "installer/setup_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

#include "installer/folders.h"
#include "platform/profile.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// Only spaces and tabs are stripped, so a field that holds nothing else becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Empty fields are kept: "a, ,b" gives "a", "", "b", a trailing comma adds an empty last field,
// and an empty line gives one empty field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  while (true) {
    const auto comma = line.find(',', start);
    fields.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Compares byte by byte with tolower; only strings of equal length can match.
bool EqualsNoCase(const std::string& a, const char* b) {
  const std::string_view other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// from_chars rejects a sign or leading spaces, and the end check rejects trailing characters. A
// value too big for unsigned fails with an error code, and a value over `maximum` fails too.
std::optional<unsigned> ParseUnsigned(std::string_view text, unsigned maximum) {
  unsigned value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > maximum) return std::nullopt;
  return value;
}

// 1900 is not a leap year; 2000 and 2024 are.
bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDay(unsigned year, unsigned month, unsigned day) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // February gets a 29th day only in leap years, so 2/29/2023 is refused and 2/29/2024 is
  // accepted.
  return day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Unlike SplitFields, parts are not trimmed. "1::2" gives "1", "", "2", and the empty middle part
// later fails ParseUnsigned.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// "H:MM[:SS]" with an optional "AM"/"PM" in `suffix`; seconds of the day.
std::optional<int64_t> ParseTimeOfDay(const std::string& clock, std::string suffix) {
  const auto parts = SplitAt(clock, ':');
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  // The hour is first allowed up to 23; a 12-hour suffix narrows it below.
  auto hour = ParseUnsigned(parts[0], 23);
  const auto minute = ParseUnsigned(parts[1], 59);
  const auto second = parts.size() == 3 ? ParseUnsigned(parts[2], 59) : std::optional<unsigned>(0);
  if (!hour || !minute || !second) return std::nullopt;
  // The suffix is upper-cased, so "pm" and "Pm" count as "PM".
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), ::toupper);
  if (suffix == "AM" || suffix == "PM") {
    // With a suffix the hour must be 1 to 12, so "13:00 PM" is refused and "0:30 AM" is too.
    if (*hour < 1 || *hour > 12) return std::nullopt;
    *hour = *hour % 12 + (suffix == "PM" ? 12 : 0);
  } else if (!suffix.empty()) {
    // Any suffix other than AM or PM rejects the time.
    return std::nullopt;
  }
  // For example, "3:05 PM" gives 15 × 3600 + 5 × 60 = 54300.
  return int64_t{*hour} * 3600 + int64_t{*minute} * 60 + *second;
}

}  // namespace

std::string FileVersion::text() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

std::optional<FileVersion> ParseFileVersion(const std::string& text) {
  const auto parts = SplitAt(text, '.');
  // Exactly four parts are needed, so "1.2.3" fails, and each part must fit 0 to 65535.
  if (parts.size() != 4) return std::nullopt;
  FileVersion version;
  for (size_t i = 0; i < 4; ++i) {
    const auto part = ParseUnsigned(parts[i], 0xFFFF);
    if (!part) return std::nullopt;
    version.parts[i] = static_cast<uint16_t>(*part);
  }
  return version;
}

std::optional<int64_t> ParseFileDate(const std::string& text) {
  // Empty words are dropped, so runs of spaces between date, time and suffix are allowed.
  const auto words = SplitAt(Trim(text), ' ');
  std::vector<std::string> pieces;
  for (const auto& word : words) {
    if (!word.empty()) pieces.push_back(word);
  }
  if (pieces.empty() || pieces.size() > 3) return std::nullopt;
  unsigned year = 0, month = 0, day = 0;
  // A dash selects "YYYY-MM-DD" with a four-digit year. Otherwise the form is "M/D/YY" or
  // "M/D/YYYY".
  if (pieces[0].find('-') != std::string::npos) {
    const auto parts = SplitAt(pieces[0], '-');
    if (parts.size() != 3 || parts[0].size() != 4) return std::nullopt;
    const auto y = ParseUnsigned(parts[0], 9999), m = ParseUnsigned(parts[1], 12), d = ParseUnsigned(parts[2], 31);
    if (!y || !m || !d) return std::nullopt;
    year = *y, month = *m, day = *d;
  } else {
    const auto parts = SplitAt(pieces[0], '/');
    if (parts.size() != 3 || (parts[2].size() != 2 && parts[2].size() != 4)) return std::nullopt;
    const auto m = ParseUnsigned(parts[0], 12), d = ParseUnsigned(parts[1], 31), y = ParseUnsigned(parts[2], 9999);
    if (!y || !m || !d) return std::nullopt;
    // Two-digit years below 30 are read as 20xx, so "1/2/29" is 2029; from 30 up they are 19xx, so
    // "1/2/98" is 1998.
    year = parts[2].size() == 2 ? (*y < 30 ? 2000 + *y : 1900 + *y) : *y;
    month = *m, day = *d;
  }
  // Dates before 1970 are refused, and day 31 of a 30-day month fails IsValidDay.
  if (year < 1970 || !IsValidDay(year, month, day)) return std::nullopt;
  int64_t seconds = 0;
  if (pieces.size() > 1) {
    const auto clock = ParseTimeOfDay(pieces[1], pieces.size() == 3 ? pieces[2] : "");
    if (!clock) return std::nullopt;
    seconds = *clock;
  }
  std::tm date{};
  date.tm_year = static_cast<int>(year) - 1900;
  date.tm_mon = static_cast<int>(month) - 1;
  date.tm_mday = static_cast<int>(day);
  // A negative tm_isdst lets mktime work out daylight saving for that local date.
  date.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&date);
  if (midnight == static_cast<std::time_t>(-1)) return std::nullopt;
  // The time of day is added as plain seconds to the local midnight from mktime.
  return int64_t{midnight} + seconds;
}

bool IsValidFileName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
  });
}

std::optional<FileLine> ParseFileLine(const std::string& line, std::string* reason) {
  // `reason` is written only on failure, and the caller must pass a non-null pointer.
  auto fail = [&](const char* why) -> std::optional<FileLine> {
    *reason = why;
    return std::nullopt;
  };
  const auto fields = SplitFields(line);
  if (fields.size() < 9 || fields.size() > 10) return fail("a file line has nine or ten fields");
  FileLine file;
  const auto disk = ParseUnsigned(fields[0], 999);
  // Field 0 is the disk number, which must be 1 to 999.
  if (!disk || *disk == 0) return fail("the disk number must be greater than 0");
  file.disk = *disk;
  // Any non-empty text in field 1 marks the file as split.
  file.split = !fields[1].empty();
  if (!IsValidFileName(fields[2])) return fail("the source file name is not valid");
  if (!IsValidFileName(fields[3])) return fail("the destination file name is not valid");
  file.sourceName = fields[2];
  file.destName = fields[3];
  if (!IsValidDestinationFolder(fields[4])) return fail("the destination folder is not valid");
  file.destFolder = fields[4];
  const std::string& registration = fields[5];
  // Field 5 holds either a registration macro, matched case-insensitively, or the name of a
  // registration file. A name starting with "$(" that is not a known macro fails.
  if (registration.empty()) {
    file.registration = Registration::None;
  } else if (EqualsNoCase(registration, "$(DLLSELFREGISTER)")) {
    file.registration = Registration::DllSelfRegister;
  } else if (EqualsNoCase(registration, "$(EXESELFREGISTER)")) {
    file.registration = Registration::ExeSelfRegister;
  } else if (EqualsNoCase(registration, "$(REMOTE)")) {
    file.registration = Registration::Remote;
  } else if (IsValidFileName(registration) && !registration.starts_with("$(")) {
    file.registration = Registration::RegistrationFile;
    file.registrationFile = registration;
  } else {
    return fail("the registration field is not valid");
  }
  // Field 6 is either empty or $(Shared), and a shared file may not go under $(WinSysPathSysFile).
  if (EqualsNoCase(fields[6], "$(Shared)")) {
    if (StartsWithMacro(file.destFolder, "$(WinSysPathSysFile)"))
      return fail("a file in $(WinSysPathSysFile) cannot be shared");
    file.shared = true;
  } else if (!fields[6].empty()) {
    return fail("the sharing field must be empty or $(Shared)");
  }
  const auto time = ParseFileDate(fields[7]);
  if (!time) return fail("the date is not valid");
  file.time = *time;
  const auto& size = fields[8];
  uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
  // The size must be all digits and fit in 64 bits; an empty field fails.
  if (size.empty() || error != std::errc() || end != size.data() + size.size()) return fail("the size is not valid");
  file.size = bytes;
  // The version is optional: a ninth field or an empty tenth field leaves it unset.
  if (fields.size() == 10 && !fields[9].empty()) {
    file.version = ParseFileVersion(fields[9]);
    if (!file.version) return fail("the version must be four numbers separated by full stops");
  }
  return file;
}

std::optional<SetupList> SetupList::Open(const fs::path& sourceDir) {
  std::error_code error;
  SetupList list;
  list.sourceDir_ = sourceDir;
  // If the folder cannot be read, the loop runs no times and Open fails. When several names match
  // case-insensitively, the last one found is used.
  for (const auto& entry : fs::directory_iterator(sourceDir, error)) {
    if (EqualsNoCase(entry.path().filename().string(), kSetupListName)) list.file_ = entry.path();
  }
  if (list.file_.empty() || !fs::is_regular_file(list.file_, error)) return std::nullopt;
  const std::string file = list.file_.string();
  auto key = [&](const char* name) { return platform::ReadProfileValue("Setup", name, file.c_str()); };
  const auto title = key("Title");
  // Title is the only required key. MainTitle falls back to it, and the flags are true only for
  // exactly "1".
  if (!title) return std::nullopt;
  list.info_.title = *title;
  list.info_.appExe = key("AppExe").value_or("");
  list.info_.defaultDir = key("DefaultDir").value_or("");
  list.info_.forceUseDefDir = key("ForceUseDefDir").value_or("") == "1";
  list.info_.mainTitle = key("MainTitle").value_or(*title);
  list.info_.flag = key("flag").value_or("") == "1";
  return list;
}

bool SetupList::hasSection(const std::string& section) const {
  // A section counts as present only when it has a File1 key.
  return platform::ReadProfileValue(section.c_str(), "File1", file_.string().c_str()).has_value();
}

std::vector<FileLine> SetupList::fileSection(const std::string& section, std::optional<BadFileLine>* bad) const {
  std::vector<FileLine> files;
  bad->reset();
  // Numbering stops at the first missing key, so a gap ends the list: with File1, File2 and File4,
  // File4 is never read.
  for (unsigned number = 1;; ++number) {
    const std::string key = "File" + std::to_string(number);
    const auto line = platform::ReadProfileValue(section.c_str(), key.c_str(), file_.string().c_str());
    if (!line) return files;
    std::string reason;
    auto parsed = ParseFileLine(*line, &reason);
    if (!parsed) {
      *bad = BadFileLine{section, key + "=" + *line, reason};
      return files;
    }
    files.push_back(std::move(*parsed));
  }
}

}  // namespace installer
