/*
 * ASCII-only case folding and comparison, trimming of spaces and tabs, splitting text into lines,
 * a line-break test, and bounded copying into C-style buffers.
 */
#include "text.h"

#include <algorithm>
#include <cstring>

namespace platform::text {

// Only A to Z change, byte for byte, so a folded string has the same length as the original.
// Store::subKeyNames relies on this.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), FoldCase);
  return out;
}

// Sizes are compared first, so std::equal never reads past the end of b.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// "Setup.EXE" ends with ".exe": its last 4 characters are compared.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

// Empty text gives no lines, "a\n" gives one line and "a\n\nb" gives three, the middle one empty.
// A final line without '\n' also loses a trailing '\r'.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The explicit length of 3 makes the zero byte part of the set; built from the literal alone, the
// set would stop before it.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// size - 1 is taken only after size is known to be positive. Copying "hello" into 4 bytes gives
// "hel" and returns 3.
int CopyToBuffer(std::string_view text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = 0;
  return static_cast<int>(count);
}

}  // namespace platform::text
