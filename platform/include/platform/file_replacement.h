// A file replaced whole: written under a unique temporary name beside it
// (created exclusively, so a planted name or link is never followed or
// shared with another writer), flushed to disk and renamed over the old
// file. Until commit() succeeds the old file stays as it was; a
// replacement dropped without commit leaves no temporary file behind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FileReplacement {
 public:
  // Starts replacing `target`; null with `error` set when no temporary file
  // can be made in its folder.
  static std::unique_ptr<FileReplacement> Begin(const std::filesystem::path& target, std::string* error);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::filesystem::path& target() const { return target_; }
  // The temporary file, for writers that open it by name themselves (it
  // exists, empty, and is this replacement's own).
  const std::filesystem::path& temporaryPath() const { return temporary_; }
  // Appends to the temporary file; false with `error` when the write fails
  // (a full disk), after which only dropping the replacement is left.
  bool write(std::string_view bytes, std::string* error);
  // Flushes the temporary file to disk and renames it over the target.
  bool commit(std::string* error);

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd);
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

// For tests: the step of the next replacements that fails as a full disk
// or a lost folder would make it fail (None: every step works).
enum class FileReplacementFault { None, Write, Sync, Rename };
void SetFileReplacementFault(FileReplacementFault fault);

}  // namespace platform
