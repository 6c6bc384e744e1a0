// The setup list reader on any bytes: file lines alone, and whole lists
// read through the profile layer, section by section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "installer/folders.h"
#include "installer/setup_list.h"
#include "installer/toolkit.h"

namespace {

// Kept for the whole run (never destroyed), so the exit handler can still
// remove it after the static objects are gone.
const std::filesystem::path& FuzzFolder() {
  static const std::filesystem::path* folder = [] {
    auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("nvsetup-fuzz-" + std::to_string(getpid())));
    std::filesystem::create_directories(*path);
    setenv("NORVANE_HOME", path->c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  if (const auto line = installer::ParseFileLine(text, &reason)) {
    installer::ExpandDestinationFolder(line->destFolder, "/opt/norvane");
  }
  installer::ParseFileDate(text);
  bool unpaired = false;
  installer::ParseActionLog(text, &unpaired);

  const auto& folder = FuzzFolder();
  std::ofstream(folder / "SETUP.LST", std::ios::binary | std::ios::trunc) << "[Setup]\nTitle=T\n" << text;
  if (const auto list = installer::SetupList::Open(folder)) {
    std::optional<installer::BadFileLine> bad;
    for (const char* section : {"FilesDev", "FilesRt", "XFer1"}) list->fileSection(section, &bad);
  }
  return 0;
}
