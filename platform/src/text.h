// Small text helpers shared by the registry and profile readers. Windows
// compares names case-insensitively in the ASCII range only, so we do too:
// a locale-dependent fold would make the same file read differently on
// different machines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

char FoldCase(char c);
std::string Folded(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

bool IsBlank(char c);  // space or tab, the blanks of a profile line
std::string_view Trim(std::string_view s);
std::string_view TrimRight(std::string_view s);

// The lines of a text file: split at '\n', a '\r' before it dropped; a
// final line break does not start another line.
std::vector<std::string_view> Lines(std::string_view text);

// Copies at most size - 1 characters and a zero into buffer (the Windows
// rule for text buffers); returns the characters copied, 0 for no buffer.
int CopyToBuffer(std::string_view text, char* buffer, int size);

// True when the text holds a line break (or a zero byte), which would let a
// value written into a line-based file start a line of its own.
bool HasLineBreak(std::string_view s);

}  // namespace platform::text
