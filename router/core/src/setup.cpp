#include "routercore/setup.h"

#include "platform/module.h"
#include "platform/registry.h"

namespace routercore {

bool InstallRouter(const std::filesystem::path& libDir, std::string* error) {
  const std::string modulesKey = std::string(kInstallationKey) + kModulesSubKey;
  if (!platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, kInstallationKey, "ProductProvider",
                                kProductProvider)) {
    *error = "cannot write the registry";
    return false;
  }
  for (const char* module : {"RLSOCK", "Q32APPC", "VLRGPATH"}) {
    const auto file = std::filesystem::absolute(libDir / platform::ModuleFileName(std::string(module) + ".DLL"));
    if (!std::filesystem::exists(file)) {
      *error = file.string() + " does not exist";
      return false;
    }
    if (!platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, modulesKey.c_str(), module, file.string())) {
      *error = "cannot write the registry";
      return false;
    }
  }
  return true;
}

}  // namespace routercore
