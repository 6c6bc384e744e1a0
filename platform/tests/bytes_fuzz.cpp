// Arbitrary bytes as UTF-8 text and as a module file: conversions keep one
// character per decoded character and never crash; the version scanner
// never reads past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/codepage.h"
#include "platform/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string ansi = platform::Utf8ToAnsi(bytes);
  std::string oem = platform::Utf8ToOem(bytes);
  if (ansi.size() > size || oem.size() != ansi.size()) std::abort();
  if (platform::Utf8ToAnsi(platform::AnsiToUtf8(bytes)) != bytes) std::abort();
  platform::FindFileVersionInfo(bytes);
  return 0;
}
