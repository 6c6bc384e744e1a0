// Pointer checks with the meaning of IsBadReadPtr / IsBadWritePtr: they
// really probe the memory (without crashing and without changing it) and
// answer true when any byte of the range cannot be read or written.
#pragma once

#include <cstddef>
#include <span>

namespace platform {

bool IsBadReadPtr(const void* pointer, std::size_t size);
bool IsBadWritePtr(void* pointer, std::size_t size);
// A zero-terminated text readable up to its terminator or max bytes.
bool IsBadStringPtr(const char* text, std::size_t max);
bool IsBadCodePtr(const void* function);

// Several checks at once, for callers that check a handful of ranges on
// every call: the index of the first range that IsBadReadPtr (kRead) or
// IsBadWritePtr (kWrite) would call bad, or ranges.size() when none is.
// Probes all ranges with one vectored copy (one system call) when all are
// good.
enum class Access { kRead, kWrite };
struct PointerRange {
  const void* pointer;
  std::size_t size;
  Access access;
};
std::size_t FirstBadRange(std::span<const PointerRange> ranges);

}  // namespace platform
