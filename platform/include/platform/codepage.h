// Code pages: ANSI is Windows-1252, OEM is code page 437. The system keeps
// single-byte texts; conversions to and from UTF-8 serve display (Qt) and
// files written for people.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Byte-for-byte conversions (same length). A character without a
// counterpart becomes '?' (no best-fit guesses: what is written is exact).
std::string AnsiToOem(std::string_view ansi);
std::string OemToAnsi(std::string_view oem);
// In place, as CharToOemBuff / OemToCharBuff.
void CharToOemBuff(const char* source, char* target, std::size_t length);
void OemToCharBuff(const char* source, char* target, std::size_t length);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);  // unmappable -> '?'
std::string OemToUtf8(std::string_view oem);
std::string Utf8ToOem(std::string_view utf8);   // unmappable -> '?'

// The user's default locale decimal separator: the first character of the
// registry value HKEY_CURRENT_USER "Control Panel\International" "sDecimal",
// else of the C library's locale (LC_NUMERIC from the environment), else '.'.
char UserDecimalSeparator();

}  // namespace platform
