// The permissions of our own mappings, read from /proc/self/maps. The
// pointer checks fall back on this where the kernel's copy calls are not
// allowed; it is exact but slow (the kernel writes the whole list as text).
#pragma once

#include <cstddef>

namespace platform::maps {

enum class Permission { kRead = 0, kWrite = 1, kExecute = 2 };  // the places in "rwxp"

// Whether every byte of the range lies in mappings with the permission.
bool MappedWith(const void* pointer, std::size_t size, Permission permission);

}  // namespace platform::maps
