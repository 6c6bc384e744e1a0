/*
 * Keeps one last-error code per thread; each thread reads back only what it set.
 */
#include "platform/error.h"

namespace platform {

namespace {
thread_local uint32_t lastError = 0;
}

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t code) { lastError = code; }

}  // namespace platform
