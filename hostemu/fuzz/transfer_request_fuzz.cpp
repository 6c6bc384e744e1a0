// The transfer server's reading of request texts over arbitrary input: it
// either understands a text or refuses it with a host message, never more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/host_types.h"
#include "transfer/request_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using namespace hostemu::transfer;
  try {
    VerbOf(text);
    ParseExtractText(text);
  } catch (const hostemu::storage::HostError&) {
  }
  try {
    ParseReplaceText(text);
  } catch (const hostemu::storage::HostError&) {
  }
  try {
    ParseOptionsText(text, {});
  } catch (const hostemu::storage::HostError&) {
  }
  return 0;
}
