// Pointer checks with the meaning of IsBadReadPtr / IsBadWritePtr: they
// really probe the memory (without crashing and without changing it) and
// answer true when any byte of the range cannot be read or written.
#pragma once

#include <cstddef>

namespace platform {

bool IsBadReadPtr(const void* pointer, std::size_t size);
bool IsBadWritePtr(void* pointer, std::size_t size);
// A zero-terminated text readable up to its terminator or max bytes.
bool IsBadStringPtr(const char* text, std::size_t max);
bool IsBadCodePtr(const void* function);

}  // namespace platform
