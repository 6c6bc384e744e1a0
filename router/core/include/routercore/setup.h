// What installing the router leaves behind: the registry values by which
// the transfer engine finds the router's modules and recognises its maker.
// The demo, the host's tests and `nvrouter-setup` call it.
#pragma once

#include <filesystem>
#include <string>

namespace routercore {

// The router's installation key below HKEY_LOCAL_MACHINE.
inline constexpr const char* kInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";
inline constexpr const char* kModulesSubKey = "\\VL/Router\\Modules";
inline constexpr const char* kProductProvider = "Velmora";
// The company name our modules carry in their file version information.
inline constexpr const char* kCompanyName = "Velmora Software";

// Writes ProductProvider and the module paths (RLSOCK, Q32APPC, VLRGPATH)
// for the modules in `libDir`. False with `error` set when a module is
// missing or the registry cannot be written.
bool InstallRouter(const std::filesystem::path& libDir, std::string* error);

// Undoes InstallRouter for the modules in `libDir`: removes each module
// value that names a module there, and ProductProvider once no module value
// is left. Values naming other folders (another router's registration) stay.
// False when the registry cannot be written.
bool UninstallRouter(const std::filesystem::path& libDir);

}  // namespace routercore
