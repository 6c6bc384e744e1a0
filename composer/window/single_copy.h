// One copy of the composer per data root: the first copy holds an exclusive
// lock on a file in the data root for as long as it runs; a second copy
// finds it taken. The lock goes with the process, however it ends.
#pragma once

namespace nvquery {

class SingleCopyLock {
 public:
  SingleCopyLock() = default;
  ~SingleCopyLock();
  SingleCopyLock(const SingleCopyLock&) = delete;
  SingleCopyLock& operator=(const SingleCopyLock&) = delete;

  // False when another copy holds the lock (or the data root cannot be
  // reached, which is then reported as no other copy: the composer runs).
  bool acquire();

 private:
  int fd_ = -1;
};

}  // namespace nvquery
