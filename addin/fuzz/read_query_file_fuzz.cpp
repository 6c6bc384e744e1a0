// Query files as the add-in reads their first four lines: any bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/query_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("addin-fuzz-" + std::to_string(getpid()) + ".QDX");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  addin::QueryHeader header;
  addin::ReadQueryFile(path, header);
  return 0;
}
