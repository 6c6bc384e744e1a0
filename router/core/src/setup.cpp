/*
 * Registers the router in the machine registry. It writes a product provider value under the
 * installation key and one value per module holding that DLL's absolute path under libDir.
 * Uninstalling deletes only the module values that point into the given libDir. It deletes the
 * provider value only when every deletion succeeded and no module of another libDir remains.
 */
#include "routercore/setup.h"

#include "platform/module.h"
#include "platform/registry.h"

namespace routercore {

namespace {

constexpr const char* kModules[] = {"RLSOCK", "Q32APPC", "VLRGPATH"};

std::filesystem::path ModulePath(const std::filesystem::path& libDir, const char* module) {
  // absolute() resolves a relative libDir against the current directory, so the stored value does
  // not depend on a reader's working directory.
  return std::filesystem::absolute(libDir / platform::ModuleFileName(std::string(module) + ".DLL"));
}

}  // namespace

bool InstallRouter(const std::filesystem::path& libDir, std::string* error) {
  const std::string modulesKey = std::string(kInstallationKey) + kModulesSubKey;
  if (!platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, kInstallationKey, "ProductProvider",
                                kProductProvider)) {
    *error = "cannot write the registry";
    return false;
  }
  for (const char* module : kModules) {
    const auto file = ModulePath(libDir, module);
    // A missing DLL stops the install at once. Values written before it stay in the registry.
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

bool UninstallRouter(const std::filesystem::path& libDir) {
  const std::string modulesKey = std::string(kInstallationKey) + kModulesSubKey;
  platform::HKEY modules = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, modulesKey.c_str(), 0, platform::KEY_ALL_ACCESS,
                             &modules) != platform::ERROR_SUCCESS)
    return true;  // nothing registered
  bool ok = true;
  bool othersLeft = false;
  for (const char* module : kModules) {
    const auto registered = platform::RegReadString(platform::HKEY_LOCAL_MACHINE, modulesKey.c_str(), module);
    if (!registered) continue;
    // A module registered from another libDir is kept. So is the provider value, because
    // othersLeft blocks its deletion below.
    if (std::filesystem::path(*registered) != ModulePath(libDir, module)) {
      othersLeft = true;
    } else if (platform::RegDeleteValue(modules, module) != platform::ERROR_SUCCESS) {
      ok = false;
    }
  }
  platform::RegCloseKey(modules);
  if (!ok || othersLeft) return ok;
  platform::HKEY installation = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kInstallationKey, 0, platform::KEY_ALL_ACCESS,
                             &installation) != platform::ERROR_SUCCESS)
    return true;
  const long deleted = platform::RegDeleteValue(installation, "ProductProvider");
  platform::RegCloseKey(installation);
  // A provider value that is already gone counts as removed.
  return deleted == platform::ERROR_SUCCESS || deleted == platform::ERROR_FILE_NOT_FOUND;
}

}  // namespace routercore
