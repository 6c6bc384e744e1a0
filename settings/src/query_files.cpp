/*
 * Turns a query name into a path: QueryFileName builds Windows-style text (extension, then the
 * QdxPath folder) without touching the disk, and FindPathIgnoringCase walks that text component by
 * component, swapping each for an entry equal to it ignoring case. QueryFolder reads QdxPath
 * itself or falls back to a folder it creates under the data root.
 */
#include "settings/query_files.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/data_root.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace settings {
namespace {

// Case is folded in the ASCII range only, as the file system the callers
// were written for does for these names.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Sizes are compared first because std::equal with three iterators reads as many characters of b
// as a has.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Fold(x) == Fold(y);
         });
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return Fold(x) == Fold(y); }) != text.end();
}

// The entry of folder that equals name ignoring case, or name itself.
std::string MatchInFolder(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // An exact match wins without listing the folder, and "." and ".." are never looked up.
  if (name == "." || name == ".." || fs::exists(folder / name, error)) return name;
  std::vector<std::string> matches;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::string entryName = entry.path().filename().string();
    if (EqualsNoCase(entryName, name)) matches.push_back(entryName);
  }
  if (matches.empty()) return name;
  // Byte order breaks ties: "SALES.QDX" wins over "Sales.qdx" whatever order the folder lists them
  // in.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

std::string QueryFileName(std::string_view name) {
  std::string path(name);
  if (!ContainsNoCase(path, kQueryFileExtension)) path += kQueryFileExtension;
  // Any separator makes the name a path of its own, so "sub/SALES" gets no folder.
  if (path.find_first_of("\\/") != std::string::npos) return path;
  std::string folder = Read(Key::QdxPath);
  if (folder.empty()) return path;
  // Always a backslash: "/srv/q" gives "/srv/q\SALES.qdx", which FindPathIgnoringCase splits
  // again.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + path;
}

fs::path FindPathIgnoringCase(std::string_view windowsPath) {
  std::string native = platform::NativePath(windowsPath).string();
  std::replace(native.begin(), native.end(), '\\', '/');
  fs::path result = native.starts_with('/') ? fs::path("/") : fs::path();
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    if (end > start) {
      std::string component = native.substr(start, end - start);
      // Below a component that matches nothing no folder exists, so the rest stays as written.
      result /= MatchInFolder(result.empty() ? fs::path(".") : result, component);
    }
    start = end + 1;
  }
  return result;
}

fs::path QueryFilePath(std::string_view name) { return FindPathIgnoringCase(QueryFileName(name)); }

fs::path QueryFolder() {
  std::string setting = Read(Key::QdxPath);
  const auto first = setting.find_first_not_of(' ');
  setting = first == std::string::npos ? std::string() : setting.substr(first, setting.find_last_not_of(' ') - first + 1);
  while (setting.size() > 1 && (setting.back() == '\\' || setting.back() == '/')) setting.pop_back();
  if (!setting.empty()) return FindPathIgnoringCase(setting);
  const fs::path folder = platform::DataRoot() / "queries";
  std::error_code error;
  // A failure to create is ignored; the path comes back anyway.
  fs::create_directories(folder, error);
  return folder;
}

}  // namespace settings
