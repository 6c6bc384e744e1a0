// Programs a benchmark starts as processes of their own (the job, sqlite3,
// many clients at once), as a person or a peer tool would start them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nvbench {

// Starts `args` (looked up on PATH), its standard output into `output`
// and, when `input` is not -1, its standard input from that descriptor.
// Answers the process id, or -1 when it could not be started.
pid_t StartChild(std::vector<std::string> args, const std::filesystem::path& output = "/dev/null", int input = -1);

struct ChildEnd {
  bool ok = false;         // exited with 0
  long peakKilobytes = 0;  // its peak resident memory, from the kernel
};
ChildEnd WaitChild(pid_t pid);

struct ChildRun {
  bool ok = false;
  double seconds = 0;  // wall time from start to end
  long peakKilobytes = 0;
};
// Runs `args` to its end.
ChildRun RunChild(std::vector<std::string> args, const std::filesystem::path& output = "/dev/null");

}  // namespace nvbench
