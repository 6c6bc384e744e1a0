/*
 * Runs the sqlite3 program with its stdout on a pipe and counts the newline bytes it writes as
 * exported lines. The count is kept only when the program exits with 0.
 */
#include "peer_export.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace nvbench {

std::size_t SqliteCsvExport(const std::filesystem::path& database, const std::string& table) {
  int out[2];
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The child gets only the write end of the pipe as its stdout; the read end is closed there.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {"sqlite3", "-readonly", "-csv", database.string(), "SELECT * FROM " + table};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that read sees end of file once sqlite3 exits; otherwise
  // the loop would never end.
  close(out[1]);
  std::size_t lines = 0;
  std::vector<char> chunk(65536);
  for (ssize_t n; spawned == 0 && (n = read(out[0], chunk.data(), chunk.size())) > 0;) {
    // Only '\n' bytes are counted, chunk by chunk; for example, "1,a\n2,b\n3,c\n" gives 3.
    lines += static_cast<std::size_t>(std::count(chunk.begin(), chunk.begin() + n, '\n'));
  }
  close(out[0]);
  if (spawned != 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  // A nonzero or abnormal exit answers 0, even when lines were read.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : 0;
}

}  // namespace nvbench
