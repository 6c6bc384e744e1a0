/*
 * Text rules for the host catalog. Fetched buffers are cut at NUL, trimmed, converted from OEM to
 * ANSI and sliced at fixed offsets. A library text's characters pick a ListingMode. The
 * comma-separated recent-library setting is parsed, kept with *USRLIBL first and written back.
 */
#include "catalog_rules.h"

#include <algorithm>
#include <cctype>

#include "composer/fixed_text.h"
#include "platform/codepage.h"

namespace nvquery {

namespace {

bool Holds(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

std::string Upper(std::string_view text) {
  std::string result(text);
  // The unsigned char cast keeps toupper defined for bytes above 127.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string_view Slice(std::string_view buffer, std::size_t offset, std::size_t width) {
  // An offset at or past the end gives an empty view, since substr would throw for an offset
  // beyond size; substr clamps the width itself.
  if (offset >= buffer.size()) return {};
  return buffer.substr(offset, width);
}

std::string WithoutDoubleQuotes(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

// Cut before converting, so bytes after a NUL are not converted, and trimmed again after
// conversion.
std::string HostText(std::string_view oem) { return CutAndTrim(platform::OemToAnsi(CutAndTrim(oem))); }

}  // namespace

std::string CutAndTrim(std::string_view text) {
  return std::string(composer::TrimBlanks(text.substr(0, text.find('\0'))));
}

std::optional<ListingMode> ListingModeOf(std::string_view t) {
  const bool star = Holds(t, '*'), slash = Holds(t, '/'), comma = Holds(t, ','), paren = Holds(t, '(');
  const ListingMode files{2, 21, 26, 84}, members{3, 33, 34, 108}, wide{4, 44, 47, 140};
  // Checks run in order and the first match wins: '*LIBL' gives mode 0, 'QGPL' or 'QGPL/' gives
  // files, 'QGPL/CUST' gives members, 'A,B' or 'LIB(X)' gives wide, and 'Q*' gives no value.
  if (t.starts_with('*') && !slash) return ListingMode{0, 21, 26, 84};
  if (comma) return wide;
  if (t.ends_with('/')) return files;
  if (paren && !star) return wide;
  if ((star && paren) || (slash && !star && !paren)) return members;
  if (star && slash) return files;
  if (star) return std::nullopt;
  return files;
}

std::string ObjectText(std::string_view t) {
  std::string text(t);
  // 'QGPL' and '*LIBL' get a '/', while 'Q*' and 'A/B' stay as they are.
  if (!Holds(t, '/') && (!Holds(t, '*') || t.starts_with('*'))) text += '/';
  return text;
}

std::string TableEntry(std::string_view buffer, const ListingMode& mode) {
  // descriptionAt is 1-based, hence the - 1: in the files mode the name is bytes 0 to 20 and the
  // description the 50 bytes from byte 25.
  std::string entry = CutAndTrim(Slice(buffer, 0, mode.nameWidth)) + '\t' +
                      std::string(Slice(buffer, mode.descriptionAt - 1, 50));
  entry = CutAndTrim(entry);
  // Drops everything up to and including the first '/', e.g. 'QGPL/CUST\tCustomers' becomes
  // 'CUST\tCustomers'.
  if (const auto slash = entry.find('/'); slash != std::string::npos) entry.erase(0, slash + 1);
  return WithoutDoubleQuotes(HostText(entry));
}

ColumnRecord ReadColumnRecord(std::string_view record) {
  // Fixed offsets: name bytes 0 to 9, type word bytes 10 to 14 (trimmed and upper-cased, not
  // converted), description bytes 22 to 71.
  return {HostText(Slice(record, 0, 10)), Upper(CutAndTrim(Slice(record, 10, 5))),
          WithoutDoubleQuotes(HostText(Slice(record, 22, 50)))};
}

bool IsSupportedTypeWord(std::string_view typeWord) {
  static constexpr std::string_view kSupported[] = {"CHAR", "DATE", "TIME", "TSTMP", "BIN", "PACK", "ZONED"};
  return std::find(std::begin(kSupported), std::end(kSupported), typeWord) != std::end(kSupported);
}

std::vector<std::string> RecentLibrariesFromSetting(std::string_view setting) {
  std::vector<std::string> recent;
  std::size_t start = 0;
  while (start <= setting.size()) {
    // A missing comma counts as one at the end, so the last piece is read and start then passes
    // size, ending the loop. Empty pieces are skipped and the rest are not trimmed: 'A,,B' gives A
    // and B.
    const std::size_t comma = std::min(setting.find(',', start), setting.size());
    if (comma > start) recent.emplace_back(setting.substr(start, comma - start));
    start = comma + 1;
  }
  PutUserLibraryListFirst(recent);
  return recent;
}

void PutUserLibraryListFirst(std::vector<std::string>& recent) {
  if (const auto it = std::find(recent.begin(), recent.end(), kUserLibraryList); it != recent.end()) {
    recent.erase(it);
  }
  recent.insert(recent.begin(), kUserLibraryList);
  if (recent.size() > kMaxRecentLibraries) recent.pop_back();
}

bool RememberLibrary(std::vector<std::string>& recent, const std::string& libraryText) {
  if (std::find(recent.begin(), recent.end(), libraryText) != recent.end()) return false;
  recent.insert(recent.begin(), libraryText);
  if (recent.size() > kMaxRecentLibraries) recent.pop_back();
  return true;
}

std::string RecentLibrariesSetting(const std::vector<std::string>& recent) {
  std::string setting;
  for (const std::string& library : recent) {
    if (!setting.empty()) setting += ',';
    setting += CutAndTrim(library);
  }
  return setting;
}

std::string FileTextFor(std::string_view libraryBoxText, std::string_view entryName) {
  std::string library = Upper(CutAndTrim(libraryBoxText));
  library = library.substr(0, library.find('/'));
  return library.empty() ? std::string(entryName) : library + "/" + std::string(entryName);
}

}  // namespace nvquery
