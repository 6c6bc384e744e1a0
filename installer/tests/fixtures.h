// Shared pieces of the installer's tests: a data root and applications
// folder of their own, an installation source written file by file, and a
// view that records what the installation showed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "installer/installation.h"
#include "testsupport/temp_home.h"

namespace installer::testing {

// NORVANE_HOME and XDG_DATA_HOME in a fresh temporary folder.
class InstallerHome {
 public:
  InstallerHome();
  ~InstallerHome();
  const std::filesystem::path& path() const { return home_.path(); }
  std::filesystem::path applications() const { return home_.path() / "xdg" / "applications"; }
  const testsupport::TempHome& home() const { return home_; }

 private:
  testsupport::TempHome home_;
};

// An installation source below the data root: SETUP.LST from its parts
// and the files it names.
class SourceFolder {
 public:
  explicit SourceFolder(const std::filesystem::path& folder);
  const std::filesystem::path& path() const { return folder_; }
  void addFile(const std::string& name, const std::string& content) const;
  // A copy of a built module or program, under its own name.
  void addCopyOf(const std::filesystem::path& file) const;
  void writeList(const std::string& setupKeys, const std::string& sections) const;

 private:
  std::filesystem::path folder_;
};

inline constexpr const char* kSetupKeys = "[Setup]\nTitle=Norvane\nAppExe=nvquery\nDefaultDir=$(ProgramFiles)\\Norvane\n";

// A file line for a file of the source, with the date and size given.
std::string Line(const std::string& name, const std::string& folder, const std::string& extra = ",,",
                 const std::string& version = "");

class RecordingView : public InstallerView {
 public:
  void showStatus(const std::string& text) override { statuses.push_back(text); }
  void hideStatus() override {}
  void copyProgress(const std::string& destFile, int) override {
    if (!destFile.empty()) copied.push_back(destFile);
  }
  DiskSpaceChoice diskSpaceShort(const std::vector<DriveSpace>&) override { return DiskSpaceChoice::Exit; }
  void wait(int milliseconds) override { waited += milliseconds; }

  std::vector<std::string> statuses;
  std::vector<std::string> copied;
  int waited = 0;
};

}  // namespace installer::testing
