// A module with a DllMain that accepts the attach, an export, and version
// information. Every DllMain call is reported through the debug output.
#include <string>

#include "platform/debug.h"
#include "platform/module.h"
#include "platform/version_info.h"

NV_FILE_VERSION_INFO("Velmora Software", "4.1.0.12");

NV_EXPORT int DllMain(void* module, uint32_t reason, void*) {
  // The loader knows the module while it attaches: its file name is there.
  std::string file = platform::GetModuleFileName(static_cast<platform::ModuleHandle>(module)).filename().string();
  platform::OutputDebugString((reason == platform::DLL_PROCESS_ATTACH ? "attach " : "detach ") + file);
  return 1;
}

NV_EXPORT int TestAdd(int a, int b) { return a + b; }

// Not exported: the loader must not find it.
extern "C" int TestHidden() { return 42; }
