// The numbered-string table every localisation module keeps, and the lookup
// behind its NvLoadString export (see l10n/README.md).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace l10n {

struct NumberedString {
  uint32_t id;
  std::string_view text;
};

// Copies the string of that number and a zero into buffer, at most size - 1
// characters, and returns the number of characters copied. A number the
// table lacks gives 0 and an empty buffer; no buffer gives 0.
inline int LoadNumberedString(std::span<const NumberedString> table, uint32_t id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const auto found = std::lower_bound(table.begin(), table.end(), id,
                                      [](const NumberedString& s, uint32_t wanted) { return s.id < wanted; });
  if (found == table.end() || found->id != id) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t copied = std::min(found->text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, found->text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

// For a static_assert that a table is sorted by number.
constexpr bool IsSortedById(std::span<const NumberedString> table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i - 1].id >= table[i].id) return false;
  }
  return true;
}

}  // namespace l10n
