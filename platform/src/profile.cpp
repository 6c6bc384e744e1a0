#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "file_store.h"
#include "platform/data_root.h"
#include "profile_document.h"
#include "text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::mutex& WriteMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

profile::Document Load(const char* fileName) {
  return profile::Document::Parse(files::ReadAll(ProfilePath(fileName)).value_or(""));
}

uint32_t CopyText(std::string_view text, char* buffer, uint32_t size) {
  auto count = static_cast<uint32_t>(std::min<std::size_t>(text.size(), size - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return count;
}

// Names each followed by a zero, then one more zero; cut to fit with two
// zeros at the end.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// Windows keeps a default's trailing blanks out of the result.
std::string_view DefaultText(const char* defaultValue) {
  return text::TrimRight(defaultValue ? defaultValue : "");
}

// A bare name is matched case-insensitively in the folder: "nvd.ini" and
// "NVD.INI" are one file on Windows and must be one file here.
fs::path InFolderIgnoringCase(const fs::path& folder, const std::string& name) {
  fs::path exact = folder / name;
  std::error_code error;
  if (fs::exists(exact, error)) return exact;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (text::EqualsNoCase(entry.path().filename().string(), name)) return entry.path();
  }
  return exact;
}

}  // namespace

fs::path ProfilePath(const char* fileName) {
  std::string name = (fileName && *fileName) ? fileName : "WIN.INI";
  if (name.find_first_of("/\\") == std::string::npos) return InFolderIgnoringCase(DataRoot(), name);
  std::replace(name.begin(), name.end(), '\\', '/');
  return fs::path(name);
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* fileName) {
  if (!buffer || size == 0) return 0;
  profile::Document document = Load(fileName);
  if (!section) return CopyList(document.sectionNames(), buffer, size);
  if (!key) return CopyList(document.keyNames(section), buffer, size);
  std::optional<std::string> value = document.value(section, key);
  return CopyText(value ? std::string_view(*value) : DefaultText(defaultValue), buffer, size);
}

std::optional<std::string> ReadProfileValue(const char* section, const char* key, const char* fileName) {
  if (!section || !key) return std::nullopt;
  return Load(fileName).value(section, key);
}

std::string ReadProfileString(const char* section, const char* key, const std::string& defaultValue,
                              const char* fileName) {
  std::optional<std::string> value = ReadProfileValue(section, key, fileName);
  return value ? *value : std::string(DefaultText(defaultValue.c_str()));
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* fileName) {
  std::optional<std::string> value = ReadProfileValue(section, key, fileName);
  if (!value || value->empty()) return static_cast<uint32_t>(defaultValue);
  std::string_view digits = text::Trim(*value);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  }
  return negative ? 0 : static_cast<uint32_t>(number);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
  if (!section) return !key && !value;  // all null: Windows' "flush the cache", nothing to do here
  if (!profile::IsWritableSection(section) || (key && !profile::IsWritableKey(key)) ||
      (value && !profile::IsWritableValue(value))) {
    return false;
  }
  std::lock_guard guard(WriteMutex());
  fs::path file = ProfilePath(fileName);
  std::error_code error;
  files::FolderLock lock(file.parent_path());
  std::optional<std::string> content = files::ReadAll(file);
  // A file that exists but cannot be read is left alone rather than
  // replaced by what little we would write.
  if (!content && fs::exists(file, error)) return false;
  profile::Document document = profile::Document::Parse(content.value_or(""));
  bool changed = !key ? document.eraseSection(section)
                      : !value ? document.eraseKey(section, key) : document.set(section, key, value);
  return !changed || files::ReplaceAll(file, document.Serialize());
}

}  // namespace platform
