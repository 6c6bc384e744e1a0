#include "routercore/text.h"

#include <atomic>

#include "router/router_api.h"
#include "routercore/config.h"

namespace routercore {
namespace {

// The configured host CCSID; 0 until read.
std::atomic<uint32_t> g_hostCcsid{0};

// Longest conversion whose positions cannot be mistaken for a result code.
constexpr uint32_t kMaxConversionLength = 0xFFFB;

}  // namespace

void RefreshHostCcsid() { g_hostCcsid = LoadRouterConfig().hostCcsid; }

uint32_t HostCcsid() {
  if (g_hostCcsid == 0) RefreshHostCcsid();
  return g_hostCcsid;
}

const platform::ByteTranslation* HostTranslation(ebcdic::Direction direction) {
  return ebcdic::Translation(static_cast<int>(HostCcsid()), direction);
}

bool HostTablesAvailable() { return HostTranslation(ebcdic::Direction::EbcdicToOem) != nullptr; }

uint32_t ConvertText(ebcdic::Direction direction, uint8_t* target, const uint8_t* source, uint32_t length,
                     uint32_t* detail) {
  if (detail != nullptr) *detail = 0;
  const platform::ByteTranslation* translation = HostTranslation(direction);
  if (!translation) return EHNDT_NO_TABLE;
  if (length > kMaxConversionLength || (length > 0 && (target == nullptr || source == nullptr))) {
    return EHNDT_BAD_ARGUMENT;
  }
  platform::Substitutions substitutions;
  translation->convert(source, target, length, &substitutions);
  if (detail != nullptr) *detail = static_cast<uint32_t>(substitutions.count);
  return static_cast<uint32_t>(substitutions.first);
}

}  // namespace routercore
