// Private profile (.INI) files with the Windows rules: sections and keys
// compare case-insensitively, a missing key gives the default (without its
// trailing blanks), blanks around values and one pair of matching quotes
// are dropped, results are truncated to the buffer, writing creates the file
// and the section, a null value deletes the key and a null key deletes the
// section. A file named without a directory ("NVD.INI") lives in the data
// root, which stands in for the Windows folder.
//
// Writes that would change the file's structure are refused (false): a line
// break in any text, ']' in a section name, '=' in a key, or a key starting
// with '[' or ';'. Windows would write them and corrupt the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Copies at most size-1 characters and a zero; returns the count copied
// (without the zero). A null key lists the section's keys, each ending in a
// zero, with a second zero at the end; a null section lists the sections.
// A list that does not fit is cut and ends in two zeros; the result is then
// size-2. A missing file reads as an empty one.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* fileName);
// The leading decimal digits of the value ("102abc" gives 102); a missing
// or empty value gives the default, a negative or non-numeric one 0.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName);
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// The same without a caller's buffer.
std::string ReadProfileString(const char* section, const char* key, const std::string& defaultValue,
                              const char* fileName);
// The value when the key is present (also when it is empty), else nullopt.
std::optional<std::string> ReadProfileValue(const char* section, const char* key, const char* fileName);

// Where a profile file name is resolved: a bare name goes to the data root
// (matched case-insensitively against the files there, as Windows would);
// '\' in a path counts as '/'; a null or empty name is "WIN.INI".
std::filesystem::path ProfilePath(const char* fileName);

}  // namespace platform
