/*
 * Picks the data folder — NORVANE_HOME, else HOME/.local/share/norvane, else norvane in the temp
 * folder — and creates it and its windows and windows/system subfolders on every call, ignoring
 * creation errors.
 */
#include "platform/data_root.h"

#include <cstdlib>

namespace platform {

namespace fs = std::filesystem;

// Read on every call: tests point NORVANE_HOME at a fresh folder per test.
fs::path DataRoot() {
  fs::path root;
  if (const char* home = std::getenv("NORVANE_HOME"); home && *home) {
    root = home;
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    root = fs::path(user) / ".local" / "share" / "norvane";
  } else {
    root = fs::temp_directory_path() / "norvane";
  }
  std::error_code ignored;
  fs::create_directories(root, ignored);
  return root;
}

static fs::path Below(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder;
}

fs::path WindowsDirectory() { return Below(DataRoot() / "windows"); }
fs::path SystemDirectory() { return Below(WindowsDirectory() / "system"); }

}  // namespace platform
