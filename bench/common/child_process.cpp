/*
 * Starts a program with posix_spawnp, with its output sent to a file and its input optionally
 * taken from a descriptor. WaitChild reaps it with wait4 to get its exit status and peak memory,
 * and RunChild chains the two and times them.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace nvbench {

pid_t StartChild(std::vector<std::string> args, const std::filesystem::path& output, int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The output file is truncated on each start, so repeated runs do not append to one another.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The descriptor stays open in the parent as well; closing it there is up to the caller.
  if (input != -1) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  std::vector<char*> argv;
  // The arguments are taken by value so that data() gives the mutable char pointers that argv
  // needs; the vector outlives the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed start gives -1, and WaitChild answers that with a default ChildEnd: not ok, 0 KiB.
  return spawned == 0 ? pid : -1;
}

ChildEnd WaitChild(pid_t pid) {
  int status = 0;
  rusage usage{};
  if (pid == -1 || wait4(pid, &status, 0, &usage) != pid) return {};
  // Only a normal exit with status 0 counts as ok. On Linux, ru_maxrss is in kilobytes.
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, usage.ru_maxrss};
}

ChildRun RunChild(std::vector<std::string> args, const std::filesystem::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const ChildEnd end = WaitChild(StartChild(std::move(args), output));
  return {end.ok, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), end.peakKilobytes};
}

}  // namespace nvbench
