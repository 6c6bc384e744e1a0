// A fresh data root for one test: NORVANE_HOME points at a new temporary
// folder for the object's lifetime, and the folder is removed afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the data root (creating folders), for fixtures.
  std::filesystem::path write(const std::string& relativePath, const std::string& content) const;
  std::string read(const std::string& relativePath) const;

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// A whole file's bytes ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& file);

// Folders of the build: from the test environment ctest sets (see
// NorvaneHelpers.cmake), else those of the build the test belongs to.
std::filesystem::path LibDir();
std::filesystem::path BinDir();
std::filesystem::path SourceDir();

}  // namespace testsupport
