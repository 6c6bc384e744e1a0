#include "routercore/text.h"

#include <atomic>

#include "router/router_api.h"
#include "routercore/config.h"

namespace routercore {
namespace {

// -1 unknown, 0 no tables, 1 tables.
std::atomic<int> g_tables{-1};

// Longest conversion whose positions cannot be mistaken for a result code.
constexpr uint32_t kMaxConversionLength = 0xFFFB;

}  // namespace

void RefreshHostCcsid() { g_tables = LoadRouterConfig().hasTables() ? 1 : 0; }

bool HostTablesAvailable() {
  if (g_tables < 0) RefreshHostCcsid();
  return g_tables == 1;
}

uint32_t ConvertText(ebcdic::Direction direction, uint8_t* target, const uint8_t* source, uint32_t length,
                     uint32_t* detail) {
  if (detail != nullptr) *detail = 0;
  if (!HostTablesAvailable()) return EHNDT_NO_TABLE;
  if (length > kMaxConversionLength || (length > 0 && (target == nullptr || source == nullptr))) {
    return EHNDT_BAD_ARGUMENT;
  }
  std::size_t missing = 0;
  const std::size_t first = ebcdic::Convert(direction, source, target, length, &missing);
  if (detail != nullptr) *detail = static_cast<uint32_t>(missing);
  return static_cast<uint32_t>(first);
}

}  // namespace routercore
