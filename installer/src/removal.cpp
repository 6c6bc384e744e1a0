// Undoing an installation from its action log, newest action first.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <map>

#include "installer/folders.h"
#include "installer/installation.h"
#include "installer/toolkit.h"
#include "platform/data_root.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/settings.h"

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
// failure. A link in its place is not a folder of ours.
void RemoveFolderIfEmpty(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(folder, error)) && fs::is_empty(folder, error)) fs::remove(folder, error);
}

// Where an installation puts things: its own folder, the folders the setup
// list's macros stand for, the query folder, and the program items. A log
// naming anything else was not written by an installation of ours.
struct InstallationPlaces {
  std::vector<fs::path> folders;
  fs::path programItems;
  std::string settingsFile;

  explicit InstallationPlaces(const fs::path& destination) {
    for (const fs::path& folder : {destination, platform::WindowsDirectory(), platform::SystemDirectory(),
                                   CommonFilesFolder(), ExpandDestinationFolder("$(CommonFilesSys)", destination),
                                   ExpandDestinationFolder("$(MSDAOPath)", destination),
                                   fs::path(settings::Read(settings::Key::QdxPath))}) {
      if (!folder.empty() && folder.is_absolute()) folders.push_back(Resolved(folder));
    }
    programItems = Resolved(ApplicationsFolder());
    settingsFile = platform::ProfilePath(settings::kFileName).string();
  }

  // The path with every link in its folders resolved (the last part itself
  // is not followed: removing a link removes the link).
  static fs::path Resolved(const fs::path& path) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    return (error ? path.parent_path() : folder) / path.filename();
  }
  static bool Below(const fs::path& path, const fs::path& folder) {
    const auto rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
  }
  static bool Plain(const fs::path& path) {
    if (!path.is_absolute()) return false;
    for (const auto& part : path) {
      if (part == "..") return false;
    }
    return true;
  }
  bool holds(const fs::path& path) const {
    if (!Plain(path)) return false;
    const fs::path resolved = Resolved(path);
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return Below(resolved, f); });
  }
  // A folder the installation created: one of those places, below one, or
  // one on the way to one (created for it, and removed only when empty).
  bool holdsFolder(const fs::path& path) const {
    if (!Plain(path)) return false;
    const fs::path resolved = Resolved(path);
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) {
      return resolved == f || Below(resolved, f) || Below(f, resolved);
    });
  }
  bool holdsProgramItem(const fs::path& path) const { return Plain(path) && Below(Resolved(path), programItems); }
};

constexpr std::string_view kAppPathsPrefix = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr std::string_view kUninstallPrefix = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The keys an installation creates: its program's App Paths entry and its
// Uninstall entry, never one of their parents nor anything else.
bool IsKeyOfAnInstallation(const std::string& key) {
  for (const std::string_view prefix : {kAppPathsPrefix, kUninstallPrefix}) {
    if (key.size() > prefix.size() && key.starts_with(prefix) &&
        key.find('\\', prefix.size()) == std::string::npos)
      return true;
  }
  return false;
}

std::string StampOf(const LoggedAction& action) {
  for (const std::string& note : action.notes) {
    if (note.starts_with(kStampNote)) return note;
  }
  return {};
}

// Why an action is not undone, or empty when it may be.
class RemovalCheck {
 public:
  RemovalCheck(const InstallationPlaces& places, const std::vector<LoggedAction>& actions) : places_(places) {
    for (const LoggedAction& action : actions) {
      if (action.key == "File" || action.key == "SharedFile") installedFiles_[action.data] = StampOf(action);
    }
  }

  std::string refusal(const LoggedAction& action) const {
    const fs::path path(action.data);
    const std::string& key = action.key;
    if (key == "File" || key == "SharedFile") return fileRefusal(path, StampOf(action));
    if (key == "DllSelfRegister" || key == "ExeSelfRegister") {
      // Only a module this installation put there, as it put it there.
      const auto installed = installedFiles_.find(action.data);
      if (installed == installedFiles_.end()) return "it was not installed by this installation";
      std::error_code error;
      if (!fs::exists(fs::symlink_status(path, error))) return {};
      return fileRefusal(path, installed->second);
    }
    if (key == "Folder") return places_.holdsFolder(path) ? std::string() : "it is outside the installation's folders";
    if (key == "ShellLink" || key == "ShellFolder")
      return places_.holdsProgramItem(path) ? std::string() : "it is not a program item";
    if (key == "RegKey") return IsKeyOfAnInstallation(MachineKey(action.data)) ? std::string() : "the installation made no such key";
    if (key == "RegValue") {
      const auto bar = action.data.rfind('|');
      return bar != std::string::npos && IsKeyOfAnInstallation(MachineKey(action.data.substr(0, bar)))
                 ? std::string()
                 : "the installation wrote no such value";
    }
    if (key == "Profile") {
      return action.data.starts_with(places_.settingsFile + "|" + settings::kSection + "|")
                 ? std::string()
                 : "the installation wrote no such setting";
    }
    return "the removal does not know this action";
  }

 private:
  std::string fileRefusal(const fs::path& path, const std::string& stamp) const {
    if (!places_.holds(path)) return "it is outside the installation's folders";
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return {};
    if (stamp.empty() || FileStamp(path) != stamp) return "it was changed or replaced since it was installed";
    return {};
  }

  const InstallationPlaces& places_;
  std::map<std::string, std::string> installedFiles_;
};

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
  if (!LogMatchesSeal(logFile)) {
    failures->push_back(logFile.string() + ": the log is not the one the installation wrote; nothing was removed");
    return false;
  }
  bool unpaired = false;
  auto actions = ReadActionLog(logFile, &unpaired);
  if (!actions) return false;
  const InstallationPlaces places(logFile.parent_path());
  const RemovalCheck check(places, *actions);
  std::reverse(actions->begin(), actions->end());
  std::vector<fs::path> folders;
  for (const auto& action : *actions) {
    if (const std::string why = check.refusal(action); !why.empty()) {
      failures->push_back(action.key + " " + action.data + ": left, " + why);
      continue;
    }
    if (action.key == "Folder" || action.key == "ShellFolder") folders.push_back(action.data);
    if (!Undo(action)) failures->push_back(action.key + " " + action.data);
  }
  if (failures->empty()) {
    std::error_code error;
    fs::remove(logFile, error);
    ForgetLogSeal(logFile);
    // The destination folder held the log: its folders may be empty now.
    for (const auto& folder : folders) RemoveFolderIfEmpty(folder);
  }
  return true;
}

}  // namespace installer
