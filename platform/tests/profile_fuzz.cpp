// Arbitrary bytes as a profile file: reading, listing and changing it must
// not crash, and a written value must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profile_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::profile::Document document = platform::profile::Document::Parse(text);
  for (const std::string& section : document.sectionNames()) {
    for (const std::string& key : document.keyNames(section)) document.value(section, key);
  }
  document.eraseKey("Norvane", "QdxPath");
  document.set("Norvane", "ConvOptions", "1,0,3,9,6");
  document.eraseSection("Other");
  platform::profile::Document again = platform::profile::Document::Parse(document.Serialize());
  if (again.value("Norvane", "ConvOptions") != "1,0,3,9,6") std::abort();
  return 0;
}
