/*
 * Prepares the installer tests' surroundings: a temporary data root whose XDG data folder holds
 * the applications entries, and a source folder filled file by file, with SETUP.LST built from key
 * and section text.
 */
#include "fixtures.h"

#include <cstdlib>
#include <fstream>

namespace installer::testing {

namespace fs = std::filesystem;

InstallerHome::InstallerHome() { setenv("XDG_DATA_HOME", (home_.path() / "xdg").c_str(), 1); }
// Unsets instead of restoring any earlier value.
InstallerHome::~InstallerHome() { unsetenv("XDG_DATA_HOME"); }

SourceFolder::SourceFolder(const fs::path& folder) : folder_(folder) { fs::create_directories(folder_); }

void SourceFolder::addFile(const std::string& name, const std::string& content) const {
  std::ofstream(folder_ / name, std::ios::binary) << content;
}

void SourceFolder::addCopyOf(const fs::path& file) const {
  fs::copy_file(file, folder_ / file.filename(), fs::copy_options::overwrite_existing);
}

void SourceFolder::writeList(const std::string& setupKeys, const std::string& sections) const {
  std::ofstream(folder_ / "SETUP.LST") << setupKeys << "\n" << sections;
}

std::string Line(const std::string& name, const std::string& folder, const std::string& extra,
                 const std::string& version) {
  // extra must end with ',' since the date follows it directly; e.g. Line("a", "?") gives
  // 1,,a,a,?,,,2024-05-01 10:00:00,10, and a version adds ",version".
  return "1,," + name + "," + name + "," + folder + "," + extra + "2024-05-01 10:00:00,10" +
         (version.empty() ? "" : "," + version);
}

}  // namespace installer::testing
