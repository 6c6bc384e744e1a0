// A module with registration entries: registering writes a registry value,
// unregistering deletes it; NVTEST_REGISTER_FAILS makes registering fail.
#include <cstdlib>

#include "platform/registry.h"

namespace {
constexpr const char* kKey = "SOFTWARE\\Norvane\\SelfRegisterTest";
}

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
  if (std::getenv("NVTEST_REGISTER_FAILS") != nullptr) return 1;
  return platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, kKey, "Registered", "yes") ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) long DllUnregisterServer() {
  const long result = platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, kKey);
  return result == platform::ERROR_SUCCESS || result == platform::ERROR_FILE_NOT_FOUND ? 0 : 1;
}
