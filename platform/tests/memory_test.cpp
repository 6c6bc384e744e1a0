/*
 * Tests the functions that decide whether a memory range can be read, written or executed without
 * faulting. A fixture maps three adjacent pages with different protections. Each range is checked
 * by IsBadReadPtr and IsBadWritePtr, by the maps::MappedWith fallback, and by the FirstBadRange
 * variants, which probe by touching memory and by kernel copy. The tests also confirm that probing
 * leaves memory unchanged, that a child after fork probes its own pages, and that a real fault
 * outside a probe still ends the process.
 */
#include "platform/memory.h"

#include "memory_maps.h"
#include "memory_probes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Three pages in a row: read-write, inaccessible, read-only.
class PointerChecks : public testing::Test {
 protected:
  // All three pages start read-write so both outer pages can be filled with known bytes. Only
  // after that are the middle and last pages narrowed with mprotect.
  void SetUp() override {
    // Offsets are taken from the real page size, so the layout fits any machine.
    page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    base = static_cast<char*>(map);
    std::memset(base, 'w', page);
    std::memset(base + 2 * page, 'r', page);
    ASSERT_EQ(mprotect(inaccessible(), page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(readOnly(), page, PROT_READ), 0);
  }
  // One munmap from base releases all three pages, including the one the null-range test unmaps
  // and then maps again.
  void TearDown() override { munmap(base, 3 * page); }

  char* writable() { return base; }
  char* inaccessible() { return base + page; }
  char* readOnly() { return base + 2 * page; }

  std::size_t page = 0;
  char* base = nullptr;
};

TEST_F(PointerChecks, TellReadableAndWritableRangesApart) {
  struct Case {
    const char* what;
    char* start;
    std::size_t size;
    bool badRead;
    bool badWrite;
  };
  // A range is bad when any byte falls in a page without the needed permission. For example, two
  // bytes starting at the writable page's last byte spill one byte into the inaccessible page, so
  // both checks fail. The read-only page passes reads but fails writes. A zero-length range is
  // good even at an inaccessible address.
  const Case cases[] = {
      {"read-write page", writable(), page, false, false},
      {"last byte of it", writable() + page - 1, 1, false, false},
      {"running into the inaccessible page", writable() + page - 1, 2, true, true},
      {"inaccessible page", inaccessible(), 1, true, true},
      {"read-only page", readOnly(), page, false, true},
      {"inaccessible into read-only", inaccessible() + page - 1, 2, true, true},
      {"all three", writable(), 3 * page, true, true},
      {"empty range anywhere", inaccessible(), 0, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBadReadPtr(c.start, c.size), c.badRead) << c.what;
    EXPECT_EQ(IsBadWritePtr(c.start, c.size), c.badWrite) << c.what;
    // The fallback for sandboxes without process_vm_readv gives the same answers.
    if (c.size == 0) continue;
    EXPECT_EQ(!maps::MappedWith(c.start, c.size, maps::Permission::kRead), c.badRead) << c.what;
    EXPECT_EQ(!maps::MappedWith(c.start, c.size, maps::Permission::kWrite), c.badWrite) << c.what;
  }
  // The probes never change what they look at.
  EXPECT_EQ(std::string(writable(), page), std::string(page, 'w'));
  EXPECT_EQ(std::string(readOnly(), page), std::string(page, 'r'));
}

TEST_F(PointerChecks, NullWrappedAndUnmappedRangesAreBad) {
  EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
  EXPECT_TRUE(IsBadWritePtr(nullptr, 4));
  // A null pointer with length 0 counts as good, like any empty range. With a nonzero length it is
  // bad.
  EXPECT_FALSE(IsBadReadPtr(nullptr, 0));
  // Adding 16 bytes to UINTPTR_MAX - 8 passes the top of the address space. Such a range must be
  // reported bad rather than wrapping around to low addresses.
  auto* nearTop = reinterpret_cast<void*>(UINTPTR_MAX - 8);
  EXPECT_TRUE(IsBadReadPtr(nearTop, 16));
  EXPECT_TRUE(IsBadWritePtr(nearTop, 16));
  ASSERT_EQ(munmap(readOnly(), page), 0);
  EXPECT_TRUE(IsBadReadPtr(readOnly(), 1));
  EXPECT_TRUE(IsBadWritePtr(readOnly(), 1));
  // MAP_FIXED puts a read-only page back at the same address, so the three-page layout is whole
  // again for TearDown.
  ASSERT_NE(mmap(readOnly(), page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0), MAP_FAILED);
  // Large ranges are probed in pieces.
  std::vector<char> big(1 << 20);
  EXPECT_FALSE(IsBadReadPtr(big.data(), big.size()));
  EXPECT_FALSE(IsBadWritePtr(big.data(), big.size()));
}

TEST_F(PointerChecks, SeveralRangesAnswerTheFirstBadOneInOrder) {
  // A buffer of many pages (more than one batch of probes) ahead of the bad range.
  std::vector<char> big(300 * page, 'b');
  const PointerRange readOnlyWrite{readOnly(), 4, Access::kWrite};
  const PointerRange readOnlyRead{readOnly(), 4, Access::kRead};
  const PointerRange none{inaccessible(), 4, Access::kRead};
  const PointerRange good{writable(), 8, Access::kWrite};
  const PointerRange bigWrite{big.data(), big.size(), Access::kWrite};
  const PointerRange null{nullptr, 4, Access::kWrite};
  const PointerRange empty{nullptr, 0, Access::kWrite};
  const PointerRange wrapped{reinterpret_cast<void*>(UINTPTR_MAX - 8), 16, Access::kRead};
  const PointerRange straddling{writable() + page - 2, 4, Access::kRead};
  struct Case {
    const char* what;
    std::vector<PointerRange> ranges;
    std::size_t firstBad;
  };
  // The result is the index of the first bad range, or the number of ranges when all are good.
  // That gives 4 for "all good" and 0 for the empty list. Order decides the result: an earlier bad
  // range wins over a later null range, and an inaccessible range at index 1 wins over the bad
  // write at index 2.
  const Case cases[] = {
      {"all good", {good, readOnlyRead, empty, bigWrite}, 4},
      {"read-only written", {good, readOnlyRead, readOnlyWrite, none}, 2},
      {"inaccessible before read-only written", {good, none, readOnlyWrite}, 1},
      {"null after a bad probe", {readOnlyWrite, null}, 0},
      {"bad probe after null", {good, null, none}, 1},
      {"wrapped range", {good, wrapped}, 1},
      {"running into the inaccessible page", {good, straddling}, 1},
      {"after many pages", {bigWrite, bigWrite, readOnlyWrite}, 2},
      {"nothing to check", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstBadRange(c.ranges), c.firstBad) << c.what;
    EXPECT_EQ(FirstBadRangeByFaults(c.ranges), c.firstBad) << c.what << " (touching)";
    EXPECT_EQ(FirstBadRangeByKernel(c.ranges), c.firstBad) << c.what << " (kernel copy)";
  }
  EXPECT_EQ(big, std::vector<char>(300 * page, 'b')) << "the probes changed what they looked at";
  EXPECT_EQ(std::string(readOnly(), page), std::string(page, 'r'));
}

TEST_F(PointerChecks, AChildAfterForkProbesItsOwnMemory) {
  const PointerRange range{writable(), 1, Access::kWrite};
  // A result of 1, the number of ranges, means the single range is good.
  ASSERT_EQ(FirstBadRangeByKernel(std::span(&range, 1)), 1u);  // the parent's checks have run before the fork
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the child's page becomes inaccessible: a probe of the parent's
    // memory would still find it readable.
    const bool ok = mprotect(writable(), page, PROT_NONE) == 0 && FirstBadRangeByKernel(std::span(&range, 1)) == 0;
    // _exit skips atexit handlers and static destructors, so the child cannot run the test
    // framework's shutdown.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent's page is still writable, because the child's mprotect changed only the child's
  // copy.
  EXPECT_FALSE(IsBadWritePtr(writable(), 1));
}

TEST_F(PointerChecks, AFaultOutsideAProbeStillEndsTheProgram) {
  // This call also installs the probes' fault handler before the fork, so the child inherits it.
  ASSERT_TRUE(IsBadWritePtr(readOnly(), 1));  // the probes' handler is in place
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    *static_cast<volatile char*>(readOnly()) = 'x';
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the store went through";
  // Any outcome except a clean exit passes. If a signal ended the child, that signal must be
  // SIGSEGV.
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  }
}

TEST_F(PointerChecks, StringsAreReadableUpToTheirTerminatorOrTheLimit) {
  char* nearEnd = writable() + page - 4;
  // "abc" plus its terminator is exactly 4 bytes, ending on the writable page's last byte.
  std::memcpy(nearEnd, "abc", 4);
  EXPECT_FALSE(IsBadStringPtr(nearEnd, 100)) << "the terminator comes before the bad page";
  std::memcpy(nearEnd, "abcd", 4);
  // Copying "abcd" with length 4 leaves no terminator, so the scan runs into the inaccessible
  // page.
  EXPECT_TRUE(IsBadStringPtr(nearEnd, 100)) << "no terminator before the bad page";
  EXPECT_FALSE(IsBadStringPtr(nearEnd, 4)) << "the limit comes first";
  EXPECT_TRUE(IsBadStringPtr(inaccessible(), 1));
  EXPECT_TRUE(IsBadStringPtr(nullptr, 1));
  EXPECT_FALSE(IsBadStringPtr(nullptr, 0));
  // With SIZE_MAX as the limit, the scan still stops at the terminator, so start plus limit never
  // has to fit in the address space.
  EXPECT_FALSE(IsBadStringPtr("plain literal", SIZE_MAX));
}

TEST_F(PointerChecks, CodePointersMustBeExecutable) {
  EXPECT_FALSE(IsBadCodePtr(reinterpret_cast<const void*>(&IsBadCodePtr)));
  // A data page that is readable and writable is still bad as code, because it is not executable.
  EXPECT_TRUE(IsBadCodePtr(writable()));
  EXPECT_TRUE(IsBadCodePtr(inaccessible()));
  EXPECT_TRUE(IsBadCodePtr(nullptr));
}

}  // namespace
