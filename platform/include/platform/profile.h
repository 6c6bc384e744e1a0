// Private profile (.INI) files with the Windows rules: sections and keys
// compare case-insensitively, a missing key gives the default, results are
// truncated to the buffer, writing creates the file and the section, a null
// value deletes the key and a null key deletes the section. A file named
// without a directory ("NVD.INI") lives in the data root, which stands in
// for the Windows folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Copies at most size-1 characters and a zero; returns the count copied
// (without the zero). A null key lists the section's keys, each ending in a
// zero, with a second zero at the end; a null section lists the sections.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* fileName);
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName);
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// The same without a caller's buffer.
std::string ReadProfileString(const char* section, const char* key, const std::string& defaultValue,
                              const char* fileName);

// Where a profile file name is resolved: a bare name goes to the data root.
std::filesystem::path ProfilePath(const char* fileName);

}  // namespace platform
