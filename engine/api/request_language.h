// The transfer request language: request kinds, the system specification,
// object lists, SELECT reformatting, EXTRACT levels, REPLACE keywords and
// OPTIONS codes. Every parser here reads text that comes from a caller, so
// each one is bounded by the length it is given, never by a terminator,
// and names longer than the field that holds them are cut to the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tfreq {

enum RequestKind : int32_t {
  kRequestOther = 0,
  kRequestSelect = 1,
  kRequestExtract = 2,
  kRequestReplace = 3,
  kRequestOptions = 4,
};

// Kind of the request held in the first `length` bytes of `text`. Only
// the first length - 8 characters are searched for the keyword's start.
RequestKind DecideRequestKind(const char* text, int32_t length);

// The system name: 8 characters blank padded, then a zero.
inline constexpr std::size_t kSystemNameSize = 9;
struct SystemName {
  char text[kSystemNameSize] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'};
  bool isDefault = true;  // no specification, or "SYSTEM()"
};

// Reads a system specification from caller memory (null: the default
// system). Returns TF_RC_OK, or TF_RC_BAD_SYSTEM when fewer than 8 bytes are
// readable or the text does not start with "SYSTEM(". A name runs to ")",
// to a zero byte, to the first unreadable byte or to 8 characters.
uint32_t TakeSystemName(const char* specification, SystemName& name);

// One object of an object list: four texts of up to 10 characters.
inline constexpr std::size_t kObjectPartSize = 11;
struct ObjectEntry {
  char library[kObjectPartSize] = {};
  char file[kObjectPartSize] = {};
  char member[kObjectPartSize] = {};
  char fourth[kObjectPartSize] = {};
};
static_assert(sizeof(ObjectEntry) == 44);

// Objects separated by commas outside parentheses; the last entry is the
// current object. Empty after a failed parse.
struct ObjectTable {
  std::vector<ObjectEntry> entries;
  const ObjectEntry* current() const { return entries.empty() ? nullptr : &entries.back(); }
};

// "LIB/FILE(MEMBER,FOURTH) CORR, LIB2/FILE2". False (and an empty table)
// for an entry without "/" or with "(" but without ")".
bool ParseObjectList(std::string_view text, ObjectTable& table);

// Rewrites an upper-cased SELECT in place for the database server: members
// and join markers are dropped from the FROM list and " FOR FETCH ONLY " is
// appended. `length` is the text length on entry and the new length on
// success; the text is zero-terminated when room remains. Fails, leaving the
// text as it was, when the text is no SELECT with a parsable FROM list or
// the result would not fit `capacity` bytes.
bool ReformatSelect(char* text, int32_t& length, int32_t capacity, ObjectTable& objects);

// EXTRACT levels; kExtractNotUnderstood when the request makes no sense.
inline constexpr uint8_t kExtractLibraries = 1;
inline constexpr uint8_t kExtractFiles = 2;
inline constexpr uint8_t kExtractMembers = 3;
inline constexpr uint8_t kExtractFormats = 4;
inline constexpr uint8_t kExtractFields = 5;
inline constexpr uint8_t kExtractNotUnderstood = 255;

struct ExtractRequest {
  uint8_t level = kExtractNotUnderstood;
  uint8_t fileSelection = 1;  // 1 all files, 2 physical files only
  ObjectTable objects;
};
ExtractRequest ParseExtract(std::string_view text);

// REPLACE settings; texts longer than their fields are cut to them. Empty
// texts are absent.
inline constexpr std::size_t kReplaceTextMax = 255;
inline constexpr std::size_t kReplaceFieldListMax = 2041;
inline constexpr int32_t kDefaultSourceRecordLength = 92;

struct ReplaceSettings {
  std::string library;
  std::string file;
  std::string member;
  std::string fileText;
  std::string memberText;
  std::string publicAuthority;  // "*ALL", "*CHANGE", "*USE", "*EXCLUDE"
  std::string referenceLibrary;
  std::string referenceFile;
  std::string fieldList;
  bool createFile = false;
  bool createMember = false;
  int32_t fileType = 1;  // 1 data file, 2 source file
  int32_t recordLength = kDefaultSourceRecordLength;
  int32_t fieldCount = 0;
};
// Parses an upper-cased REPLACE. On failure `settings` keeps what was parsed
// before the failure and the defaults for the rest.
bool ParseReplace(std::string_view text, ReplaceSettings& settings);

// OPTIONS codes, each unset when the request asks for the default.
struct OptionSettings {
  std::optional<uint16_t> dateFormat;
  std::optional<uint16_t> dateSeparator;
  std::optional<uint16_t> timeFormat;
  std::optional<uint16_t> timeSeparator;
  std::optional<uint16_t> decimalDataError;
};
// True only when "OPTIONS" and all five keywords were seen with known values.
bool ParseOptions(std::string_view text, OptionSettings& settings);

}  // namespace tfreq
