// The registry's contents in memory and in their file form.
//
// The file is line-based text, one key or one value per line:
//
//   Norvane registry 1
//   K HKEY_CURRENT_USER\Software\Velmora
//   V HKEY_CURRENT_USER\Software\Velmora<TAB>Trace<TAB>1<TAB>C:\trace.txt%00
//
// "K" declares a key (keys may exist without values), "V" gives a value:
// key path, value name, type number and data bytes. Paths, names and data
// are percent-escaped (%, control bytes and DEL as %XX), so any byte can be
// stored and a line never breaks inside a field. Reading never fails: a line
// that does not parse, or names no known root, is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

inline constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";

// Windows' own limits: a key name component of 255 characters; values far
// beyond a megabyte do not belong in the registry.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxDataSize = 1u << 20;

struct Value {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  std::string path;  // as first created, e.g. "HKEY_CURRENT_USER\Software\X"
  std::vector<Value> values;

  Value* findValue(std::string_view name);
  void setValue(std::string_view name, uint32_t type, std::vector<uint8_t> data);
  bool eraseValue(std::string_view name);
};

class Store {
 public:
  Store();  // both roots, nothing else

  static Store Parse(std::string_view text);
  std::string Serialize() const;

  Key* find(std::string_view path);
  // Creates the key and every missing key above it.
  Key& create(std::string_view path);
  void erase(std::string_view path);
  // Names (last component, as stored) of the keys directly below the path,
  // in case-insensitive order.
  std::vector<std::string> subKeyNames(std::string_view path) const;

 private:
  std::map<std::string, Key> keys_;  // by case-folded path
};

}  // namespace platform::registry
