/*
 * Makes one transfer engine call and collects its result. CallHost passes a HostCall's fields to
 * the engine entry and keeps the code, the returned length and, on failure, the engine's message
 * text. ReportHostMessage shows that text and negates the code. CopyBounded is the bounded string
 * copy the catalog uses for system specifications.
 */
#include "host_call.h"

#include <cstring>

#include "library.h"

namespace nvdxl32 {

HostResult CallHost(EHNTF_STF_PROC stf, const HostCall& call) {
  uint8_t* returnAddress = nullptr;
  int32_t returnLength = 0;
  int32_t secondCode = 0;
  HostResult result;
  result.code = stf(static_cast<platform::HWND>(call.window), nullptr, call.conversationId, call.function,
                    call.buffer, call.bufferLength, call.requestLength, call.system, call.conversion,
                    &returnAddress, &returnLength, &secondCode);
  result.returnLength = returnLength;
  // Text is taken only on a nonzero code with a returned pointer and a positive length, and it is
  // read no further than TF_BUFFER_SIZE bytes.
  if (result.code != 0 && returnAddress && returnLength > 0) {
    // The text ends at its NUL or at the returned length, whichever comes first.
    result.hasMessage = true;
    size_t length = std::min<size_t>(static_cast<size_t>(returnLength), TF_BUFFER_SIZE);
    const char* text = reinterpret_cast<const char*>(returnAddress);
    result.message.assign(text, strnlen(text, length));
  }
  return result;
}

int32_t ReportHostMessage(const HostResult& result) {
  // Without text the code is returned unchanged; with text it is shown and negated, for example 5
  // becomes -5, so callers can tell it was already displayed.
  if (!result.hasMessage) return static_cast<int32_t>(result.code);
  ShowMessage(result.message, kHostCaption);
  return -static_cast<int32_t>(result.code);
}

// Copies at most size - 1 characters and always terminates. A null source gives an empty string,
// and a size of 0 writes nothing.
void CopyBounded(char* target, size_t size, const char* source) {
  if (size == 0) return;
  size_t length = source ? strnlen(source, size - 1) : 0;
  if (length) std::memcpy(target, source, length);
  target[length] = '\0';
}

}  // namespace nvdxl32
