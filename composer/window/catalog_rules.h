// How the composer reads the host catalog: the shape of a library text
// decides what is listed and where names stand in the listed entries; the
// recently used libraries are kept in the settings key userlib. Pure text
// rules, kept apart from the window so that they read (and test) alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvquery {

// Text cut at its first NUL and trimmed of blanks.
std::string CutAndTrim(std::string_view text);

// What a library text lists, and where an entry's name and description
// stand in the fetched buffer (1-based description position, as listed).
struct ListingMode {
  int mode = 2;
  std::size_t nameWidth = 21;
  std::size_t descriptionAt = 26;
  int tabStop = 84;  // dialog units of the available list
};

// The mode for a library text (already cut and trimmed, not empty); no
// value for a generic library name without "/", which is refused.
std::optional<ListingMode> ListingModeOf(std::string_view libraryText);

// The object text sent for a library text: a "/" is appended when the text
// names a library (no "/", and no "*" unless it starts with one).
std::string ObjectText(std::string_view libraryText);

// One available-list entry from a fetched buffer (100 characters): name, a
// TAB, the description; the library part up to the first "/" dropped;
// converted from the host's OEM texts to ANSI; double quotes turned into
// apostrophes.
std::string TableEntry(std::string_view buffer, const ListingMode& mode);

// One field of a fetched column record (272 bytes): name and description
// in ANSI (description without double quotes) and the host's type word.
struct ColumnRecord {
  std::string name;
  std::string typeWord;  // trimmed, upper case
  std::string description;
};
ColumnRecord ReadColumnRecord(std::string_view record);
bool IsSupportedTypeWord(std::string_view typeWord);

// Recently used library texts, "*USRLIBL" first, at most ten.
inline constexpr const char* kUserLibraryList = "*USRLIBL";
inline constexpr std::size_t kMaxRecentLibraries = 10;
std::vector<std::string> RecentLibrariesFromSetting(std::string_view setting);
void PutUserLibraryListFirst(std::vector<std::string>& recent);
// Inserts the text at the top when it is not in the list yet (exact
// comparison); true when the list changed and is to be written back.
bool RememberLibrary(std::vector<std::string>& recent, const std::string& libraryText);
std::string RecentLibrariesSetting(const std::vector<std::string>& recent);

// The file text page 2 adds for an available entry: the library box's text
// (upper case, cut, trimmed) up to its first "/", a "/" and the entry's name.
std::string FileTextFor(std::string_view libraryBoxText, std::string_view entryName);

}  // namespace nvquery
