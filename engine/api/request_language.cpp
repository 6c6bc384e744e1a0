/*
 * Parses the transfer request language. DecideRequestKind picks the request kind from its leading
 * keyword, and TakeSystemName reads the system specification from caller memory. ParseObjectList
 * splits an object list at commas that sit outside parentheses and hands each entry to
 * ParseObjectEntry; both ReformatSelect and ParseExtract rely on it. REPLACE and OPTIONS are read
 * through tables of keyword choices. Nothing is shared between calls, and each parser resets its
 * output before it fills it.
 */
#include "api/request_language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "api/tf_codes.h"
#include "platform/memory.h"

namespace tfreq {
namespace {

// A prefix test, so "SELECTED" also matches "SELECT". Only `text` is upper-cased, so `word` must
// already be upper case: "select *" matches "SELECT".
bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(word[i])) {
      return false;
    }
  }
  return true;
}

// The `at <= size` guard is needed because substr throws when `at` is past the end; `at == size`
// yields an empty view, which matches only an empty word.
bool StartsWith(std::string_view text, std::size_t at, std::string_view word) {
  return at <= text.size() && text.substr(at).starts_with(word);
}

// Skips spaces only; tabs and other white space stop the skip.
std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

// Copies a part into its fixed field; longer parts are cut to the field.
void CopyPart(std::string_view part, char (&field)[kObjectPartSize]) {
  // At most 10 bytes are copied, which leaves room for the zero. A 12-character part
  // "ABCDEFGHIJKL" is stored as "ABCDEFGHIJ".
  const std::size_t count = std::min(part.size(), kObjectPartSize - 1);
  std::memcpy(field, part.data(), count);
  field[count] = '\0';
}

// Cuts to `limit` bytes; shorter text is returned unchanged.
std::string CutTo(std::string_view text, std::size_t limit) {
  return std::string(text.substr(0, std::min(text.size(), limit)));
}

// One entry of an object list, leading blanks already skipped.
// Library up to "/", file up to "(" or a blank (a correlation name or a
// join marker follows a blank), member up to ")" or a comma inside the
// parentheses, fourth part up to ")".
bool ParseObjectEntry(std::string_view entry, ObjectEntry& object) {
  const std::size_t slash = entry.find('/');
  if (slash == std::string_view::npos) return false;
  CopyPart(entry.substr(0, slash), object.library);
  const std::string_view rest = entry.substr(slash + 1);
  const std::size_t open = rest.find('(');
  // The file name ends at whichever of "(" and the first blank comes first; when neither occurs,
  // npos is clamped to the rest's size below.
  const std::size_t fileEnd = std::min(open, rest.find(' '));
  CopyPart(rest.substr(0, std::min(fileEnd, rest.size())), object.file);
  // A blank before "(" means the parentheses belong to whatever follows the file, so no member is
  // read. "A/B (X)" gives file "B" and no member.
  if (open == std::string_view::npos || fileEnd < open) return true;
  const std::size_t close = rest.find(')', open);
  if (close == std::string_view::npos) return false;
  const std::string_view inside = rest.substr(open + 1, close - open - 1);
  const std::size_t comma = inside.find(',');
  CopyPart(inside.substr(0, comma), object.member);
  // "Q/F(M,R)" fills member "M" and fourth part "R"; without a comma the fourth part stays empty.
  if (comma != std::string_view::npos) CopyPart(inside.substr(comma + 1), object.fourth);
  return true;
}

// The object list of a SELECT ends at the first clause keyword outside
// parentheses and quotes; everything from there on is kept as written (a
// HAVING or ORDER BY may hold parentheses of its own).
std::size_t FindObjectListEnd(std::string_view request, std::size_t listStart) {
  // Each clause keyword carries its leading blank, so a match can only start at a blank and never
  // inside a word.
  static constexpr std::string_view kClauses[] = {" WHERE", " GROUP BY", " HAVING", " ORDER BY"};
  int depth = 0;
  bool quoted = false;
  for (std::size_t p = listStart; p < request.size(); ++p) {
    const char c = request[p];
    // An apostrophe that closes a quote switches `quoted` off and then falls through; it is not a
    // parenthesis or a blank, so the following checks pass it by.
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (depth != 0 || c != ' ') continue;
    for (std::string_view clause : kClauses) {
      const std::size_t after = p + clause.size();
      // The keyword must be followed by a blank or the end of text. For "A/B WHERE X=1" this
      // returns the index of the blank before WHERE, whereas " WHEREVER" is passed over.
      if (StartsWith(request, p, clause) && (after == request.size() || request[after] == ' ')) return p;
    }
  }
  return request.size();
}

}  // namespace

RequestKind DecideRequestKind(const char* text, int32_t length) {
  // Nine bytes is the least length that can hold a request.
  if (text == nullptr || length <= 8) return kRequestOther;
  const std::string_view request(text, static_cast<std::size_t>(length));
  // Only the first length - 8 positions may start the keyword. With length 10 and text "  SELECT
  // X", searched is 2, the blanks run to 2, and the result is kRequestOther.
  const std::size_t searched = request.size() - 8;
  std::size_t start = 0;
  while (start < searched && request[start] == ' ') ++start;
  if (start == searched) return kRequestOther;
  const std::string_view from = request.substr(start);
  // Keywords are tested as prefixes in this order; "OPTIONS" is seven letters, the rest are six or
  // seven.
  if (EqualsIgnoringCase(from, "SELECT")) return kRequestSelect;
  if (EqualsIgnoringCase(from, "EXTRACT")) return kRequestExtract;
  if (EqualsIgnoringCase(from, "REPLACE")) return kRequestReplace;
  if (EqualsIgnoringCase(from, "OPTIONS")) return kRequestOptions;
  return kRequestOther;
}

uint32_t TakeSystemName(const char* specification, SystemName& name) {
  // Reset first, so every return below leaves either the default name or the name just read.
  name = SystemName{};
  if (specification == nullptr) return TF_RC_OK;
  // Read up to the text's zero byte, at most eight bytes, each probed: a
  // caller's shorter text ends at its zero and nothing behind it is read.
  std::size_t length = 0;
  // Each byte is probed before it is read. A zero within the first eight bytes stops the probing,
  // so nothing behind a short text is touched.
  while (length < 8) {
    if (platform::IsBadReadPtr(specification + length, 1)) return TF_RC_BAD_SYSTEM;
    if (specification[length] == '\0') break;
    ++length;
  }
  const std::string_view head(specification, length);
  // Only the first eight bytes are compared, so "SYSTEM()" followed by further text is still the
  // default system.
  if (head == "SYSTEM()") return TF_RC_OK;
  if (!head.starts_with("SYSTEM(")) return TF_RC_BAD_SYSTEM;
  // The name's bytes past the eighth are probed one by one as well.
  std::size_t count = 0;
  // The name starts after "SYSTEM(" at offset 7. Offsets below 8 were already probed above, which
  // is why only later bytes are probed here.
  for (const char* p = specification + 7; count < 8; ++p, ++count) {
    // An unreadable byte past the eighth ends the name instead of failing. "SYSTEM(HOSTA)" gives
    // "HOSTA" followed by three blanks of the default padding.
    if (p - specification >= 8 && platform::IsBadReadPtr(p, 1)) break;
    if (*p == ')' || *p == '\0') break;
    name.text[count] = *p;
  }
  // "SYSTEM(" followed by a zero or by ")" at offset 7 reads no character and stays the default.
  name.isDefault = count == 0;
  return TF_RC_OK;
}

bool ParseObjectList(std::string_view text, ObjectTable& table) {
  table.entries.clear();
  int depth = 0;
  std::size_t entryStart = 0;
  // The loop runs to size inclusive, so that the final entry, which has no comma after it, is
  // handled at `atEnd`.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool atEnd = i == text.size();
    if (!atEnd && text[i] == '(') ++depth;
    if (!atEnd && text[i] == ')' && depth > 0) --depth;
    // Only a comma at depth 0 ends an entry; the comma in "Q/F(M,R)" stays inside it.
    if (!atEnd && !(text[i] == ',' && depth == 0)) continue;
    const std::size_t from = SkipBlanks(text, entryStart);
    ObjectEntry entry;
    // An empty list, and a trailing comma, both give an empty entry without "/", so the whole
    // parse fails and the table is left empty.
    if (!ParseObjectEntry(text.substr(from, i - std::min(from, i)), entry)) {
      table.entries.clear();
      return false;
    }
    table.entries.push_back(entry);
    entryStart = i + 1;
  }
  return true;
}

bool ReformatSelect(char* text, int32_t& length, int32_t capacity, ObjectTable& objects) {
  if (text == nullptr || length < 0 || length > capacity) return false;
  const std::string_view request(text, static_cast<std::size_t>(length));
  const std::size_t select = SkipBlanks(request, 0);
  // Matching here is case-sensitive, which is why the request must already be upper case.
  if (!StartsWith(request, select, "SELECT")) return false;
  const std::size_t from = request.find(" FROM", select + 6);
  if (from == std::string_view::npos) return false;
  const std::size_t listStart = SkipBlanks(request, from + 5);
  const std::size_t listEnd = FindObjectListEnd(request, listStart);
  // `objects` stays filled from this parse even when the capacity check below later fails.
  if (!ParseObjectList(request.substr(listStart, listEnd - listStart), objects)) return false;

  // Members and join markers are dropped. After a skipped marker the
  // character that follows it is still considered, as the scan has always
  // done (so "T2 *INNER WHERE" leaves three blanks before WHERE).
  std::string rewritten(request.substr(0, listStart));
  bool skipping = false;
  for (std::size_t p = listStart; p < listEnd; ++p) {
    // Parentheses and everything between them are dropped; the first ")" ends the skip, so the
    // parentheses are not counted for nesting.
    if (request[p] == '(') {
      skipping = true;
      continue;
    }
    if (request[p] == ')') {
      skipping = false;
      continue;
    }
    if (request[p] == '*') {
      if (StartsWith(request, p, "*INNER")) p += 6;
      if (StartsWith(request, p, "*PARTOUT")) p += 8;
      if (p >= request.size()) break;
    }
    if (!skipping) rewritten += request[p];
  }
  rewritten += request.substr(listEnd);
  rewritten += " FOR FETCH ONLY ";
  // The result is checked against capacity before anything is copied, so on failure the caller's
  // text is untouched. Example: "SELECT * FROM L/F(M) A WHERE X=1" becomes "SELECT * FROM L/F A
  // WHERE X=1 FOR FETCH ONLY ".
  if (rewritten.size() > static_cast<std::size_t>(capacity)) return false;
  std::memcpy(text, rewritten.data(), rewritten.size());
  // When the result fills `capacity` exactly, no zero is written.
  if (rewritten.size() < static_cast<std::size_t>(capacity)) text[rewritten.size()] = '\0';
  length = static_cast<int32_t>(rewritten.size());
  return true;
}

ExtractRequest ParseExtract(std::string_view text) {
  ExtractRequest request;
  bool extractSeen = false;
  bool tablesSeen = false;
  bool columnsSeen = false;
  bool listSeen = false;
  std::size_t at = SkipBlanks(text, 0);
  while (at < text.size()) {
    // The step of 8 skips the keyword and the one character after it; COLUMNS below is handled the
    // same way.
    if (StartsWith(text, at, "EXTRACT")) {
      extractSeen = true;
      at += 8;
    } else if (StartsWith(text, at, "TABLES")) {
      tablesSeen = true;
      at += 6;
      // "TABLES(PHY)" limits the listing to physical files; the +1 after it skips one more
      // character.
      if (StartsWith(text, at, "(PHY)")) {
        request.fileSelection = 2;
        at += 5;
      }
      at += 1;
    } else if (StartsWith(text, at, "COLUMNS")) {
      columnsSeen = true;
      at += 8;
    } else {
      // Any other word starts the object list, which runs to the end of the text; a list that
      // fails to parse makes the whole request not understood.
      if (!ParseObjectList(text.substr(at), request.objects)) return ExtractRequest{};
      listSeen = true;
      break;
    }
    // The min keeps `at` from going past the end when a keyword's fixed step overshoots the text.
    at = SkipBlanks(text, std::min(at, text.size()));
  }
  // TABLES is tested before COLUMNS, so a request that holds both is handled at a table level.
  if (extractSeen && tablesSeen) {
    const ObjectEntry* object = listSeen ? request.objects.current() : nullptr;
    // The level comes from the last object in the list. "EXTRACT TABLES QGPL/" gives files,
    // "EXTRACT TABLES QGPL/ORDERS" gives members, and "EXTRACT TABLES QGPL/ORDERS(M)" gives
    // formats.
    if (object == nullptr || object->library[0] == '\0') {
      request.level = kExtractLibraries;
    } else if (object->file[0] == '\0') {
      request.level = kExtractFiles;
    } else if (object->member[0] == '\0') {
      request.level = kExtractMembers;
    } else if (object->fourth[0] == '\0') {
      request.level = kExtractFormats;
    } else {
      // When all four parts are present, the level falls back to libraries.
      request.level = kExtractLibraries;
    }
  } else if (extractSeen && columnsSeen) {
    request.level = kExtractFields;
  }
  return request;
}

namespace {

// Reads "(" value ")" choices from a keyword table.
struct Choice {
  std::string_view text;
  int32_t value;
};

template <std::size_t N>
bool TakeChoice(std::string_view text, std::size_t& at, const std::array<Choice, N>& choices, int32_t& value) {
  // The first choice in table order that prefixes the text wins, and `at` moves past it.
  for (const Choice& choice : choices) {
    if (StartsWith(text, at, choice.text)) {
      at += choice.text.size();
      value = choice.value;
      return true;
    }
  }
  return false;
}

// "('" text "')" after a keyword; the text runs to the next apostrophe
// that is not doubled: two apostrophes stand for one inside the text, as
// in the host's own commands, so a text like Bob's stays one value.
bool TakeQuotedText(std::string_view text, std::size_t& at, std::string& value) {
  if (!StartsWith(text, at, "('")) return false;
  std::string quoted;
  std::size_t close = text.find('\'', at + 2);
  std::size_t from = at + 2;
  // A doubled apostrophe keeps the first of the pair and reads on. "('BOB''S')" appends "BOB'" and
  // then "S", giving BOB'S.
  while (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '\'') {
    quoted.append(text.substr(from, close + 1 - from));
    from = close + 2;
    close = text.find('\'', from);
  }
  if (close == std::string_view::npos) return false;
  quoted.append(text.substr(from, close - from));
  value = CutTo(quoted, kReplaceTextMax);
  at = close + 1;
  // The closing parenthesis is optional and is skipped only when present.
  if (at < text.size() && text[at] == ')') ++at;
  return true;
}

bool TakeReferenceFile(std::string_view text, std::size_t& at, ReplaceSettings& settings) {
  if (!StartsWith(text, at, "(")) return false;
  const std::size_t slash = text.find('/', at);
  const std::size_t close = text.find(')', at);
  // Both "/" and ")" are searched from the opening parenthesis; a "/" that lies only after ")"
  // fails the parse.
  if (slash == std::string_view::npos || close == std::string_view::npos || close < slash) return false;
  settings.referenceLibrary = CutTo(text.substr(at + 1, slash - at - 1), kReplaceTextMax);
  settings.referenceFile = CutTo(text.substr(slash + 1, close - slash - 1), kReplaceTextMax);
  at = close + 1;
  return true;
}

// "(" up to nine digits ")".
bool TakeRecordLength(std::string_view text, std::size_t& at, int32_t& length) {
  if (!StartsWith(text, at, "(")) return false;
  const std::size_t close = text.find(')', at);
  if (close == std::string_view::npos) return false;
  const std::string_view digits = text.substr(at + 1, close - at - 1);
  // At most nine digits, so the value stays at or below 999,999,999 and cannot overflow int32_t.
  if (digits.empty() || digits.size() > 9) return false;
  int32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  length = value;
  at = close + 1;
  return true;
}

constexpr std::array<Choice, 2> kYesNo{{{"(YES)", 1}, {"(NO)", 0}}};
constexpr std::array<Choice, 2> kFileTypes{{{"(DATA)", 1}, {"(SOURCE)", 2}}};
// The authority values index kAuthorityNames, so "(READ/WRITE)" is stored as "*CHANGE".
constexpr std::array<Choice, 4> kAuthorities{{{"(ALL)", 0}, {"(READ/WRITE)", 1}, {"(READ)", 2}, {"(NONE)", 3}}};
constexpr std::array<std::string_view, 4> kAuthorityNames{"*ALL", "*CHANGE", "*USE", "*EXCLUDE"};

bool TakeKeyword(std::string_view text, std::size_t& at, ReplaceSettings& settings) {
  int32_t value = 0;
  if (StartsWith(text, at, "CRTFILE")) {
    at += 7;
    if (!TakeChoice(text, at, kYesNo, value)) return false;
    settings.createFile = value == 1;
  } else if (StartsWith(text, at, "CRTMBR")) {
    at += 6;
    if (!TakeChoice(text, at, kYesNo, value)) return false;
    settings.createMember = value == 1;
  } else if (StartsWith(text, at, "FILETYPE")) {
    at += 8;
    if (!TakeChoice(text, at, kFileTypes, value)) return false;
    settings.fileType = value;
  } else if (StartsWith(text, at, "PUBAUT")) {
    at += 6;
    if (!TakeChoice(text, at, kAuthorities, value)) return false;
    settings.publicAuthority = kAuthorityNames[static_cast<std::size_t>(value)];
  } else if (StartsWith(text, at, "REFFILE")) {
    at += 7;
    // The last four keywords return their reader's result directly; the choice keywords above
    // reach the `return true` at the end.
    return TakeReferenceFile(text, at, settings);
  } else if (StartsWith(text, at, "FILETEXT")) {
    at += 8;
    return TakeQuotedText(text, at, settings.fileText);
  } else if (StartsWith(text, at, "MBRTEXT")) {
    at += 7;
    return TakeQuotedText(text, at, settings.memberText);
  } else if (StartsWith(text, at, "RCDLEN")) {
    at += 6;
    return TakeRecordLength(text, at, settings.recordLength);
  } else {
    return false;
  }
  return true;
}

bool TakeReplaceObject(std::string_view object, ReplaceSettings& settings) {
  const std::size_t slash = object.find('/');
  if (slash == std::string_view::npos) return false;
  settings.library = CutTo(object.substr(0, slash), kReplaceTextMax);
  const std::size_t open = object.find('(', slash);
  // Without parentheses the member takes the file's name. With them, only the text before a comma
  // becomes the member.
  if (open == std::string_view::npos) {
    settings.file = CutTo(object.substr(slash + 1), kReplaceTextMax);
    settings.member = settings.file;
    return true;
  }
  const std::size_t close = object.find(')', open);
  if (close == std::string_view::npos) return false;
  settings.file = CutTo(object.substr(slash + 1, open - slash - 1), kReplaceTextMax);
  const std::string_view inside = object.substr(open + 1, close - open - 1);
  settings.member = CutTo(inside.substr(0, inside.find(',')), kReplaceTextMax);
  return true;
}

// "INTO" as a word of its own after the field list.
std::size_t FindInto(std::string_view text, std::size_t from) {
  // INTO counts only at the start of the field list or after a blank or a comma, so a field such
  // as "XINTO" is skipped.
  for (std::size_t at = text.find("INTO", from); at != std::string_view::npos; at = text.find("INTO", at + 1)) {
    if (at == from || text[at - 1] == ' ' || text[at - 1] == ',') return at;
  }
  return std::string_view::npos;
}

}  // namespace

bool ParseReplace(std::string_view text, ReplaceSettings& settings) {
  settings = ReplaceSettings{};
  std::size_t at = SkipBlanks(text, 0);
  if (!StartsWith(text, at, "REPLACE")) return false;
  at = SkipBlanks(text, at + 7);
  const std::size_t into = FindInto(text, at);
  if (into == std::string_view::npos) return false;
  std::string_view fields = text.substr(at, into - at);
  while (!fields.empty() && fields.back() == ' ') fields.remove_suffix(1);
  settings.fieldList = CutTo(fields, kReplaceFieldListMax);
  // The count is the commas plus one, set to 0 at each "*": "A, B, C" gives 3 and "*" gives 0.
  settings.fieldCount = 1;
  for (char c : fields) {
    if (c == ',') ++settings.fieldCount;
    if (c == '*') settings.fieldCount = 0;
  }
  // into + 5 skips "INTO" and the one character after it.
  at = SkipBlanks(text, std::min(into + 5, text.size()));
  const std::size_t objectEnd = std::min(text.find(' ', at), text.size());
  if (!TakeReplaceObject(text.substr(at, objectEnd - at), settings)) return false;
  at = SkipBlanks(text, std::min(objectEnd + 1, text.size()));
  // Every word after the object must be a known keyword; an unknown one fails the whole parse.
  while (at < text.size()) {
    if (!TakeKeyword(text, at, settings)) return false;
    at = SkipBlanks(text, at);
  }
  return true;
}

namespace {

struct OptionKeyword {
  std::string_view name;
  std::optional<uint16_t> OptionSettings::*target;
  // Unused slots stay default-constructed with empty text and are skipped when values are looked
  // up.
  std::array<Choice, 10> values;  // value -1: leaves the option unset
};

// The order of this table sets the `seen` slots: TIMFMT 2, TIMSEP 3, DATFMT 4, DATSEP 5.
const std::array<OptionKeyword, 4> kOptionKeywords{{
    {"TIMFMT", &OptionSettings::timeFormat,
     {{{"(HMS)", 0}, {"(USA)", 1}, {"(ISO)", 2}, {"(EUR)", 3}, {"(JIS)", 4}, {"(DDS)", -1}, {"(DFT)", -1}}}},
    {"TIMSEP", &OptionSettings::timeSeparator,
     {{{"(':')", 0}, {"('.')", 1}, {"(',')", 2}, {"(' ')", 3}, {"(NUL)", -1}, {"(DFT)", -1}}}},
    {"DATFMT", &OptionSettings::dateFormat,
     {{{"(JUL)", 0},
       {"(MDY)", 1},
       {"(DMY)", 2},
       {"(YMD)", 3},
       {"(USA)", 4},
       {"(ISO)", 5},
       {"(EUR)", 6},
       {"(JIS)", 7},
       {"(DDS)", -1},
       {"(DFT)", -1}}}},
    {"DATSEP", &OptionSettings::dateSeparator,
     {{{"('/')", 0}, {"('-')", 1}, {"('.')", 2}, {"(',')", 3}, {"(' ')", 4}, {"(NUL)", -1}, {"(DFT)", -1}}}},
}};

// The five characters after a keyword, compared ignoring case.
bool TakeOptionValue(std::string_view text, const OptionKeyword& keyword, OptionSettings& settings) {
  // Every value in the table is exactly five characters, so only five are compared, ignoring case;
  // "(iso)" matches "(ISO)".
  const std::string_view value = text.substr(0, std::min<std::size_t>(5, text.size()));
  if (value.size() < 5) return false;
  for (const Choice& choice : keyword.values) {
    if (!choice.text.empty() && EqualsIgnoringCase(value, choice.text)) {
      // "(DDS)", "(DFT)" and "(NUL)" count as known values but leave the option unset.
      if (choice.value >= 0) settings.*keyword.target = static_cast<uint16_t>(choice.value);
      return true;
    }
  }
  return false;
}

// IGNDECERR: the letter inside the parentheses that follow, Y or N.
bool TakeDecimalErrorValue(std::string_view text, OptionSettings& settings) {
  if (text.size() < 3 || text[0] != '(' || text[2] != ')') return false;
  // The letter is case-sensitive; Y stores 0 and N stores 1.
  if (text[1] == 'Y') {
    settings.decimalDataError = 0;
  } else if (text[1] == 'N') {
    settings.decimalDataError = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(std::string_view text, OptionSettings& settings) {
  settings = OptionSettings{};
  std::array<bool, 6> seen{};  // OPTIONS, IGNDECERR, then the four of the table
  // Every non-blank position is tried as a keyword start, so a keyword is found even when joined
  // to the text before it. Text that starts no keyword is passed over.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == ' ') continue;
    const std::string_view from = text.substr(at);
    if (EqualsIgnoringCase(from, "OPTIONS")) {
      seen[0] = true;
    } else if (EqualsIgnoringCase(from, "IGNDECERR")) {
      // A known keyword followed by an unknown value fails at once; when a keyword repeats, its
      // last value wins.
      if (!TakeDecimalErrorValue(from.substr(9), settings)) return false;
      seen[1] = true;
    } else {
      for (std::size_t k = 0; k < kOptionKeywords.size(); ++k) {
        const OptionKeyword& keyword = kOptionKeywords[k];
        if (!EqualsIgnoringCase(from, keyword.name)) continue;
        if (!TakeOptionValue(from.substr(keyword.name.size()), keyword, settings)) return false;
        seen[k + 2] = true;
      }
    }
  }
  // Success needs OPTIONS, IGNDECERR and all four table keywords.
  return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

}  // namespace tfreq
