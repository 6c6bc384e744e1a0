#include "single_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/data_root.h"

namespace nvquery {

SingleCopyLock::~SingleCopyLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool SingleCopyLock::acquire() {
  std::error_code error;
  const std::filesystem::path root = platform::DataRoot();
  std::filesystem::create_directories(root, error);
  const std::filesystem::path path = root / "nvquery.lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return true;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  const bool taken = errno == EWOULDBLOCK;
  ::close(fd_);
  fd_ = -1;
  return !taken;
}

}  // namespace nvquery
