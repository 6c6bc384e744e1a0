/*
 * Gives each test a private data root. The constructor makes a unique temporary folder and points
 * NORVANE_HOME at it, keeping any earlier value so the destructor can restore it before deleting
 * the folder and all its contents. The write and read helpers work on paths below that root.
 * LibDir, BinDir and SourceDir prefer a non-empty environment value over the folder fixed at build
 * time.
 */
#include "testsupport/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

TempHome::TempHome() {
  std::string pattern = (fs::temp_directory_path() / "norvane-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* old = std::getenv("NORVANE_HOME")) previous_ = old;
  setenv("NORVANE_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_) {
    setenv("NORVANE_HOME", previous_->c_str(), 1);
  } else {
    unsetenv("NORVANE_HOME");
  }
  // Deletion failures are collected in an error code rather than thrown from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path TempHome::write(const std::string& relativePath, const std::string& content) const {
  fs::path file = path_ / relativePath;
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the content is on disk by the
  // time the path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string TempHome::read(const std::string& relativePath) const { return ReadFile(path_ / relativePath); }

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

static fs::path FromEnv(const char* name, const char* buildDefault) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so NORVANE_LIB_PATH="" still gives the build's folder.
  return value && *value ? fs::path(value) : fs::path(buildDefault);
}

fs::path LibDir() { return FromEnv("NORVANE_LIB_PATH", NORVANE_BUILD_LIB_DIR); }
fs::path BinDir() { return FromEnv("NORVANE_BIN_PATH", NORVANE_BUILD_BIN_DIR); }
fs::path SourceDir() { return FromEnv("NORVANE_SOURCE_DIR", NORVANE_SOURCE_ROOT); }

}  // namespace testsupport
