/*
 * Reads small files whole under a size limit, and replaces them by writing a hidden temporary file
 * in the same folder and renaming it over the target, so readers see either the old or the new
 * file whole. FolderLock holds an exclusive flock on a folder for as long as the object lives, and
 * callers wrap their read-modify-write cycles in one.
 */
#include "file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::files {

namespace fs = std::filesystem;

std::optional<std::string> ReadAll(const fs::path& file, std::size_t limit) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char chunk[8192];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // A read error, or a chunk that would take the total past the limit, gives nullopt; only end
    // of file (got 0) returns the bytes. With a limit of 10 and 8 bytes already read, a further
    // 3-byte chunk fails the read.
    if (got <= 0 || content.size() + static_cast<std::size_t>(got) > limit) {
      ::close(fd);
      if (got == 0) return content;
      return std::nullopt;
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

static bool WriteFully(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool ReplaceAll(const fs::path& file, const std::string& content, Durability durability) {
  fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // The temporary sits beside the target so the rename stays on one file system: for "cfg/a.ini"
  // it is "cfg/.a.ini.XXXXXX", and mkstemp fills in the X's.
  std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced (a new file gets the
  // usual 0644 less the umask, not mkstemp's 0600).
  struct stat old {};
  if (::stat(file.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
  }
  // The bytes are synced before the rename, so a Durable replacement never renames in a file whose
  // contents may not yet be on disk; RuntimeOnly skips that wait.
  bool ok = WriteFully(fd, content) && (durability == Durability::RuntimeOnly || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  // On any failure the temporary is removed and the target keeps its old contents.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

FolderLock::FolderLock(const fs::path& folder) {
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) {
    // flock is retried only when a signal interrupted it; if the folder cannot be opened, fd_
    // stays -1 and the object holds no lock.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform::files
