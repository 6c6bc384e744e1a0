// Reading and replacing the small text files the stand-in keeps (registry,
// profile files). A file is replaced as a whole through a temporary file and
// a rename, so a reader in another process sees either the old or the new
// file, never half of one; writers serialise on a lock of the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::files {

// Files larger than this are not ours (or are damaged) and are not read.
constexpr std::size_t kMaxFileSize = 16u << 20;

// The file's bytes; nullopt when it is missing, unreadable or larger than
// the limit.
std::optional<std::string> ReadAll(const std::filesystem::path& file, std::size_t limit = kMaxFileSize);

// Whether a replaced file must survive a crash of the machine: settings do;
// a list of what runs now (the window list) need not, since nothing it
// names outlives such a crash, and skips the wait for the disk.
enum class Durability { Durable, RuntimeOnly };

// Replaces the file's contents. The folder must exist (as on Windows, a
// file is never written into a folder that nobody made).
bool ReplaceAll(const std::filesystem::path& file, const std::string& content,
                Durability durability = Durability::Durable);

// Holds an exclusive advisory lock on a folder (flock) for its lifetime,
// so that read-modify-write cycles of several processes do not interleave.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace platform::files
