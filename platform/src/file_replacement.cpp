#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::atomic<FileReplacementFault> g_fault{FileReplacementFault::None};

bool Faulted(FileReplacementFault step) { return g_fault.load() == step; }

std::string Reason(int error) { return std::strerror(error); }

// A name nobody else uses: the target's, the process id and random letters.
// The suffix comes from the kernel's random bytes, not from an engine kept
// per thread: this library is also loaded into programs that are not ours
// (an office), where a large thread-local block does not fit the room the
// loader keeps for libraries loaded late.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[10] = {};
  (void)!::getrandom(bytes, sizeof bytes, 0);  // O_EXCL refuses a name that is taken all the same
  std::string suffix;
  for (const unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
  std::filesystem::path name = target;
  name += "." + std::to_string(::getpid()) + "-" + suffix + ".partial";
  return name;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

void SetFileReplacementFault(FileReplacementFault fault) { g_fault = fault; }

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

std::unique_ptr<FileReplacement> FileReplacement::Begin(const std::filesystem::path& target, std::string* error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temporary = TemporaryName(target);
    // O_EXCL with O_CREAT never follows a link and fails on any name that
    // is already there.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::unique_ptr<FileReplacement>(new FileReplacement(target, std::move(temporary), fd));
    if (errno != EEXIST) {
      *error = "cannot write in the folder of " + target.string() + ": " + Reason(errno);
      return nullptr;
    }
  }
  *error = "cannot find a free temporary name beside " + target.string();
  return nullptr;
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

bool FileReplacement::write(std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    const ssize_t written = Faulted(FileReplacementFault::Write) ? (errno = ENOSPC, -1)
                                                                 : ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *error = "cannot write " + target_.string() + ": " + Reason(written < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool FileReplacement::commit(std::string* error) {
  // Writers that opened the file by name wrote through their own handle;
  // syncing this one flushes the same file.
  if (Faulted(FileReplacementFault::Sync) || ::fsync(fd_) != 0) {
    *error = "cannot write " + target_.string() + ": " + Reason(Faulted(FileReplacementFault::Sync) ? EIO : errno);
    return false;
  }
  ::close(fd_);
  fd_ = -1;
  if (Faulted(FileReplacementFault::Rename) || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = "cannot replace " + target_.string() + ": " + Reason(Faulted(FileReplacementFault::Rename) ? EACCES : errno);
    return false;
  }
  committed_ = true;
  SyncFolder(target_.parent_path());
  return true;
}

}  // namespace platform
