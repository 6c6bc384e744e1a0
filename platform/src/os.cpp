#include "platform/os.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

extern char** environ;

namespace platform {

namespace {

std::atomic<OsFault> fault{OsFault::None};
std::mutex clockMutex;
std::optional<WallTime> fixedClock;

bool Failing(OsFault service) { return fault.load() == service; }

// argv for posix_spawn: the program, then the arguments.
std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

std::optional<int> WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::optional<pid_t> Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  if (Failing(OsFault::StartProgram)) return std::nullopt;
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentVector(words);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  return child;
}

}  // namespace

WallTime Now() {
  {
    std::lock_guard lock(clockMutex);
    if (fixedClock) return *fixedClock;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tzset();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  WallTime time;
  time.seconds = now.tv_sec;
  time.millis = static_cast<uint16_t>(now.tv_nsec / 1000000);
  time.minutesWest = static_cast<int32_t>(timezone / 60);
  time.daylight = local.tm_isdst > 0;
  return time;
}

LocalTime LocalTimeOf(int64_t seconds) {
  const auto when = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::unique_ptr<LockedFile> LockedFile::Open(const std::filesystem::path& path, Outcome* outcome) {
  Outcome ignored;
  Outcome& result = outcome ? *outcome : ignored;
  if (Failing(OsFault::LockFile)) {
    result = Outcome::HeldElsewhere;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    result = Outcome::NotOpened;
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    result = errno == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::NotOpened;
    ::close(fd);
    return nullptr;
  }
  result = Outcome::Locked;
  return std::unique_ptr<LockedFile>(new LockedFile(fd));
}

LockedFile::~LockedFile() { ::close(fd_); }

bool LockedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // The program is started by a short-lived intermediate, which it outlives:
  // when it ends it is the system's to collect, not the caller's, and the
  // caller (a spreadsheet program, say) never finds a finished child of
  // its own. posix_spawn, not fork: the caller may be a large program with
  // many threads, in which only async-signal-safe steps may follow a fork.
  // The shell takes the program and its arguments as its own positional
  // parameters: nothing of theirs is read as shell text.
  if (Failing(OsFault::StartProgram) || ::access(program.c_str(), X_OK) != 0) return false;
  std::vector<std::string> words{"/bin/sh", "-c", "\"$0\" \"$@\" &", program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgumentVector(words);
  pid_t intermediate = 0;
  if (posix_spawn(&intermediate, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  return WaitFor(intermediate) == 0;
}

std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  const std::optional<pid_t> child = Spawn(program, arguments);
  if (!child) return std::nullopt;
  return WaitFor(*child);
}

int64_t ProcessId() { return ::getpid(); }

bool ProcessRuns(int64_t pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::optional<std::filesystem::path> FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view folders(path);
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // An empty entry is the current folder, as the shell reads it.
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

void SetOsFault(OsFault next) { fault = next; }

void SetClockForTests(std::optional<WallTime> fixed) {
  std::lock_guard lock(clockMutex);
  fixedClock = fixed;
}

}  // namespace platform
