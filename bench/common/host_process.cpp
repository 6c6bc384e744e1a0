#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nvbench {

HostProcess::HostProcess(const std::filesystem::path& dataDir) {
  // NORVANE_BENCH_HOST names another build's host program, so that two
  // builds of the host can be compared by the same client in one script.
  const char* other = std::getenv("NORVANE_BENCH_HOST");
  const auto program = other != nullptr && *other != '\0'
                           ? std::filesystem::path(other)
                           : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "hostemu";
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);  // its log
  const std::string data = dataDir.string();
  std::vector<std::string> args = {program.string(), "--data",   data, "--sample", "--db-port",
                                   "0",              "--appc-port", "0"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + program.string());
  }
  // It prints both endpoints once it listens (after filling the sample).
  FILE* lines = fdopen(out[0], "r");
  unsigned database = 0;
  unsigned appc = 0;
  const bool listening = lines != nullptr && std::fscanf(lines, "database-server 127.0.0.1:%u appc 127.0.0.1:%u",
                                                         &database, &appc) == 2;
  if (lines != nullptr) std::fclose(lines);
  databasePort_ = static_cast<uint16_t>(database);
  appcPort_ = static_cast<uint16_t>(appc);
  if (!listening) throw std::runtime_error("the host did not start");
}

HostProcess::~HostProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  kill(pid_, SIGCONT);  // a stopped host takes the signal once it runs again
  int status = 0;
  waitpid(pid_, &status, 0);
}

void HostProcess::pause() { kill(pid_, SIGSTOP); }
void HostProcess::resume() { kill(pid_, SIGCONT); }

}  // namespace nvbench
