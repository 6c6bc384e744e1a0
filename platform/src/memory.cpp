#include "platform/memory.h"

#include "memory_maps.h"
#include "memory_probes.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Two ways to probe, both exact. Permissions belong to pages, so one byte of
// each page a range touches answers for the whole range.
//
// First choice, touching: a read probe loads the byte, a write probe adds
// zero to it with one atomic instruction (a store as far as the page
// permissions go, the contents unchanged even with other threads storing to
// it). A load or store that faults raises SIGSEGV (SIGBUS past the end of a
// mapped file); our handler, installed once, jumps back into the probe when
// the fault is the probe's own and hands every other fault on to the handler
// that was there before (or to the default action). This is how Windows
// itself answers these checks, and it costs no system call: the dispatcher's
// checks run on every call of the transfer engine.
//
// Otherwise (a runtime kept SIGSEGV for itself, and sigaction did not give
// us the signal), the kernel's copy calls: process_vm_readv and
// process_vm_writev on our own pid fail cleanly where a load or a store
// would fault. A write probe copies its byte onto itself. Where the sandbox
// forbids these calls too, the mappings' permissions in /proc/self/maps
// answer: exact, but some twenty times slower.

namespace platform {

namespace {

// The copy calls name the process by id. Asking for it is a system call of
// its own (glibc keeps no copy), so it is kept here and renewed in the child
// after fork. A child made by a raw clone system call, which runs no fork
// handlers, would probe its parent: such a child must not call the checks.
std::atomic<pid_t> g_ownPid{0};

void RenewOwnPid() { g_ownPid.store(::getpid(), std::memory_order_relaxed); }

pid_t OwnPid() {
  static const bool kept = [] {
    RenewOwnPid();
    ::pthread_atfork(nullptr, nullptr, RenewOwnPid);
    return true;
  }();
  (void)kept;
  return g_ownPid.load(std::memory_order_relaxed);
}

bool RangeOverflows(const void* pointer, std::size_t size) {
  auto start = reinterpret_cast<uintptr_t>(pointer);
  return start + size < start;
}

bool ProbeUnavailable(ssize_t result) { return result < 0 && errno != EFAULT; }

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// false: the kernel could not read the bytes; nullopt: the probe itself is
// not available here (a sandbox forbidding process_vm_readv).
std::optional<bool> KernelCanRead(const void* pointer, std::size_t size, char* scratch) {
  iovec local{scratch, size};
  iovec remote{const_cast<void*>(pointer), size};
  ssize_t got = ::process_vm_readv(OwnPid(), &local, 1, &remote, 1, 0);
  if (ProbeUnavailable(got)) return std::nullopt;
  return got == static_cast<ssize_t>(size);
}

constexpr std::size_t kAllGood = SIZE_MAX;
constexpr std::size_t kNoProbe = SIZE_MAX - 1;

// The exact probe of one byte: read it out, and for a write probe write it
// back. Answers true when it is good, nullopt when the kernel refuses.
std::optional<bool> ProbeByte(const iovec& remote, bool write) {
  char byte = 0;
  iovec local{&byte, 1};
  ssize_t got = ::process_vm_readv(OwnPid(), &local, 1, &remote, 1, 0);
  if (got == 1 && write) got = ::process_vm_writev(OwnPid(), &local, 1, &remote, 1, 0);
  if (ProbeUnavailable(got)) return std::nullopt;
  return got == 1;
}

// Up to kCapacity page probes, each one byte, taken by a single vectored
// read: every probed byte is read out of its page, and a write probe's
// byte lands on itself (the destination of its copy is the same byte), so
// the one call tests reading and writing without changing anything. The
// kernel stops at the first byte it cannot read or write. Each probe
// remembers the range it belongs to; ranges are added in order, so the
// first probe that fails names the first bad range.
class ProbeBatch {
 public:
  static constexpr std::size_t kCapacity = 64;

  bool full() const { return count_ == kCapacity; }
  void add(const char* byte, std::size_t range, bool write) {
    remote_[count_] = {const_cast<char*>(byte), 1};
    local_[count_] = {write ? const_cast<char*>(byte) : &scratch_[count_], 1};
    range_[count_] = range;
    write_[count_] = write;
    ++count_;
  }

  // The range of the first failed probe, kAllGood, or kNoProbe when the
  // kernel refuses the calls. Empties the batch.
  std::size_t run() {
    const std::size_t count = std::exchange(count_, 0);
    if (count == 0) return kAllGood;
    const ssize_t got = ::process_vm_readv(OwnPid(), local_, count, remote_, count, 0);
    if (got == static_cast<ssize_t>(count)) return kAllGood;
    if (ProbeUnavailable(got)) return kNoProbe;
    // The probes before the stop are good. The rest are asked one by one:
    // the whole call also fails when one write address is not a user
    // address at all, before any byte is copied.
    for (std::size_t i = got < 0 ? 0 : static_cast<std::size_t>(got); i < count; ++i) {
      const std::optional<bool> good = ProbeByte(remote_[i], write_[i]);
      if (!good) return kNoProbe;
      if (!*good) return range_[i];
    }
    return kAllGood;
  }

 private:
  iovec remote_[kCapacity];
  iovec local_[kCapacity];
  std::size_t range_[kCapacity];
  bool write_[kCapacity];
  char scratch_[kCapacity];
  std::size_t count_ = 0;
};

bool Malformed(const PointerRange& range) {
  return range.size > 0 && (range.pointer == nullptr || RangeOverflows(range.pointer, range.size));
}

std::size_t FirstBadRangeByMaps(std::span<const PointerRange> ranges) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const PointerRange& range = ranges[i];
    if (range.size == 0) continue;
    if (Malformed(range)) return i;
    const auto permission = range.access == Access::kWrite ? maps::Permission::kWrite : maps::Permission::kRead;
    if (!maps::MappedWith(range.pointer, range.size, permission)) return i;
  }
  return ranges.size();
}

// The probe running on this thread, if any (initial-exec: read from a
// signal handler without any call).
thread_local sigjmp_buf* t_probeJump __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction g_previousSegv;
struct sigaction g_previousBus;

void OnFault(int signal, siginfo_t* info, void* context) {
  sigjmp_buf* const jump = t_probeJump;
  if (jump != nullptr && info != nullptr && info->si_code > 0) siglongjmp(*jump, 1);
  // Not a probe's fault: to whoever had the signal before us.
  const struct sigaction& previous = signal == SIGSEGV ? g_previousSegv : g_previousBus;
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    // The default action: a fault repeats when we return and then ends the
    // process as it would have without us; a sent signal is sent again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signal);
  }
}

bool HandlerIsOurs(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnFault;
}

bool InstallFaultHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  const bool installed = sigaction(SIGSEGV, &action, &g_previousSegv) == 0 &&
                         sigaction(SIGBUS, &action, &g_previousBus) == 0;
  // A runtime that keeps these signals may refuse quietly: look.
  if (installed && HandlerIsOurs(SIGSEGV) && HandlerIsOurs(SIGBUS)) return true;
  if (HandlerIsOurs(SIGSEGV)) sigaction(SIGSEGV, &g_previousSegv, nullptr);
  if (HandlerIsOurs(SIGBUS)) sigaction(SIGBUS, &g_previousBus, nullptr);
  return false;
}

// ThreadSanitizer takes every signal first and hands it on from its own
// frames; a jump out of a fault does not come back through them, so a probe
// there would end the process. The copy calls answer instead.
#if defined(__SANITIZE_THREAD__)  // gcc
constexpr bool kSignalsGoThroughASanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)  // clang
constexpr bool kSignalsGoThroughASanitizer = true;
#else
constexpr bool kSignalsGoThroughASanitizer = false;
#endif
#else
constexpr bool kSignalsGoThroughASanitizer = false;
#endif

bool FaultProbesReady() {
  static const bool ready = !kSignalsGoThroughASanitizer && InstallFaultHandler();
  return ready;
}

// Touches one byte of each page of the first `count` ranges, in order; the
// index of the range whose touch faulted, or `count`. The sanitizers must
// not look at these accesses: faulting on bad memory is their purpose.
__attribute__((noinline, no_sanitize("address", "undefined", "thread"))) std::size_t TouchRanges(
    std::span<const PointerRange> ranges, std::size_t count) {
  const std::size_t page = PageSize();
  sigjmp_buf jump;
  volatile std::size_t current = 0;
  sigjmp_buf* const outer = t_probeJump;
  if (sigsetjmp(jump, 0) != 0) {
    t_probeJump = outer;
    return current;
  }
  t_probeJump = &jump;
  for (std::size_t i = 0; i < count; ++i) {
    current = i;
    const PointerRange& range = ranges[i];
    if (range.size == 0) continue;
    auto* cursor = static_cast<volatile char*>(const_cast<void*>(range.pointer));
    volatile char* const last = cursor + (range.size - 1);
    for (;;) {
      if (range.access == Access::kWrite) {
        __atomic_fetch_add(cursor, 0, __ATOMIC_RELAXED);
      } else {
        (void)*cursor;
      }
      const std::size_t toNextPage = page - reinterpret_cast<uintptr_t>(cursor) % page;
      if (static_cast<std::size_t>(last - cursor) < toNextPage) break;
      cursor += toNextPage;
    }
  }
  t_probeJump = outer;
  return count;
}

}  // namespace

std::size_t FirstBadRangeByKernel(std::span<const PointerRange> ranges) {
  ProbeBatch batch;
  // A batch's verdict: the bad range it found, or the maps' answer for all.
  auto verdict = [&ranges](std::size_t found) {
    return found == kNoProbe ? FirstBadRangeByMaps(ranges) : found;
  };
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const PointerRange& range = ranges[i];
    if (range.size == 0) continue;
    if (Malformed(range)) {
      const std::size_t earlier = batch.run();
      return earlier == kAllGood ? i : verdict(earlier);
    }
    const auto* cursor = static_cast<const char*>(range.pointer);
    const char* last = cursor + range.size - 1;
    for (;;) {
      if (batch.full()) {
        if (const std::size_t found = batch.run(); found != kAllGood) return verdict(found);
      }
      batch.add(cursor, i, range.access == Access::kWrite);
      const std::size_t toNextPage = PageSize() - reinterpret_cast<uintptr_t>(cursor) % PageSize();
      if (static_cast<std::size_t>(last - cursor) < toNextPage) break;
      cursor += toNextPage;
    }
  }
  const std::size_t found = batch.run();
  return found == kAllGood ? ranges.size() : verdict(found);
}

std::size_t FirstBadRangeByFaults(std::span<const PointerRange> ranges) {
  if (!FaultProbesReady()) return FirstBadRangeByKernel(ranges);
  std::size_t wellFormed = 0;
  while (wellFormed < ranges.size() && !Malformed(ranges[wellFormed])) ++wellFormed;
  return TouchRanges(ranges, wellFormed);
}

std::size_t FirstBadRange(std::span<const PointerRange> ranges) { return FirstBadRangeByFaults(ranges); }

bool IsBadReadPtr(const void* pointer, std::size_t size) {
  const PointerRange range{pointer, size, Access::kRead};
  return FirstBadRange(std::span(&range, 1)) == 0;
}

bool IsBadWritePtr(void* pointer, std::size_t size) {
  const PointerRange range{pointer, size, Access::kWrite};
  return FirstBadRange(std::span(&range, 1)) == 0;
}

bool IsBadStringPtr(const char* text, std::size_t max) {
  if (max == 0) return false;
  if (!text) return true;
  // Page by page, so that a terminator before an unreadable page is found
  // without probing past it.
  std::vector<char> page(PageSize());
  while (max > 0) {
    std::size_t toPageEnd = PageSize() - reinterpret_cast<uintptr_t>(text) % PageSize();
    std::size_t step = std::min(max, toPageEnd);
    if (RangeOverflows(text, step)) return true;
    std::optional<bool> copied = KernelCanRead(text, step, page.data());
    if (copied && !*copied) return true;
    if (!copied && !maps::MappedWith(text, step, maps::Permission::kRead)) return true;
    std::string_view bytes(copied ? page.data() : text, step);
    if (bytes.find('\0') != std::string_view::npos) return false;
    text += step;
    max -= step;
  }
  return false;
}

bool IsBadCodePtr(const void* function) {
  if (!function) return true;
  return !maps::MappedWith(function, 1, maps::Permission::kExecute);
}

}  // namespace platform
