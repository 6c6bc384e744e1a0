// The router's diagnostics module ("VLDIAG.DLL"): an engine registers here
// once per process, and the module records it in the store of registered
// engines where the monitor finds it. The trace and dump names it hands
// out are plain file names; the monitor decides the folder.

#include <cstdio>
#include <cstring>

#include "engine_registry.h"
#include "platform/module.h"
#include "platform/os.h"
#include "platform/version_info.h"

NV_FILE_VERSION_INFO("Velmora Software", "4.1.0.12");

namespace {

constexpr std::size_t kNameBufferSize = 260;
constexpr std::size_t kSettingsStartWord = 1;

int32_t NameWithSuffix(const uint8_t* registration, char* buffer, const char* suffix) {
  const auto engine = vldiag::ParseRegistration(registration);
  if (!engine || buffer == nullptr) return 0;
  snprintf(buffer, kNameBufferSize, "%s%s", engine->eventName.c_str(), suffix);
  return 1;
}

}  // namespace

// 0 when the engine is registered; settings word 1 then says whether its
// API trace starts at once.
NV_EXPORT int32_t EnterDiagnostic(uint8_t* registration, uint32_t* settings) {
  auto engine = vldiag::ParseRegistration(registration);
  if (!engine || engine->component != vldiag::kEngineComponent || settings == nullptr) return 1;
  const vldiag::ModuleSettings configured = vldiag::ReadModuleSettings();
  if (!configured.acceptRegistrations) return 1;
  engine->processId = platform::ProcessId();
  if (!vldiag::SaveRegistration(*engine)) return 1;
  settings[kSettingsStartWord] = configured.traceAtStart ? 1 : 0;
  return 0;
}

NV_EXPORT int32_t LeaveDiagnostic(uint8_t* registration) {
  const auto engine = vldiag::ParseRegistration(registration);
  if (!engine) return 1;
  vldiag::RemoveRegistration(engine->eventName);
  return 0;
}

NV_EXPORT int32_t GetTraceFileName(uint8_t* registration, char* buffer) {
  return NameWithSuffix(registration, buffer, ".log");
}

// A build for tests leaves this entry out, as an older module would.
#ifndef VLDIAG_WITHOUT_DUMP_FILE_NAME
NV_EXPORT int32_t GetDumpFileName(uint8_t* registration, char* buffer) {
  return NameWithSuffix(registration, buffer, ".dmp");
}
#endif
