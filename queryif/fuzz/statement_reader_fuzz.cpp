// The statement reader on arbitrary query file bytes: it must neither crash
// nor write past the statement (4096) and system (11) buffers, and a
// nonzero result is a length within the buffer with its NUL in place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "statement_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size heap buffers, so the sanitizer sees any overrun.
  char* statement = static_cast<char*>(std::malloc(nvdxl32::kStatementBufferSize));
  char* system = static_cast<char*>(std::calloc(nvdxl32::kSystemBufferSize, 1));
  int32_t count = 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const int32_t length = nvdxl32::ReadQueryStatement(in, statement, system, &count);
  if (length < 0 || length > nvdxl32::kStatementBufferSize) std::abort();
  if (length > 0 && statement[length - 1] != '\0') std::abort();
  if (system[nvdxl32::kSystemBufferSize - 1] != '\0') std::abort();
  std::free(statement);
  std::free(system);
  return 0;
}
