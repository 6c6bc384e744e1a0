// The installer's run from start to end, with windows or unattended.
#pragma once

#include <filesystem>
#include <optional>

namespace installer {

struct SetupOptions {
  std::filesystem::path source;
  bool unattended = false;
  std::optional<std::filesystem::path> destination;
  std::optional<std::filesystem::path> queryFolder;
  bool basicUser = false;
};

// The exit code: 0 when the installation completed.
int RunSetup(const SetupOptions& options);

// Removes the installation recorded in the log; asks first unless
// unattended. The exit code: 0 when everything was removed.
int RunRemoval(const std::filesystem::path& logFile, bool unattended);

}  // namespace installer
