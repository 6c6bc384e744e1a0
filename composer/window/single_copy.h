// One copy of the composer per data root: the first copy holds an exclusive
// lock on a file in the data root for as long as it runs; a second copy
// finds it taken. The lock goes with the process, however it ends.
#pragma once

#include <memory>

#include "platform/os.h"

namespace nvquery {

class SingleCopyLock {
 public:
  // False when another copy holds the lock (or the data root cannot be
  // reached, which is then reported as no other copy: the composer runs).
  bool acquire();

 private:
  std::unique_ptr<platform::LockedFile> lock_;
};

}  // namespace nvquery
