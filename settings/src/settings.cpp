/*
 * Maps each Key to its name and hands reads and writes of section Norvane in NVD.INI to the
 * platform profile calls. ConvOptions and OutputOptions share one reading: NonEmptyPieces splits
 * the text, LeadingInteger reads each piece, and one joiner writes both back. Their Read functions
 * cut the stored text to 199 characters first.
 */
#include "settings/settings.h"

#include <climits>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace settings {

namespace {

// The add-in reads ConvOptions into a buffer of 200 bytes.
constexpr std::size_t kConvOptionsReadLimit = 199;

// The views point into text, so text must outlive the result; ",,1,,0" gives "1" and "0".
std::vector<std::string_view> NonEmptyPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Running up to size inclusive takes in the piece after the last comma; an empty text gives no
  // pieces.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

// Leading blanks, one sign, digits; anything after is ignored. Values
// beyond int are clamped (they are out of every range anyway).
int LeadingInteger(std::string_view piece) {
  std::size_t at = 0;
  while (at < piece.size() && (piece[at] == ' ' || piece[at] == '\t')) ++at;
  bool negative = false;
  // Only one sign is read: "+-1" stops at the second sign and reads 0.
  if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) negative = piece[at++] == '-';
  int64_t value = 0;
  for (; at < piece.size() && piece[at] >= '0' && piece[at] <= '9'; ++at) {
    // The cap of INT_MAX + 1 keeps int64_t from overflowing and lets a minus sign reach INT_MIN;
    // "99999999999999" ends as INT_MAX.
    value = std::min<int64_t>(value * 10 + (piece[at] - '0'), int64_t{INT_MAX} + 1);
  }
  value = negative ? -value : std::min<int64_t>(value, INT_MAX);
  return static_cast<int>(value);
}

}  // namespace

const char* KeyName(Key key) {
  switch (key) {
    case Key::QdxPath: return "QdxPath";
    case Key::QdxName: return "QdxName";
    case Key::AppPath: return "AppPath";
    case Key::HelpPath: return "HelpPath";
    case Key::ConvOptions: return "ConvOptions";
    case Key::userlib: return "userlib";
    case Key::OutputOptions: return "OutputOptions";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string Read(Key key, const std::string& defaultValue) {
  return platform::ReadProfileString(kSection, KeyName(key), defaultValue, kFileName);
}

std::optional<std::string> ReadIfPresent(Key key) {
  return platform::ReadProfileValue(kSection, KeyName(key), kFileName);
}

bool Write(Key key, const std::string& value) {
  return platform::WritePrivateProfileString(kSection, KeyName(key), value.c_str(), kFileName);
}

// A null value deletes the key, as settings_test checks with ReadIfPresent.
bool Remove(Key key) { return platform::WritePrivateProfileString(kSection, KeyName(key), nullptr, kFileName); }

ConvOptionIndexes ParseConvOptions(const std::string& text) {
  ConvOptionIndexes values = kConvOptionDefaults;
  std::vector<std::string_view> pieces = NonEmptyPieces(text);
  for (std::size_t i = 0; i < values.size() && i < pieces.size(); ++i) values[i] = LeadingInteger(pieces[i]);
  // Position 0 is skipped because any nonzero value there means yes, so "5" stays 5; in "0,7" the
  // 7 is reset to the default 1.
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (values[i] < 0 || values[i] > kConvOptionMaxima[i]) values[i] = kConvOptionDefaults[i];
  }
  return values;
}

namespace {
std::string JoinNumbers(std::span<const int> values) {
  std::string text;
  for (int value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}
}  // namespace

// Written as given, without the range check that parsing applies.
std::string FormatConvOptions(const ConvOptionIndexes& indexes) { return JoinNumbers(indexes); }

ConvOptionIndexes ReadConvOptions() {
  return ParseConvOptions(Read(Key::ConvOptions).substr(0, kConvOptionsReadLimit));
}

bool WriteConvOptions(const ConvOptionIndexes& indexes) { return Write(Key::ConvOptions, FormatConvOptions(indexes)); }

OutputOptions ParseOutputOptions(const std::string& text) {
  const std::vector<std::string_view> pieces = NonEmptyPieces(text);
  // A missing piece is no; any nonzero value, a negative one too, is yes.
  const auto yes = [&](std::size_t i) { return i < pieces.size() && LeadingInteger(pieces[i]) != 0; };
  return {yes(0), yes(1), yes(2), yes(3)};
}

std::string FormatOutputOptions(const OutputOptions& o) {
  const std::array<int, 4> values = {o.trim, o.emptyNulls, o.dates, o.formats};
  return JoinNumbers(values);
}

OutputOptions ReadOutputOptions() {
  return ParseOutputOptions(Read(Key::OutputOptions).substr(0, kConvOptionsReadLimit));
}

bool WriteOutputOptions(const OutputOptions& options) {
  return Write(Key::OutputOptions, FormatOutputOptions(options));
}

}  // namespace settings
