#include "routercore/text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "router/router_api.h"
#include "routercore/config.h"

namespace routercore {
namespace {

// The configured host CCSID and its four tables, taken together when the
// configuration is read; conversions, once per field, only load a pointer.
// Fields that name another CCSID take its tables for the same workstation
// pages on first use, kept beside them (indexed like CodePage::Known()).
struct HostTables {
  uint32_t ccsid = 0;
  std::array<const platform::ByteTranslation*, 4> directions{};
  const platform::CodePage* oem = nullptr;
  mutable std::array<std::array<std::atomic<const platform::ByteTranslation*>, 2>, 26> others{};
};

std::mutex g_refreshMutex;
std::atomic<const HostTables*> g_tables{nullptr};

// Longest conversion whose positions cannot be mistaken for a result code.
constexpr uint32_t kMaxConversionLength = 0xFFFB;

const HostTables& Tables() {
  const HostTables* tables = g_tables.load(std::memory_order_acquire);
  if (!tables) {
    RefreshHostCcsid();
    tables = g_tables.load(std::memory_order_acquire);
  }
  return *tables;
}

}  // namespace

void RefreshHostCcsid() {
  HostTables fresh;
  fresh.ccsid = LoadRouterConfig().hostCcsid;
  fresh.oem = &platform::OemCodePage();
  for (auto direction : {ebcdic::Direction::EbcdicToOem, ebcdic::Direction::OemToEbcdic,
                         ebcdic::Direction::EbcdicToAnsi, ebcdic::Direction::AnsiToEbcdic}) {
    fresh.directions[static_cast<std::size_t>(direction)] = ebcdic::Translation(static_cast<int>(fresh.ccsid), direction);
  }
  // Each distinct set keeps a slot of its own: another thread may still be
  // converting with the one before. Static storage, not the heap: this
  // module is loaded and unloaded by its callers, and what it allocated
  // would be lost with it.
  static std::array<HostTables, 64> slots;
  static std::size_t used = 0;
  std::lock_guard<std::mutex> lock(g_refreshMutex);
  for (std::size_t i = 0; i < used; ++i) {
    if (slots[i].ccsid == fresh.ccsid && slots[i].directions == fresh.directions) {
      g_tables.store(&slots[i], std::memory_order_release);
      return;
    }
  }
  // Past 64 configurations in one process the oldest slot is taken again.
  HostTables& slot = slots[used < slots.size() ? used++ : fresh.ccsid % slots.size()];
  slot.ccsid = fresh.ccsid;
  slot.directions = fresh.directions;
  slot.oem = fresh.oem;
  for (auto& pair : slot.others)
    for (auto& table : pair) table.store(nullptr, std::memory_order_relaxed);
  g_tables.store(&slot, std::memory_order_release);
}

uint32_t HostCcsid() { return Tables().ccsid; }

const platform::ByteTranslation* HostTranslation(ebcdic::Direction direction) {
  return Tables().directions[static_cast<std::size_t>(direction)];
}

bool HostTablesAvailable() { return HostTranslation(ebcdic::Direction::EbcdicToOem) != nullptr; }

namespace {

uint32_t Convert(const platform::ByteTranslation* translation, uint8_t* target, const uint8_t* source,
                 uint32_t length, uint32_t* detail) {
  if (detail != nullptr) *detail = 0;
  if (!translation) return EHNDT_NO_TABLE;
  if (length > kMaxConversionLength || (length > 0 && (target == nullptr || source == nullptr))) {
    return EHNDT_BAD_ARGUMENT;
  }
  platform::Substitutions substitutions;
  translation->convert(source, target, length, &substitutions);
  if (detail != nullptr) *detail = static_cast<uint32_t>(substitutions.count);
  return static_cast<uint32_t>(substitutions.first);
}

}  // namespace

uint32_t ConvertText(ebcdic::Direction direction, uint8_t* target, const uint8_t* source, uint32_t length,
                     uint32_t* detail) {
  return Convert(HostTranslation(direction), target, source, length, detail);
}

namespace {

// Another CCSID's table between it and the OEM page of these tables; null
// when it is no EBCDIC page with a table.
const platform::ByteTranslation* OtherTranslation(const HostTables& tables, uint32_t ccsid, bool toOem) {
  const auto& known = platform::CodePage::Known();
  const auto index = static_cast<std::size_t>(std::find(known.begin(), known.end(), static_cast<int>(ccsid)) - known.begin());
  if (index == known.size()) return nullptr;
  auto& slot = tables.others[index][toOem ? 0 : 1];
  const platform::ByteTranslation* translation = slot.load(std::memory_order_acquire);
  if (translation) return translation;
  const platform::CodePage* host = platform::CodePage::Find(static_cast<int>(ccsid));
  if (!host || !host->ebcdic()) return nullptr;
  translation = toOem ? &platform::Translation(*host, *tables.oem) : &platform::Translation(*tables.oem, *host);
  slot.store(translation, std::memory_order_release);  // the same pointer whoever stores it
  return translation;
}

}  // namespace

uint32_t ConvertText(uint32_t ccsid, ebcdic::Direction direction, uint8_t* target, const uint8_t* source,
                     uint32_t length, uint32_t* detail) {
  const HostTables& configured = Tables();
  const bool toOem = direction == ebcdic::Direction::EbcdicToOem;
  const platform::ByteTranslation* translation =
      ccsid == configured.ccsid ? configured.directions[static_cast<std::size_t>(direction)]
      : toOem || direction == ebcdic::Direction::OemToEbcdic ? OtherTranslation(configured, ccsid, toOem)
                                                              : ebcdic::Translation(static_cast<int>(ccsid), direction);
  return Convert(translation, target, source, length, detail);
}

}  // namespace routercore
