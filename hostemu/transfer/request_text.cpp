/*
 * Parses the texts of EXTRACT, REPLACE and OPTIONS requests into plain structures. A Scanner walks
 * the text with a single cursor, reading upper-cased words, single characters, parenthesised
 * keyword values and raw spans up to a stop string. Each parse function calls it in the order its
 * grammar dictates. Object names are cut apart by ParseObject, and comma lists are split only
 * outside parentheses, so "L/F(M,R)" stays one object. Any text not understood ends through
 * Refuse, which throws HostError with SQL0104.
 */
#include "transfer/request_text.h"

#include <cctype>
#include <cstddef>
#include <utility>

namespace hostemu::transfer {
namespace {

using storage::HostError;
using storage::HostMessage;

// Marked noreturn so a value-returning path can end with it, as NamedFormat does. SQL0104 maps to
// the syntax code in CodeForMessage.
[[noreturn]] void Refuse(const std::string& text) {
  throw HostError(HostMessage{"SQL0104", text, "The request text could not be understood."});
}

// Reads words, parenthesised values and quoted texts of a request.
class Scanner {
 public:
  // Holds a view into the caller's text and one cursor. Each reader skips spaces first and then
  // advances past what it consumes.
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipBlanks();
    return at_ >= text_.size();
  }
  // The next word (letters, digits and name characters), upper-cased.
  std::string word() {
    // Returns an empty string when the next non-blank character is not a name character; VerbOf
    // then answers Other, and the parsers see a mismatch.
    skipBlanks();
    std::string result;
    while (at_ < text_.size() && IsNameCharacter(text_[at_])) {
      result += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
    }
    return result;
  }
  bool take(char c) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // "(" value ")", the value upper-cased unless quoted; a quoted value
  // keeps its letters and may hold doubled apostrophes.
  std::string parenthesised() {
    if (!take('(')) Refuse("A keyword value must be in parentheses.");
    std::string value;
    skipBlanks();
    // Inside quotes a doubled apostrophe stands for one, so "('It''s')" yields It's. Only blanks
    // may follow the closing quote before ')'.
    if (at_ < text_.size() && text_[at_] == '\'') {
      ++at_;
      for (;;) {
        if (at_ >= text_.size()) Refuse("A quoted text is not ended.");
        if (text_[at_] == '\'') {
          if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
            value += '\'';
            at_ += 2;
            continue;
          }
          ++at_;
          break;
        }
        value += text_[at_++];
      }
    } else {
      // An unquoted value runs to the first ')' and keeps its inner blanks, so a blank separator
      // must be quoted. "DATSEP( )" gives an empty value, while "DATSEP(' ')" gives one blank.
      while (at_ < text_.size() && text_[at_] != ')') {
        value += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
      }
    }
    if (!take(')')) Refuse("A keyword value is not closed.");
    return value;
  }
  // Everything up to `stop` outside parentheses (or to the end).
  std::string until(std::string_view stop) {
    skipBlanks();
    const std::size_t start = at_;
    int depth = 0;
    while (at_ < text_.size()) {
      if (text_[at_] == '(') ++depth;
      if (text_[at_] == ')') --depth;
      // The stop matches only at depth zero and only as written, so callers pass text that is
      // already upper-cased. An empty stop never matches, and the scan runs to the end.
      if (depth == 0 && !stop.empty() && text_.substr(at_).starts_with(stop)) break;
      ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }
  // '*' counts as a name character, so generic names such as A* and values such as *ALL scan as
  // one word; '/' does not.
  static bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@' || c == '$' ||
           c == '*';
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// Strips spaces at both ends and upper-cases the rest. Text of nothing but blanks gives an empty
// string.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return storage::upperAscii(text.substr(first, last - first + 1));
}

// "LIB/FILE(MEMBER,FORMAT)" followed, after a blank, by a correlation name
// or nothing; "LIB/" alone names a library.
ObjectName ParseObject(std::string_view text) {
  // Keeps the text from its first non-blank up to the next blank, dropping a correlation name: "
  // L/F(M) X" becomes "L/F(M)". All-blank text leaves nothing and is refused below for lacking a
  // slash.
  const std::string object = Trimmed(text.substr(0, text.find(' ', text.find_first_not_of(' '))));
  const std::size_t slash = object.find('/');
  if (slash == std::string::npos) Refuse("An object must be named as library/file.");
  ObjectName name;
  name.library = object.substr(0, slash);
  // "L/" leaves file empty, which ListCatalog answers with that library's files. Any text after
  // ')' is ignored.
  const std::size_t open = object.find('(', slash);
  name.file = object.substr(slash + 1, open == std::string::npos ? std::string::npos : open - slash - 1);
  if (open != std::string::npos) {
    const std::size_t close = object.find(')', open);
    if (close == std::string::npos) Refuse("A member name is not closed.");
    const std::string inside = object.substr(open + 1, close - open - 1);
    const std::size_t comma = inside.find(',');
    // "(M, R)" gives member M and format R; without a comma the whole inside is the member.
    name.member = Trimmed(inside.substr(0, comma));
    if (comma != std::string::npos) name.format = Trimmed(inside.substr(comma + 1));
  }
  return name;
}

// Splits at commas outside parentheses and always returns at least one part, leaving blanks for
// the caller to trim. "L/F(M,R), L/G" gives "L/F(M,R)" and " L/G", and a trailing comma adds an
// empty part.
std::vector<std::string> SplitOutsideParentheses(std::string_view text) {
  std::vector<std::string> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '(') ++depth;
    if (i < text.size() && text[i] == ')') --depth;
    if (i == text.size() || (text[i] == ',' && depth == 0)) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The format a name stands for in `table`; refuses a name it does not hold.
template <typename Format, std::size_t N>
Format NamedFormat(const std::pair<const char*, Format> (&table)[N], const std::string& name, const char* what) {
  for (const auto& [known, format] : table) {
    if (name == known) return format;
  }
  Refuse(std::string("Unknown ") + what + " format " + name + ".");
}

}  // namespace

RequestVerb VerbOf(std::string_view text) {
  Scanner scanner(text);
  const std::string verb = scanner.word();
  if (verb == "SELECT") return RequestVerb::Select;
  if (verb == "EXTRACT") return RequestVerb::Extract;
  if (verb == "REPLACE") return RequestVerb::Replace;
  if (verb == "OPTIONS") return RequestVerb::Options;
  return RequestVerb::Other;
}

// The grammar is EXTRACT, then TABLES, TABLES(PHY) or COLUMNS, then a comma list of objects. The
// first word is not checked again, because VerbOf already chose this parser.
ExtractText ParseExtractText(std::string_view text) {
  Scanner scanner(text);
  scanner.word();  // EXTRACT
  ExtractText request;
  const std::string what = scanner.word();
  if (what == "COLUMNS") {
    request.columns = true;
  } else if (what != "TABLES") {
    Refuse("EXTRACT lists TABLES or COLUMNS.");
  } else if (scanner.take('(')) {
    if (scanner.word() != "PHY" || !scanner.take(')')) Refuse("TABLES takes only (PHY).");
    request.physicalOnly = true;
  }
  const std::string list = scanner.until("");
  // An empty TABLES list returns no objects, which ListCatalog answers with the library list.
  if (Trimmed(list).empty()) {
    if (request.columns) Refuse("EXTRACT COLUMNS needs at least one file.");
    return request;
  }
  for (const std::string& object : SplitOutsideParentheses(list)) request.objects.push_back(ParseObject(object));
  return request;
}

ReplaceText ParseReplaceText(std::string_view text) {
  Scanner scanner(text);
  scanner.word();  // REPLACE
  ReplaceText request;
  // The field list ends at " INTO " outside parentheses. Without INTO the whole text is read, the
  // next word comes back empty, and the request is refused.
  const std::string fields = scanner.until(" INTO ");
  if (scanner.word() != "INTO") Refuse("REPLACE needs INTO and a file.");
  // "*" leaves fields empty; any other list is split, and each name is trimmed and upper-cased.
  if (Trimmed(fields) != "*") {
    for (const std::string& field : SplitOutsideParentheses(fields)) request.fields.push_back(Trimmed(field));
  }
  // The target runs to the next blank. "L/" alone parses but has no file, and is refused.
  request.target = ParseObject(scanner.until(" "));
  if (request.target.file.empty()) Refuse("REPLACE needs a file name.");
  while (!scanner.atEnd()) {
    const std::string keyword = scanner.word();
    const std::string value = scanner.parenthesised();
    if (keyword == "CRTFILE" || keyword == "CRTMBR") {
      if (value != "YES" && value != "NO") Refuse(keyword + " takes YES or NO.");
      (keyword == "CRTFILE" ? request.createFile : request.createMember) = value == "YES";
    } else if (keyword == "FILETYPE") {
      if (value != "DATA" && value != "SOURCE") Refuse("FILETYPE takes DATA or SOURCE.");
      request.sourceFile = value == "SOURCE";
    } else if (keyword == "REFFILE") {
      request.referenceFile = ParseObject(value);
    } else if (keyword == "PUBAUT") {
      // READ/WRITE arrives as one unquoted value, because only ')' ends it. The *USE and *EXCLUDE
      // set here are the authorities for which replace() later refuses writes.
      if (value == "ALL") request.publicAuthority = "*ALL";
      else if (value == "READ/WRITE") request.publicAuthority = "*CHANGE";
      else if (value == "READ") request.publicAuthority = "*USE";
      else if (value == "NONE") request.publicAuthority = "*EXCLUDE";
      else Refuse("PUBAUT takes ALL, READ/WRITE, READ or NONE.");
    } else if (keyword == "FILETEXT") {
      request.fileText = value;
    } else if (keyword == "MBRTEXT") {
      request.memberText = value;
    } else if (keyword == "RCDLEN") {
      // At most five digits are accepted, so std::stoi cannot overflow; the largest length is
      // 99999.
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos) {
        Refuse("RCDLEN takes a record length.");
      }
      request.recordLength = std::stoi(value);
    } else {
      Refuse("Unknown REPLACE keyword " + keyword + ".");
    }
  }
  return request;
}

// Works on a copy of the current format and returns it. A refused keyword therefore throws before
// the caller assigns, leaving the conversation's format as it was. Keywords apply left to right,
// so a later one overrides an earlier one.
storage::DateTimeFormat ParseOptionsText(std::string_view text, storage::DateTimeFormat format) {
  using storage::DateFormat;
  using storage::TimeFormat;
  Scanner scanner(text);
  scanner.word();  // OPTIONS
  while (!scanner.atEnd()) {
    const std::string keyword = scanner.word();
    const std::string value = scanner.parenthesised();
    // DFT, DDS and NUL leave the current setting for that keyword unchanged.
    const bool keepsDefault = value == "DFT" || value == "DDS" || value == "NUL";
    if (keyword == "IGNDECERR") {
      // IGNDECERR is checked for Y or N and has no other effect.
      if (value != "Y" && value != "N") Refuse("IGNDECERR takes Y or N.");
    } else if (keyword == "DATFMT") {
      static const std::pair<const char*, DateFormat> kDates[] = {
          {"JUL", DateFormat::Jul}, {"MDY", DateFormat::Mdy}, {"DMY", DateFormat::Dmy}, {"YMD", DateFormat::Ymd},
          {"USA", DateFormat::Usa}, {"ISO", DateFormat::Iso}, {"EUR", DateFormat::Eur}, {"JIS", DateFormat::Jis}};
      if (!keepsDefault) format.date = NamedFormat(kDates, value, "date");
    } else if (keyword == "TIMFMT") {
      static const std::pair<const char*, TimeFormat> kTimes[] = {{"HMS", TimeFormat::Hms},
                                                                  {"USA", TimeFormat::Usa},
                                                                  {"ISO", TimeFormat::Iso},
                                                                  {"EUR", TimeFormat::Eur},
                                                                  {"JIS", TimeFormat::Jis}};
      if (!keepsDefault) format.time = NamedFormat(kTimes, value, "time");
    } else if (keyword == "DATSEP" || keyword == "TIMSEP") {
      // The separator is one quoted character: / - . , or blank.
      const std::string allowed = keyword == "DATSEP" ? "/-., " : ":., ";
      if (!keepsDefault) {
        if (value.size() != 1 || allowed.find(value[0]) == std::string::npos) {
          Refuse("Unknown separator for " + keyword + ".");
        }
        (keyword == "DATSEP" ? format.dateSeparator : format.timeSeparator) = value[0];
      }
    } else {
      Refuse("Unknown OPTIONS keyword " + keyword + ".");
    }
  }
  return format;
}

}  // namespace hostemu::transfer
