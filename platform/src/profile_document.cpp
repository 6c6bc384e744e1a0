/*
 * Keeps an .INI file as its raw lines and answers each query or edit by rescanning them, so lines
 * no rule recognizes survive Serialize unchanged. findSection picks the first header whose name
 * matches case-insensitively, and sectionEnd stretches that section to the next header. value,
 * keyNames, set and eraseKey work only inside that range.
 */
#include "profile_document.h"

#include <algorithm>

#include "text.h"

namespace platform::profile {

namespace {

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// A header is any trimmed line starting with '['. The name runs to the first ']', or to the line's
// end if there is none, and is then trimmed: "[ Mail ]x" gives "Mail".
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = text::Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return text::Trim(line.substr(0, line.find(']')));
}

// The split is at the first '=', so "a = b=c" gives key "a" and value "b=c". A line without '=' is
// not a key.
std::optional<KeyLine> KeyOf(std::string_view line) {
  std::string_view trimmed = text::Trim(line);
  if (trimmed.empty() || trimmed.front() == '[' || trimmed.front() == ';') return std::nullopt;
  std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyLine{text::Trim(trimmed.substr(0, equals)), text::Trim(trimmed.substr(equals + 1))};
}

// Only a matching pair is removed: a value that opens with one kind of quote and closes with the
// other is kept whole.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

void AddUnique(std::vector<std::string>& names, std::string_view name) {
  auto same = [&](const std::string& known) { return text::EqualsNoCase(known, name); };
  if (std::none_of(names.begin(), names.end(), same)) names.emplace_back(name);
}

std::string KeyValueLine(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value);
}

}  // namespace

Document Document::Parse(std::string_view text) {
  Document document;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // One CRLF anywhere makes every line end in CRLF when written back; otherwise lines end in LF.
  if (text.find("\r\n") != std::string_view::npos) document.newline_ = "\r\n";
  for (std::string_view line : text::Lines(text)) document.lines_.emplace_back(line);
  return document;
}

std::string Document::Serialize() const {
  std::string out;
  for (const std::string& line : lines_) out += line + newline_;
  return out;
}

std::size_t Document::sectionEnd(std::size_t header) const {
  std::size_t end = header + 1;
  while (end < lines_.size() && !SectionOf(lines_[end])) ++end;
  return end;
}

// Later sections of the same name are never reached, so value and keyNames ignore their keys.
std::optional<Document::Range> Document::findSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> name = SectionOf(lines_[i]);
    if (name && text::EqualsNoCase(*name, section)) return Range{i, sectionEnd(i)};
  }
  return std::nullopt;
}

std::optional<std::string> Document::value(std::string_view section, std::string_view key) const {
  std::optional<Range> range = findSection(section);
  if (!range) return std::nullopt;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    std::optional<KeyLine> line = KeyOf(lines_[i]);
    if (line && text::EqualsNoCase(line->key, key)) return std::string(Unquoted(line->value));
  }
  return std::nullopt;
}

std::vector<std::string> Document::sectionNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    if (std::optional<std::string_view> name = SectionOf(line)) AddUnique(names, *name);
  }
  return names;
}

std::vector<std::string> Document::keyNames(std::string_view section) const {
  std::vector<std::string> names;
  std::optional<Range> range = findSection(section);
  if (!range) return names;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (std::optional<KeyLine> line = KeyOf(lines_[i])) AddUnique(names, line->key);
  }
  return names;
}

// Only the first key of the name is rewritten, in the caller's spelling and without blanks: "Name
// = x" set through key "name" to x becomes "name=x" and counts as a change. A missing section is
// appended at the end, after a blank line if the last line is not blank.
bool Document::set(std::string_view section, std::string_view key, std::string_view value) {
  std::optional<Range> range = findSection(section);
  if (!range) {
    if (!lines_.empty() && !text::Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(KeyValueLine(key, value));
    return true;
  }
  std::size_t insertAt = range->header + 1;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    std::optional<KeyLine> line = KeyOf(lines_[i]);
    if (line && text::EqualsNoCase(line->key, key)) {
      std::string replacement = KeyValueLine(key, value);
      bool changed = lines_[i] != replacement;
      lines_[i] = std::move(replacement);
      return changed;
    }
    // New keys go after the section's last non-blank line, so that blank
    // lines that set sections apart stay where they are.
    if (!text::Trim(lines_[i]).empty()) insertAt = i + 1;
  }
  // Suppose the header is at 0, followed by "a=1", a blank line and the next header. insertAt ends
  // at 2, so the key lands between "a=1" and the blank line.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), KeyValueLine(key, value));
  return true;
}

// Unlike set, this removes every line of that key in the first section. remove_if packs the kept
// lines forward before a single erase.
bool Document::eraseKey(std::string_view section, std::string_view key) {
  std::optional<Range> range = findSection(section);
  if (!range) return false;
  auto first = lines_.begin() + static_cast<std::ptrdiff_t>(range->header + 1);
  auto last = lines_.begin() + static_cast<std::ptrdiff_t>(range->end);
  auto matches = [&](const std::string& line) {
    std::optional<KeyLine> parsed = KeyOf(line);
    return parsed && text::EqualsNoCase(parsed->key, key);
  };
  auto kept = std::remove_if(first, last, matches);
  if (kept == last) return false;
  lines_.erase(kept, last);
  return true;
}

bool Document::eraseSection(std::string_view section) {
  bool changed = false;
  // Every section of the name goes, so that a later one does not take the
  // place of the first.
  while (std::optional<Range> range = findSection(section)) {
    // The header and all its lines, comments included, are removed. Each pass removes one header,
    // so the loop ends.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    changed = true;
  }
  return changed;
}

bool IsWritableSection(std::string_view section) {
  return !text::HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool IsWritableKey(std::string_view key) {
  std::string_view trimmed = text::Trim(key);
  // The '[' and ';' checks look at the trimmed key because KeyOf trims before deciding: " ;k"
  // would read back as a comment.
  return !text::HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         !(trimmed.starts_with('[') || trimmed.starts_with(';'));
}

bool IsWritableValue(std::string_view value) { return !text::HasLineBreak(value); }

}  // namespace platform::profile
