#include "platform/resource.h"

namespace platform {

std::string CheckDialogTemplate(const DialogTemplate&) { return "not available yet"; }
int LoadString(ModuleHandle, uint32_t, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
std::string LoadString(ModuleHandle, uint32_t) { return {}; }
const DialogTemplate* FindDialogTemplate(ModuleHandle, std::string_view) { return nullptr; }
std::span<const uint8_t> FindBitmap(ModuleHandle, std::string_view) { return {}; }
ModuleHandle ModuleFromAddress(const void*) { return nullptr; }

}  // namespace platform
