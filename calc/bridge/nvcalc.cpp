// libnvcalc.so (see nvcalc.h): settings, query descriptions and conversion
// options for the Calc extension. Texts cross as UTF-8 and are the system's
// ANSI texts inside, as everywhere in the core.
#include "nvcalc.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/conv_options.h"
#include "core/query_run.h"
#include "platform/codepage.h"
#include "settings/settings.h"

// Gives the functions below C linkage and default visibility, so they are exported from the shared
// library.
#define NVCALC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Copies at most size - 1 bytes plus a terminating zero and returns the count copied. For example,
// "ABCDEF" with size 4 writes "ABC" and returns 3. A null buffer or a size of zero or less writes
// nothing and returns 0.
int32_t CopyOut(const std::string& utf8, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::size_t n = std::min(utf8.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace

// Only the three listed keys are answered, compared case-insensitively. A null or unknown key
// yields an empty text.
NVCALC_EXPORT int32_t NvCalcSetting(const char* key, char* buffer, int32_t size) {
  for (const settings::Key k : {settings::Key::QdxPath, settings::Key::AppPath, settings::Key::HelpPath}) {
    if (key && strcasecmp(key, settings::KeyName(k)) == 0) {
      return CopyOut(platform::AnsiToUtf8(settings::Read(k)), buffer, size);
    }
  }
  return CopyOut("", buffer, size);
}

NVCALC_EXPORT int32_t NvCalcQueryDescription(const char* path, char* buffer, int32_t size) {
  // A null path is treated as an empty path.
  return CopyOut(platform::AnsiToUtf8(addin::QueryDescription(path ? path : "")), buffer, size);
}

// values must have room for five entries.
NVCALC_EXPORT void NvCalcLoadOptions(int32_t values[5]) {
  const addin::ConvOptions options = addin::LoadConvOptions();
  for (int i = 0; i < 5; ++i) values[i] = options.values[i];
}

// Starts from the stored options and applies the five chosen indexes. Returns 1 when
// SaveConvOptions reports success, otherwise 0.
NVCALC_EXPORT int32_t NvCalcSaveOptions(const int32_t values[5]) {
  addin::ConvOptions options = addin::LoadConvOptions();
  settings::ConvOptionIndexes chosen{};
  for (int i = 0; i < 5; ++i) chosen[i] = values[i];
  return addin::SaveConvOptions(options, chosen) ? 1 : 0;
}
