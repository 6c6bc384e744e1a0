// A module that loads another module from its DllMain and frees it on
// detach, as the transfer engine does with the data transform library.
#include "platform/debug.h"
#include "platform/module.h"

namespace {
platform::ModuleHandle inner = nullptr;
}

NV_EXPORT int DllMain(void*, uint32_t reason, void*) {
  if (reason == platform::DLL_PROCESS_ATTACH) {
    inner = platform::LoadLibrary("NVTESTMODULE.DLL");
    platform::OutputDebugString(inner ? "outer attach" : "outer attach failed");
    return inner != nullptr;
  }
  platform::FreeLibrary(inner);
  platform::OutputDebugString("outer detach");
  return 1;
}
