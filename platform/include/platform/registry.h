// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER with typed values,
// kept in a text file ("registry.txt") in the data root. Functions and
// results follow the Windows API so that system code reads the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using HKEY = struct RegistryKey*;

extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_CURRENT_USER;

// Results (Windows error codes).
constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;   // missing key or missing value
constexpr long ERROR_ACCESS_DENIED = 5;    // write through a read-only key
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_MORE_DATA = 234;      // buffer too small; size holds the need
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_CANTWRITE = 1013;     // the registry file could not be written
constexpr long ERROR_KEY_DELETED = 1018;   // the key behind an open handle was deleted

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

// Access masks. A handle allows what its mask allows: querying needs
// KEY_QUERY_VALUE, setting and deleting values KEY_SET_VALUE, creating
// sub-keys KEY_CREATE_SUB_KEY, enumerating KEY_ENUMERATE_SUB_KEYS.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Sub-key paths use '\' as on Windows and compare case-insensitively
// ('/' is an ordinary character of a key name). A null or empty sub-key
// opens a new handle to the key itself. RegCreateKeyEx opens an existing key
// or creates it with every missing key above it; the handle has all access.
long RegOpenKeyEx(HKEY root, const char* subKey, uint32_t options, uint32_t access, HKEY* result);
long RegCreateKeyEx(HKEY root, const char* subKey, HKEY* result);
long RegCloseKey(HKEY key);
// REG_SZ data includes its terminating zero, as on Windows. data may be null
// to ask for the size only.
long RegQueryValueEx(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* size);
long RegSetValueEx(HKEY key, const char* valueName, uint32_t type, const uint8_t* data, uint32_t size);
long RegDeleteValue(HKEY key, const char* valueName);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise).
long RegDeleteKey(HKEY root, const char* subKey);
// Enumerates sub-key names; ERROR_NO_MORE_ITEMS (259) past the last.
constexpr long ERROR_NO_MORE_ITEMS = 259;
long RegEnumKey(HKEY key, uint32_t index, std::string* name);

// Conveniences over the calls above, for code that does not need the
// Windows shape. Each opens, reads or writes, and closes. A string is read
// up to its first zero (REG_SZ only); a DWORD must be REG_DWORD of 4 bytes;
// binary data is returned whatever the type.
std::optional<std::string> RegReadString(HKEY root, const char* subKey, const char* valueName);
std::optional<uint32_t> RegReadDword(HKEY root, const char* subKey, const char* valueName);
std::optional<std::vector<uint8_t>> RegReadBinary(HKEY root, const char* subKey, const char* valueName);
bool RegWriteString(HKEY root, const char* subKey, const char* valueName, const std::string& value);
bool RegWriteDword(HKEY root, const char* subKey, const char* valueName, uint32_t value);
bool RegWriteBinary(HKEY root, const char* subKey, const char* valueName, const std::vector<uint8_t>& value);

}  // namespace platform
