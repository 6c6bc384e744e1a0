/*
 * Takes the one-copy lock. It creates the data root if needed and opens the lock file there, and
 * it reports false only when another process holds that file.
 */
#include "single_copy.h"

#include <filesystem>

#include "platform/data_root.h"

namespace nvquery {

bool SingleCopyLock::acquire() {
  std::error_code error;
  const std::filesystem::path root = platform::DataRoot();
  std::filesystem::create_directories(root, error);
  platform::LockedFile::Outcome outcome;
  lock_ = platform::LockedFile::Open(root / "nvquery.lock", &outcome);
  return outcome != platform::LockedFile::Outcome::HeldElsewhere;
}

}  // namespace nvquery
