// A module whose DllMain refuses the attach, so that its load must fail.
#include "platform/debug.h"
#include "platform/module.h"

NV_EXPORT int DllMain(void*, uint32_t reason, void*) {
  platform::OutputDebugString(reason == platform::DLL_PROCESS_ATTACH ? "attach refused" : "detach refused");
  return reason == platform::DLL_PROCESS_ATTACH ? 0 : 1;
}

NV_EXPORT int RefusingExport() { return 7; }
