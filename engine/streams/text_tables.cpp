#include "streams/text_tables.h"

#include "links/router_appc.h"

namespace engine {

namespace {

// Asks the router for every byte value on its own, so that its answer
// (0, or position 1 for a byte without a counterpart) belongs to that byte.
bool TakeTable(TextDirection direction, uint16_t ccsid, platform::HWND window, std::array<uint16_t, 256>& entries,
               uint16_t missing) {
  CQ32APPC& router = CQ32APPC::Instance();
  for (unsigned value = 0; value < entries.size(); ++value) {
    const auto source = static_cast<uint8_t>(value);
    uint8_t target = 0;
    const uint32_t result = direction == TextDirection::FromHost
                                ? router.EBCDICToASCII(window, &target, &source, 1, ccsid)
                                : router.ASCIIToEBCDIC(window, &target, &source, 1, ccsid);
    if (result == kNoConversionTable || result == kRouterMissing) return false;
    entries[value] = static_cast<uint16_t>(target | (result != 0 ? missing : 0));
  }
  return true;
}

}  // namespace

const TextTable* TextTables::Take(TextDirection direction, uint16_t ccsid, platform::HWND window) {
  Entry& entry = tables_.emplace_back(Entry{direction, ccsid, false, {}});
  entry.available = TakeTable(direction, ccsid, window, entry.table.entries_, TextTable::kMissing);
  return entry.available ? &entry.table : nullptr;
}

}  // namespace engine
