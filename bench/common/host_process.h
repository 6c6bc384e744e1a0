// The host stand-in program (bin/hostemu) with the sample database in a
// data directory of its own, run as a child process for a benchmark.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace nvbench {

class HostProcess {
 public:
  // Starts bin/hostemu beside the benchmark's folder and waits until it
  // listens; throws when it cannot be started.
  explicit HostProcess(const std::filesystem::path& dataDir);
  ~HostProcess();  // stops the host
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  uint16_t databasePort() const { return databasePort_; }
  uint16_t appcPort() const { return appcPort_; }

  // Stops the host process where it stands (it answers nothing, its
  // connections stay open) and lets it go on.
  void pause();
  void resume();

 private:
  pid_t pid_ = -1;
  uint16_t databasePort_ = 0;
  uint16_t appcPort_ = 0;
};

}  // namespace nvbench
