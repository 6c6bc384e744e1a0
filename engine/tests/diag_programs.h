// Programs the diagnostics and trace tests run beside themselves: the
// monitor, the host stand-in and the router's setup tool.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace difftest {

struct ProgramRun {
  int status = -1;
  std::string output;
};

// A program started with its standard output on a pipe; stopped with
// SIGTERM when the object goes.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe(ends) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    output_ = fdopen(ends[0], "r");
  }
  ~StartedProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
    if (output_ != nullptr) std::fclose(output_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // The next line of output without its line feed; empty at the end.
  // Blocks until the program writes one or ends.
  std::string ReadLine() {
    char line[1024] = {};
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string ReadAll() {
    std::string text;
    for (std::string line = ReadLine(); !line.empty() || !std::feof(output_); line = ReadLine()) text += line + "\n";
    return text;
  }
  int Wait() {
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

// Runs a program to its end.
inline ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  StartedProgram program(arguments);
  ProgramRun run;
  run.output = program.ReadAll();
  run.status = program.Wait();
  return run;
}

}  // namespace difftest
