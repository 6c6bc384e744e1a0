#include "platform/memory.h"

#include "memory_maps.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The probes never touch the memory themselves: they ask the kernel to copy
// bytes out of (and back into) our own address space with process_vm_readv
// and process_vm_writev, which fail cleanly where a load or a store would
// fault. A write probe reads one byte of each page and writes the same byte
// back, so the contents never change (as Windows' own probe does; like it,
// a probe racing with another thread's store to that very byte could undo
// that store, which only a caller already racing on its buffer can see).
// Where the sandbox forbids these calls, the mappings' permissions in
// /proc/self/maps answer instead: exact, but some twenty times slower.

namespace platform {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool RangeOverflows(const void* pointer, std::size_t size) {
  auto start = reinterpret_cast<uintptr_t>(pointer);
  return start + size < start;
}

// false: the kernel could not read the bytes; nullopt: the probe itself is
// not available here (a sandbox forbidding process_vm_readv).
std::optional<bool> KernelCanRead(const void* pointer, std::size_t size, char* scratch) {
  iovec local{scratch, size};
  iovec remote{const_cast<void*>(pointer), size};
  ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (got < 0 && (errno == ENOSYS || errno == EPERM)) return std::nullopt;
  return got == static_cast<ssize_t>(size);
}

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// One byte per page: permissions are per page, so one byte tells for all.
std::optional<bool> KernelCanWrite(void* pointer, std::size_t size) {
  auto* cursor = static_cast<char*>(pointer);
  char* last = cursor + size - 1;
  while (true) {
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{cursor, 1};
    ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (got == 1) got = ::process_vm_writev(::getpid(), &local, 1, &remote, 1, 0);
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) return std::nullopt;
    if (got != 1) return false;
    std::size_t toNextPage = PageSize() - reinterpret_cast<uintptr_t>(cursor) % PageSize();
    if (static_cast<std::size_t>(last - cursor) < toNextPage) return true;
    cursor += toNextPage;
  }
}

bool Readable(const void* pointer, std::size_t size) {
  std::vector<char> scratch(std::min(size, kChunk));
  auto* cursor = static_cast<const char*>(pointer);
  while (size > 0) {
    std::size_t step = std::min(size, kChunk);
    std::optional<bool> readable = KernelCanRead(cursor, step, scratch.data());
    if (!readable) return maps::MappedWith(cursor, size, maps::Permission::kRead);
    if (!*readable) return false;
    cursor += step;
    size -= step;
  }
  return true;
}

}  // namespace

bool IsBadReadPtr(const void* pointer, std::size_t size) {
  if (size == 0) return false;
  if (!pointer || RangeOverflows(pointer, size)) return true;
  return !Readable(pointer, size);
}

bool IsBadWritePtr(void* pointer, std::size_t size) {
  if (size == 0) return false;
  if (!pointer || RangeOverflows(pointer, size)) return true;
  std::optional<bool> writable = KernelCanWrite(pointer, size);
  return !(writable ? *writable : maps::MappedWith(pointer, size, maps::Permission::kWrite));
}

bool IsBadStringPtr(const char* text, std::size_t max) {
  if (max == 0) return false;
  if (!text) return true;
  // Page by page, so that a terminator before an unreadable page is found
  // without probing past it.
  std::vector<char> page(PageSize());
  while (max > 0) {
    std::size_t toPageEnd = PageSize() - reinterpret_cast<uintptr_t>(text) % PageSize();
    std::size_t step = std::min(max, toPageEnd);
    if (RangeOverflows(text, step)) return true;
    std::optional<bool> copied = KernelCanRead(text, step, page.data());
    if (copied && !*copied) return true;
    if (!copied && !maps::MappedWith(text, step, maps::Permission::kRead)) return true;
    std::string_view bytes(copied ? page.data() : text, step);
    if (bytes.find('\0') != std::string_view::npos) return false;
    text += step;
    max -= step;
  }
  return false;
}

bool IsBadCodePtr(const void* function) {
  if (!function) return true;
  return !maps::MappedWith(function, 1, maps::Permission::kExecute);
}

}  // namespace platform
