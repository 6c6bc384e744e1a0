// A private profile (.INI) file as lines, read and changed with the Windows
// rules: "[section]" lines open sections, "key=value" lines give values,
// names compare case-insensitively, the first section and the first key of
// a name win, blanks around names and values do not count, one pair of
// matching quotes around a value is dropped, and lines starting with ';'
// are comments. Lines the rules do not understand are kept as they are
// when the file is written back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

class Document {
 public:
  static Document Parse(std::string_view text);
  std::string Serialize() const;

  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  std::vector<std::string> sectionNames() const;
  std::vector<std::string> keyNames(std::string_view section) const;

  // Each returns whether the document changed.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  bool eraseKey(std::string_view section, std::string_view key);
  bool eraseSection(std::string_view section);

 private:
  struct Range {
    std::size_t header;  // index of the "[section]" line
    std::size_t end;     // one past the section's last line
  };
  std::optional<Range> findSection(std::string_view section) const;
  std::size_t sectionEnd(std::size_t header) const;

  std::vector<std::string> lines_;
  std::string newline_ = "\n";
};

// Names and values that can be written without changing the file's
// structure: no line breaks anywhere, no ']' in a section name, no '=' in a
// key, and no key that would read back as a section or a comment.
bool IsWritableSection(std::string_view section);
bool IsWritableKey(std::string_view key);
bool IsWritableValue(std::string_view value);

}  // namespace platform::profile
