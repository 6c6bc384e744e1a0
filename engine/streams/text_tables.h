// The text conversion tables of one request: for each direction and host
// CCSID its fields name, the router's conversion of all 256 byte values,
// taken once through the router's exports and then applied inline per
// field. A call into the router's module per field cost more than the
// conversion itself (about 20 ns against a few per field).
//
// The tables hold exactly what the router does: each byte's target and
// whether the router found no counterpart for it (it then writes the
// substitute), so results, substitutes and the first position reported
// are those of the router's own conversion. A stream clears its tables
// when a new result or request begins, so a host CCSID configured anew
// (the router reads its settings at allocation and sign-on) is taken up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui.h"

namespace engine {

enum class TextDirection : uint8_t { FromHost, ToHost };

class TextTable {
 public:
  // Converts in place. Returns 0 when every byte had a counterpart, else
  // the 1-based position of the first that had none (each such byte
  // becomes the substitute, as the router writes it).
  // Inline, and a plain table loop past the first such byte: it runs once
  // per text field of every record.
  uint32_t Convert(std::span<uint8_t> text) const {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      const uint16_t entry = entries_[text[i]];
      text[i] = static_cast<uint8_t>(entry);
      if (entry >= kMissing) [[unlikely]] break;
    }
    if (i == text.size()) return 0;
    const auto first = static_cast<uint32_t>(i + 1);
    for (++i; i < text.size(); ++i) text[i] = static_cast<uint8_t>(entries_[text[i]]);
    return first;
  }

 private:
  friend class TextTables;
  // The target byte, plus kMissing when the router had no counterpart.
  static constexpr uint16_t kMissing = 0x100;
  std::array<uint16_t, 256> entries_{};
};

class TextTables {
 public:
  // The table of a direction and host CCSID (0: the router's configured
  // one; a router without conversions by CCSID uses that one too), taken
  // from the router on first use; null when the router has no table for it
  // or is missing. Valid until the next Find or Clear.
  const TextTable* Find(TextDirection direction, uint16_t ccsid, platform::HWND window) {
    for (const Entry& entry : tables_)
      if (entry.direction == direction && entry.ccsid == ccsid) return entry.available ? &entry.table : nullptr;
    return Take(direction, ccsid, window);
  }
  void Clear() { tables_.clear(); }

 private:
  const TextTable* Take(TextDirection direction, uint16_t ccsid, platform::HWND window);

  struct Entry {
    TextDirection direction;
    uint16_t ccsid;
    bool available;
    TextTable table;
  };
  std::vector<Entry> tables_;
};

}  // namespace engine
