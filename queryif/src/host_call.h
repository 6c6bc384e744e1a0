// One call of the transfer engine's EHNTF_STF as the library makes it, and
// what came back: the code and the host's message text, taken out of the
// buffer at once so that a later call on the same buffer cannot spoil it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/ehntf.h"

namespace nvdxl32 {

struct HostCall {
  void* window = nullptr;
  uint32_t* conversationId = nullptr;
  uint8_t function = 0;
  uint8_t* buffer = nullptr;
  int32_t bufferLength = 0;
  int32_t requestLength = 0;
  const char* system = nullptr;
  uint8_t conversion = 0;
};

struct HostResult {
  uint32_t code = 0;
  int32_t returnLength = 0;  // a count or the returned data's length
  bool hasMessage = false;  // a text came back (nonzero address and length)
  std::string message;      // that text, up to its NUL
};

HostResult CallHost(EHNTF_STF_PROC stf, const HostCall& call);

// Shows a returned message text ("Norvane", OK) and gives the negated code;
// without a text the code as it is.
int32_t ReportHostMessage(const HostResult& result);

// Copies a NUL-terminated text into a fixed field, cut to size - 1
// characters, always NUL-terminated; a null source gives an empty text.
void CopyBounded(char* target, size_t size, const char* source);

}  // namespace nvdxl32
