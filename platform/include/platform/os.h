// The operating system's services that the system uses beyond those with a
// Windows shape elsewhere in this folder: the clock, a file held under an
// exclusive lock, and starting a program. Together with FileReplacement
// (file_replacement.h) they are the only door to the system outside
// platform/: a second platform implements them and nothing else changes.
//
// As in SQLite's OS layer, tests can make each service fail as the system
// would (SetOsFault), or fix the clock (SetClockForTests).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- the clock ------------------------------------------------------------------

struct WallTime {
  int64_t seconds = 0;      // since 1970-01-01 00:00 UTC
  uint16_t millis = 0;
  int32_t minutesWest = 0;  // of UTC, without daylight saving
  bool daylight = false;    // daylight saving is in effect
};
WallTime Now();

// A moment in the local time zone.
struct LocalTime {
  int year = 1970;
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 4;  // 0 Sunday to 6 Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
};
LocalTime LocalTimeOf(int64_t seconds);

// ---- a file held under an exclusive lock -----------------------------------------------

// A file opened (created when missing, readable and writable by its owner
// only) and locked exclusively against every other opener that locks it,
// in this process or another, for the object's lifetime. Writes append.
class LockedFile {
 public:
  enum class Outcome { Locked, HeldElsewhere, NotOpened };
  // Takes the lock without waiting; null when another holder has it or the
  // file cannot be opened, and `outcome` says which.
  static std::unique_ptr<LockedFile> Open(const std::filesystem::path& path, Outcome* outcome = nullptr);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Appends all of `bytes`; false when the file takes no more (a full disk).
  bool append(std::string_view bytes);

 private:
  explicit LockedFile(int fd) : fd_(fd) {}
  int fd_;
};

// ---- starting programs ------------------------------------------------------------------

// Starts a program with the arguments and does not wait for it; nothing is
// left behind for the caller to collect when it ends. False when it could
// not be started.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments = {});

// Runs a program with the arguments and waits for it: its exit code, or
// nullopt when it could not be started or did not exit normally.
std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments = {});

// This process's identifier, for names that must differ between processes.
int64_t ProcessId();

// Whether a process of that identifier is running (one of another user's
// counts too).
bool ProcessRuns(int64_t pid);

// The program of that name in the folders PATH lists, first match, as a
// shell finds it; nullopt when none of them holds one that may be run.
std::optional<std::filesystem::path> FindProgram(std::string_view name);

// ---- for tests ----------------------------------------------------------------------------

// The service whose next uses fail as the system would make them fail (a
// lock held elsewhere, a full process table); None: every use works.
enum class OsFault { None, LockFile, StartProgram };
void SetOsFault(OsFault fault);

// A fixed moment that Now() answers instead of the system clock; nullopt
// gives the system clock back.
void SetClockForTests(std::optional<WallTime> fixed);

}  // namespace platform
