#include "platform/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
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

// Profile files are read many times in a run (every router call reads the
// router's settings) and change seldom: each file is parsed once and kept
// while the file stays as it was. "As it was" is the file's identity, size
// and change times; a file changed so recently that a further change could
// still carry the same times (the file system's clock is coarse) is not
// kept, but read again next time. Nor is a file only its owner may read
// (the router's credentials.ini): what it holds is not kept in memory
// longer than the call that reads it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  mode_t mode = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mode, info.st_mtim, info.st_ctim};
}

// Whether a change made now could leave the file with these times.
bool RecentlyChanged(const FileStamp& stamp) {
  constexpr auto kClockGrain = std::chrono::milliseconds(100);
  const auto since = [](const timespec& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec); };
  const auto latest = std::max(since(stamp.modified), since(stamp.changed));
  return std::chrono::system_clock::now().time_since_epoch() - latest < kClockGrain;
}

using SharedDocument = std::shared_ptr<const profile::Document>;

struct CachedDocument {
  FileStamp stamp;
  SharedDocument document;
};

struct DocumentCache {
  std::mutex mutex;
  std::map<fs::path, CachedDocument> documents;
};

// Process-lifetime: a thread may read a profile while the process exits.
DocumentCache& Cache() {
  static auto* cache = new DocumentCache;
  return *cache;
}

void Forget(const fs::path& file) {
  DocumentCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.documents.erase(file);
}

SharedDocument Load(const char* fileName) {
  const fs::path file = ProfilePath(fileName);
  const std::optional<FileStamp> stamp = StampOf(file);
  if (!stamp) return std::make_shared<const profile::Document>();
  DocumentCache& cache = Cache();
  {
    std::lock_guard lock(cache.mutex);
    const auto found = cache.documents.find(file);
    if (found != cache.documents.end() && found->second.stamp == *stamp) return found->second.document;
  }
  auto document =
      std::make_shared<const profile::Document>(profile::Document::Parse(files::ReadAll(file).value_or("")));
  const bool privateFile = (stamp->mode & (S_IRWXG | S_IRWXO)) == 0;
  std::lock_guard lock(cache.mutex);
  if (privateFile || RecentlyChanged(*stamp)) {
    cache.documents.erase(file);
  } else {
    cache.documents[file] = CachedDocument{*stamp, document};
  }
  return document;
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
  const SharedDocument document = Load(fileName);
  if (!section) return CopyList(document->sectionNames(), buffer, size);
  if (!key) return CopyList(document->keyNames(section), buffer, size);
  std::optional<std::string> value = document->value(section, key);
  return CopyText(value ? std::string_view(*value) : DefaultText(defaultValue), buffer, size);
}

std::optional<std::string> ReadProfileValue(const char* section, const char* key, const char* fileName) {
  if (!section || !key) return std::nullopt;
  return Load(fileName)->value(section, key);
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
  if (!changed) return true;
  Forget(file);
  return files::ReplaceAll(file, document.Serialize());
}

}  // namespace platform
