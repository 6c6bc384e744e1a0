/*
 * Feeds arbitrary bytes to the xlsx reader with a fresh workbook, ignoring the result.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sheet/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sheet::Workbook book;
  sheet::ReadXlsxBytes(std::string_view(reinterpret_cast<const char*>(data), size), book);
  return 0;
}
