/*
 * Writes the product's settings and checks the router that the transfer interface depends on.
 * WriteProductSettings logs each setting as its own action in the ActionLog and then writes it, so
 * an installation log names every key it wrote. CheckRouter reads the router's registry key and
 * finds the router's library through RouterAppcLibrary. It then formats that library's file
 * version and passes it to ClassifyRouterVersion. RouterCheckMessage turns CheckRouter's negative
 * codes into string ids.
 */
#include "installer/product.h"

#include <cstdio>
#include <cstring>

#include "installer/strings.h"
#include "installer/version.h"
#include "platform/data_root.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/settings.h"

namespace installer {

namespace fs = std::filesystem;

// The section name is the kind number appended to "XFer"; for example, 3 gives "XFer3".
std::string TransferInterfaceSection(int kind) { return "XFer" + std::to_string(kind); }

bool WriteProductSettings(const ProductFolders& folders, ActionLog* log) {
  const std::pair<settings::Key, std::string> values[] = {
      {settings::Key::userlib, "*USRLIBL"},
      {settings::Key::ConvOptions, "0,1,1,1,1"},
      {settings::Key::AppPath, folders.appPath.string()},
      {settings::Key::HelpPath, folders.helpPath.string()},
      {settings::Key::QdxPath, folders.qdxPath.string()},
  };
  const std::string file = platform::ProfilePath(settings::kFileName).string();
  for (const auto& [key, value] : values) {
    // The action data has the form "FILE|SECTION|KEY", which is the form a logged profile key
    // takes when it is later removed.
    log->NewAction("Profile", file + "|" + settings::kSection + "|" + settings::KeyName(key));
    if (!settings::Write(key, value)) {
      log->LogError("cannot write " + std::string(settings::KeyName(key)));
      log->AbortAction();
      // The first write that fails aborts its own action and stops the loop. Keys committed before
      // it stay written and stay logged.
      return false;
    }
    log->AddActionNote(Str(2009));
    log->CommitAction();
  }
  return true;
}

fs::path RouterAppcLibrary() {
  const fs::path inSystem = platform::SystemDirectory() / platform::ModuleFileName("Q32APPC.DLL");
  std::error_code error;
  // A copy in the system directory wins. The registry value is read only when no such copy exists,
  // and if that value is also missing the system path is still returned.
  if (fs::exists(inSystem, error)) return inSystem;
  const std::string modulesKey = std::string(kRouterKey) + "\\VL/Router\\Modules";
  const auto registered = platform::RegReadString(platform::HKEY_LOCAL_MACHINE, modulesKey.c_str(), "Q32APPC");
  return registered ? fs::path(*registered) : inSystem;
}

int16_t ClassifyRouterVersion(std::string text, bool windows95) {
  // A text shorter than three characters cannot be classified and gets the same code as an
  // internal error.
  if (text.size() < 3) return -4;
  if (text[text.size() - 3] != '.') text += "0";
  if (text == "2.0.0.30") return 1;
  if (text == "2.0.0.37") return 2;
  if (text == "2.0.0.42" || text == "2.0.0.44") return windows95 ? 4 : 3;
  if (text == "3.0.0.30") return 3;
  return 4;
}

int16_t CheckRouter(const std::function<void(int milliseconds)>& wait) {
  try {
    // Waits 3000 ms through the caller's function before the registry is read.
    wait(3000);
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kRouterKey, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
      return -1;
    char provider[256] = {};
    // The size is one byte short of the zeroed buffer, so the value that is read always stays
    // terminated.
    uint32_t size = sizeof provider - 1;
    uint32_t type = 0;
    const long read = platform::RegQueryValueEx(key, "ProductProvider", &type, reinterpret_cast<uint8_t*>(provider), &size);
    platform::RegCloseKey(key);
    if (read != platform::ERROR_SUCCESS || type != platform::REG_SZ) return -2;
    // When the provider is not kRouterMaker, no version check is made and the result is 1.
    if (std::strcmp(provider, kRouterMaker) != 0) return 1;
    const fs::path library = RouterAppcLibrary();
    const uint32_t blockSize = GetFileVersionInfoSize(library);
    if (blockSize == 0) return -3;
    std::string block(blockSize, '\0');
    const void* value = nullptr;
    uint32_t length = 0;
    if (!GetFileVersionInfo(library, blockSize, block.data()) || !VerQueryValue(block.data(), "\\", &value, &length))
      return -3;
    FixedFileInfo fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed.fileVersionMS >> 16, fixed.fileVersionMS & 0xFFFF,
                  fixed.fileVersionLS >> 16, fixed.fileVersionLS & 0xFFFF);
    return ClassifyRouterVersion(text, GetWinPlatform() == WinPlatform::Windows95);
  } catch (...) {
    return -4;
  }
}

// Maps -1 through -4 to 3210 through 3213; for example, -1 gives 3209 + 1. Zero, positive codes
// and anything below -4 give 0.
int RouterCheckMessage(int16_t result) { return result >= -4 && result <= -1 ? 3209 - result : 0; }

}  // namespace installer
