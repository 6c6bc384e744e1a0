// VLRGPATH: tells callers where the router keeps its settings in the
// registry (its installation key).
#include <cstring>

#include "platform/module.h"
#include "platform/version_info.h"
#include "router/router_api.h"
#include "routercore/setup.h"

NV_FILE_VERSION_INFO("Velmora Software", "3.0.0.30");

NV_EXPORT uint32_t GetInstallation(char* buffer, uint32_t* size) {
  if (size == nullptr) return 0;
  const std::size_t needed = std::strlen(routercore::kInstallationKey) + 1;
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<uint32_t>(needed);
    return 0;
  }
  std::memcpy(buffer, routercore::kInstallationKey, needed);
  *size = static_cast<uint32_t>(needed);
  return 1;
}
