#include "platform/memory.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The probes never touch the memory themselves. Reading is tested by asking
// the kernel to copy the bytes out of our own address space
// (process_vm_readv), which fails cleanly where a load would fault.
// Writing is tested against the mappings' permissions in /proc/self/maps,
// because any probe that really writes would race with other threads
// writing the same bytes.

namespace platform {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool RangeOverflows(const void* pointer, std::size_t size) {
  auto start = reinterpret_cast<uintptr_t>(pointer);
  return start + size < start;
}

std::string ReadMaps() {
  std::string maps;
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return maps;
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    maps.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return maps;
}

struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string_view permissions;
};

bool ParseMapping(std::string_view line, Mapping& mapping) {
  std::size_t dash = line.find('-');
  std::size_t space = line.find(' ');
  if (dash == std::string_view::npos || space == std::string_view::npos || dash > space) return false;
  auto hex = [](std::string_view digits, uintptr_t& value) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return error == std::errc() && end == digits.data() + digits.size();
  };
  mapping.permissions = line.substr(space + 1, 4);
  return hex(line.substr(0, dash), mapping.start) && hex(line.substr(dash + 1, space - dash - 1), mapping.end) &&
         mapping.permissions.size() == 4;
}

// Whether every byte of the range lies in mappings that have the
// permission ('r', 'w' or 'x' at its place in "rwxp"). The maps list is
// sorted by address, so one pass finds a gap or a mapping without it.
bool MappedWith(const void* pointer, std::size_t size, std::size_t permissionIndex, char permission) {
  uintptr_t cursor = reinterpret_cast<uintptr_t>(pointer);
  uintptr_t last = cursor + size;
  std::string maps = ReadMaps();
  std::string_view rest = maps;
  while (!rest.empty() && cursor < last) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    Mapping mapping;
    if (!ParseMapping(line, mapping) || mapping.end <= cursor) continue;
    if (mapping.start > cursor || mapping.permissions[permissionIndex] != permission) return false;
    cursor = mapping.end;
  }
  return cursor >= last;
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

bool Readable(const void* pointer, std::size_t size) {
  std::vector<char> scratch(std::min(size, kChunk));
  auto* cursor = static_cast<const char*>(pointer);
  while (size > 0) {
    std::size_t step = std::min(size, kChunk);
    std::optional<bool> readable = KernelCanRead(cursor, step, scratch.data());
    if (!readable) return MappedWith(cursor, size, 0, 'r');
    if (!*readable) return false;
    cursor += step;
    size -= step;
  }
  return true;
}

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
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
  return !MappedWith(pointer, size, 1, 'w');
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
    if (!copied && !MappedWith(text, step, 0, 'r')) return true;
    std::string_view bytes(copied ? page.data() : text, step);
    if (bytes.find('\0') != std::string_view::npos) return false;
    text += step;
    max -= step;
  }
  return false;
}

bool IsBadCodePtr(const void* function) {
  if (!function) return true;
  return !MappedWith(function, 1, 2, 'x');
}

}  // namespace platform
