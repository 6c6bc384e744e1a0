// Arbitrary bytes as a registry file: parsing must not crash, and what it
// keeps must survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::registry::Store store = platform::registry::Store::Parse(text);
  std::string once = store.Serialize();
  std::string twice = platform::registry::Store::Parse(once).Serialize();
  if (once != twice) std::abort();
  store.subKeyNames("HKEY_CURRENT_USER");
  return 0;
}
