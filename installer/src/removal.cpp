// Undoing an installation from its action log, newest action first.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "installer/installation.h"
#include "installer/toolkit.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSharedDllsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE\\";

// "HKEY_LOCAL_MACHINE\KEY" -> "KEY"; empty for any other root.
std::string MachineKey(const std::string& data) {
  return data.starts_with(kMachine) ? data.substr(kMachine.size()) : std::string();
}

bool RemoveFile(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  return !fs::exists(fs::symlink_status(path, error));
}

// Drops one count; the file goes only when no installation needs it.
bool ReleaseSharedFile(const fs::path& path) {
  const auto count = platform::RegReadDword(platform::HKEY_LOCAL_MACHINE, kSharedDllsKey, path.c_str());
  if (count && *count > 1) return platform::RegWriteDword(platform::HKEY_LOCAL_MACHINE, kSharedDllsKey, path.c_str(), *count - 1);
  platform::HKEY key = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, platform::KEY_ALL_ACCESS, &key) ==
      platform::ERROR_SUCCESS) {
    platform::RegDeleteValue(key, path.c_str());
    platform::RegCloseKey(key);
  }
  return RemoveFile(path);
}

bool DeleteRegistryValue(const std::string& data) {
  const auto bar = data.rfind('|');
  if (bar == std::string::npos) return false;
  const std::string key = MachineKey(data.substr(0, bar));
  platform::HKEY handle = nullptr;
  if (key.empty() ||
      platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), 0, platform::KEY_ALL_ACCESS, &handle) !=
          platform::ERROR_SUCCESS)
    return true;  // already gone with its key
  const long result = platform::RegDeleteValue(handle, data.substr(bar + 1).c_str());
  platform::RegCloseKey(handle);
  return result == platform::ERROR_SUCCESS || result == platform::ERROR_FILE_NOT_FOUND;
}

bool DeleteRegistryKey(const std::string& data) {
  const std::string key = MachineKey(data);
  if (key.empty()) return false;
  const long result = platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, key.c_str());
  return result == platform::ERROR_SUCCESS || result == platform::ERROR_FILE_NOT_FOUND;
}

// "FILE|SECTION|KEY": the key goes; an empty section and then an empty
// file go with it.
bool DeleteProfileKey(const std::string& data) {
  const auto first = data.find('|'), second = data.rfind('|');
  if (first == std::string::npos || first == second) return false;
  const std::string file = data.substr(0, first);
  const std::string section = data.substr(first + 1, second - first - 1);
  if (!platform::WritePrivateProfileString(section.c_str(), data.substr(second + 1).c_str(), nullptr, file.c_str()))
    return !fs::exists(file);
  char keys[4] = {};
  if (platform::GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, file.c_str()) == 0)
    platform::WritePrivateProfileString(section.c_str(), nullptr, nullptr, file.c_str());
  std::ifstream in(file, std::ios::binary);
  const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::error_code error;
  if (rest.find_first_not_of(" \t\r\n") == std::string::npos) fs::remove(file, error);
  return true;
}

bool Unregister(const fs::path& module) {
  const auto handle = platform::LoadLibrary(module.string());
  if (handle == nullptr) return false;
  using Proc = long (*)();
  const auto entry = platform::GetProc<Proc>(handle, "DllUnregisterServer");
  const bool ok = entry == nullptr || entry() == 0;
  platform::FreeLibrary(handle);
  return ok;
}

// A folder goes when it is empty; one the user filled stays, which is no
// failure.
void RemoveFolderIfEmpty(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error) && fs::is_empty(folder, error)) fs::remove(folder, error);
}

bool Undo(const LoggedAction& action) {
  const fs::path path(action.data);
  if (action.key == "File") return RemoveFile(path);
  if (action.key == "SharedFile") return ReleaseSharedFile(path);
  if (action.key == "ShellLink") return fRemoveShellLink(path);
  if (action.key == "RegValue") return DeleteRegistryValue(action.data);
  if (action.key == "RegKey") return DeleteRegistryKey(action.data);
  if (action.key == "Profile") return DeleteProfileKey(action.data);
  // A module removed by a later installation's actions was unregistered then.
  if (action.key == "DllSelfRegister") return !fs::exists(path) || Unregister(path);
  if (action.key == "ExeSelfRegister") return !fs::exists(path) || SyncShell(path, {"/UNREGSERVER"}) == 0;
  if (action.key == "Folder" || action.key == "ShellFolder") {
    RemoveFolderIfEmpty(path);
    return true;
  }
  return false;
}

}  // namespace

bool RemoveInstallation(const fs::path& logFile, std::vector<std::string>* failures) {
  bool unpaired = false;
  auto actions = ReadActionLog(logFile, &unpaired);
  if (!actions) return false;
  std::reverse(actions->begin(), actions->end());
  std::vector<fs::path> folders;
  for (const auto& action : *actions) {
    if (action.key == "Folder" || action.key == "ShellFolder") folders.push_back(action.data);
    if (!Undo(action)) failures->push_back(action.key + " " + action.data);
  }
  if (failures->empty()) {
    std::error_code error;
    fs::remove(logFile, error);
    // The destination folder held the log: its folders may be empty now.
    for (const auto& folder : folders) RemoveFolderIfEmpty(folder);
  }
  return true;
}

}  // namespace installer
