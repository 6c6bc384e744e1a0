/*
 * Resolves the folder texts of a setup list into real paths. A folder text may start with a known
 * macro such as $(WinPath), which maps to a base folder taken from platform calls or registry
 * values, with a fallback when the registry has none; the rest is treated as a relative path below
 * that base. IsValidDestinationFolder checks the text before use, while ExpandDestinationFolder
 * and BaseFolder turn it into paths. CheckFolder tests an absolute folder by writing a probe file
 * into it. CreateFolders makes any missing ancestors from the top down and reports each folder it
 * made, so they can be logged.
 */
#include "installer/folders.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/data_root.h"
#include "platform/os.h"
#include "platform/registry.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kDaoKey = "SOFTWARE\\Microsoft\\Shared Tools\\DAO";

// Longest first, so that $(WinSysPathSysFile) is not taken for $(WinSysPath).
constexpr const char* kMacros[] = {"$(WinSysPathSysFile)", "$(CommonFilesSys)", "$(ProgramFiles)",
                                   "$(CommonFiles)",       "$(WinSysPath)",     "$(MSDAOPath)",
                                   "$(AppPath)",           "$(WinPath)"};

// Returns a pointer into kMacros rather than the folder text, so callers use the table's spelling
// and length: "$(winpath)\\x" yields "$(WinPath)".
const char* LeadingMacro(const std::string& folder) {
  for (const char* macro : kMacros) {
    if (StartsWithMacro(folder, macro)) return macro;
  }
  return nullptr;
}

// A missing value and an empty string both give an empty path, which every caller treats as not
// configured and replaces with its fallback.
fs::path FromRegistry(const char* key, const char* value) {
  const auto text = platform::RegReadString(platform::HKEY_LOCAL_MACHINE, key, value);
  return text && !text->empty() ? fs::path(*text) : fs::path();
}

// Path text after a macro or of a plain field: '\' as '/', no leading separator.
fs::path RelativePart(std::string text) {
  // For example, "\\Data\\x" becomes "Data/x", so the result never replaces the folder it is
  // appended to.
  std::replace(text.begin(), text.end(), '\\', '/');
  while (!text.empty() && text.front() == '/') text.erase(0, 1);
  return fs::path(text);
}

// The folder with the relative part appended (none: the folder itself).
fs::path Below(const fs::path& folder, const fs::path& relative) {
  // For example, "/usr/app" with "sub/./x" gives "/usr/app/sub/x".
  return (relative.empty() ? folder : folder / relative).lexically_normal();
}

// Expects one of kMacros; any text not matched by an earlier branch is handled as $(MSDAOPath).
fs::path MacroFolder(const std::string& macro, const fs::path& appPath) {
  if (macro == "$(AppPath)") return appPath;
  if (macro == "$(WinPath)") return platform::WindowsDirectory();
  if (macro == "$(WinSysPath)" || macro == "$(WinSysPathSysFile)") return platform::SystemDirectory();
  if (macro == "$(ProgramFiles)") return ProgramFilesFolder();
  if (macro == "$(CommonFiles)") return CommonFilesFolder();
  if (macro == "$(CommonFilesSys)") {
    const fs::path common = FromRegistry(kCurrentVersionKey, "CommonFilesDir");
    // CommonFilesDir plus "System" when it is configured, otherwise the system directory itself.
    return common.empty() ? platform::SystemDirectory() : Below(common, "System");
  }
  // $(MSDAOPath)
  const fs::path dao = FromRegistry(kDaoKey, "Path");
  // The DAO Path value is used through its parent folder; without it, the fallback sits below
  // CommonFilesFolder, which may itself be the Windows directory.
  return dao.empty() ? CommonFilesFolder() / "Microsoft Shared" / "DAO" : dao.parent_path();
}

}  // namespace

// The size check comes first so std::equal never reads past the end of folder; letters compare
// without regard to case.
bool StartsWithMacro(const std::string& folder, const char* macro) {
  const std::string_view m(macro);
  return folder.size() >= m.size() && std::equal(m.begin(), m.end(), folder.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// "?" stands for the query folder and passes on its own; because '?' is among the rejected
// characters, it fails anywhere else. A "$(" that is not a known leading macro rejects the text,
// as with "$(Unknown)" or "sub$(WinPath)".
bool IsValidDestinationFolder(const std::string& folder) {
  if (folder == "?") return true;
  if (folder.empty() || folder.size() > 240) return false;
  std::string rest = folder;
  if (const char* macro = LeadingMacro(folder)) {
    rest = folder.substr(std::string_view(macro).size());
  } else if (folder.find("$(") != std::string::npos) {
    return false;
  }
  if (rest.size() >= 2 && rest[1] == ':') return false;  // drive letters: there are no drives here
  if (std::any_of(rest.begin(), rest.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("*?\"<>|:").find(c) != std::string_view::npos;
      }))
    return false;
  // Separators are converted first, so "a\\..\\b" is split into parts and rejected here.
  for (const auto& part : RelativePart(rest)) {
    if (part == "..") return false;
  }
  return true;
}

// For example, "$(WinPath)\\Fonts" gives WindowsDirectory()/Fonts, "\\opt\\x" gives "/opt/x", and
// "data" gives appPath/data.
fs::path ExpandDestinationFolder(const std::string& folder, const fs::path& appPath) {
  if (folder == "?") return appPath;
  if (const char* macro = LeadingMacro(folder)) {
    std::string canonical = macro;
    return Below(MacroFolder(canonical, appPath), RelativePart(folder.substr(canonical.size())));
  }
  const bool absolute = !folder.empty() && (folder.front() == '\\' || folder.front() == '/');
  const fs::path relative = RelativePart(folder);
  return Below(absolute ? fs::path("/") : appPath, relative);
}

// A relative text, including "?", gives appPath. An absolute text has no separate base, so its
// full expansion is returned.
fs::path BaseFolder(const std::string& folder, const fs::path& appPath) {
  if (const char* macro = LeadingMacro(folder)) return MacroFolder(macro, appPath);
  const bool absolute = !folder.empty() && (folder.front() == '\\' || folder.front() == '/');
  return absolute ? ExpandDestinationFolder(folder, appPath) : appPath;
}

fs::path ProgramFilesFolder() {
  const fs::path configured = FromRegistry(kCurrentVersionKey, "ProgramFilesDir");
  return configured.empty() ? platform::DataRoot() / "Program Files" : configured;
}

fs::path CommonFilesFolder() {
  const fs::path configured = FromRegistry(kCurrentVersionKey, "CommonFilesDir");
  return configured.empty() ? platform::WindowsDirectory() : configured;
}

// Only absolute '/' paths of at most 240 characters with no control characters are accepted; an
// error while testing existence also reports Missing.
FolderCheck CheckFolder(const std::string& folder) {
  if (folder.empty() || folder.size() > 240 || folder.front() != '/') return FolderCheck::Invalid;
  if (std::any_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return FolderCheck::Invalid;
  std::error_code error;
  const fs::path path(folder);
  if (!fs::exists(path, error)) return FolderCheck::Missing;
  if (!fs::is_directory(path, error)) return FolderCheck::Invalid;
  // The process id in the probe name keeps two setups that test the same folder from sharing one
  // probe file.
  const fs::path probe = path / ("~nvsetup" + std::to_string(platform::ProcessId()) + ".tmp");
  // The temporary stream is closed at the end of this statement, before the probe is removed
  // below; Ok needs both the write and the removal to succeed.
  bool written = static_cast<bool>(std::ofstream(probe) << "test");
  written = fs::remove(probe, error) && written;
  return written ? FolderCheck::Ok : FolderCheck::NotWritable;
}

// Walks up from the normalised folder while ancestors are missing, inserting each at the front so
// parents are created before their children. For example, with only /a present, /a/b/c gives /a/b
// and then /a/b/c. A failed create still counts as made if the path is now a directory. On
// failure, created keeps the folders already made.
bool CreateFolders(const fs::path& folder, std::vector<fs::path>* created) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder.lexically_normal(); !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    // Stops at the root, whose parent is itself, so the loop cannot run forever.
    if (at == at.parent_path()) break;
  }
  for (const auto& path : missing) {
    if (!fs::create_directory(path, error) && !fs::is_directory(path, error)) return false;
    created->push_back(path);
  }
  return true;
}

}  // namespace installer
