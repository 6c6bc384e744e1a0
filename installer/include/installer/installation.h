// One installation run: the steps from the setup list to the program items,
// driven by the user's choices, asking its questions through message boxes
// and showing its progress through an InstallerView (the windows, or the
// console in unattended runs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/setup_list.h"
#include "installer/toolkit.h"

namespace installer {

// Space on one file system ("drive") for the files of a section.
struct DriveSpace {
  std::filesystem::path drive;  // mount point
  uint64_t required = 0;        // bytes, rounded up to allocation units
  uint64_t available = 0;
  uint64_t needed() const { return required > available ? required - available : 0; }
};

enum class DiskSpaceChoice { InstallNow, ChangeDrive, Exit };

class InstallerView {
 public:
  virtual ~InstallerView() = default;
  virtual void showStatus(const std::string& text) = 0;  // the message window
  virtual void hideStatus() = 0;
  virtual void copyProgress(const std::string& destFile, int percent) = 0;
  virtual DiskSpaceChoice diskSpaceShort(const std::vector<DriveSpace>& drives) = 0;
  // Waits while the windows stay responsive.
  virtual void wait(int milliseconds) = 0;
};

struct InstallChoices {
  std::filesystem::path destination;
  std::filesystem::path queryFolder;
  bool basicUser = false;
};

// Incomplete: everything was installed but the transfer interface (the
// router check found no router to match), so the product cannot reach a host.
enum class InstallResult { Completed, Incomplete, Failed, Aborted, ChangeDrive };

// The log of an installation in its destination folder.
inline constexpr const char* kLogName = "NVSETUP.LOG";
// The removal program, as installed in $(AppPath)\bin.
inline constexpr const char* kRemovalProgram = "nvunst";

class Installation {
 public:
  Installation(const SetupList& list, InstallerView& view) : list_(list), view_(view) {}

  // Space needed per drive by the chosen section, and the drives that fall
  // short (empty when there is enough everywhere).
  std::vector<DriveSpace> diskSpace(const InstallChoices& choices) const;

  // Every step after the Begin window. Messages are shown as they come;
  // the final message (417, or 418 / 412+413) is the caller's.
  InstallResult run(const InstallChoices& choices);

  // The section the choice installs, checked; message 426/427 on a bad line.
  std::optional<std::vector<FileLine>> filesOf(const std::string& section) const;

 private:
  enum class CopyOutcome { Done, Ignored, Aborted };
  CopyOutcome copyFiles(const std::vector<FileLine>& files, const InstallChoices& choices);
  CopyOutcome copyFile(const FileLine& file, const InstallChoices& choices);
  bool ensureFolder(const std::filesystem::path& folder);
  void registerFile(const FileLine& file, const std::filesystem::path& path);
  void countSharedFile(const std::filesystem::path& path, bool existedBefore);
  bool writeRegistryValue(const char* key, const char* name, const std::string& value);
  void createProgramItems();
  // False when the user aborted while its files were copied.
  bool updateTransferInterface(const InstallChoices& choices, bool* installed);
  std::optional<std::filesystem::path> installedNamed(const std::string& name) const;
  std::filesystem::path composerFolder(const InstallChoices& choices) const;
  void registerRemoval(const InstallChoices& choices);
  std::filesystem::path destinationOf(const FileLine& file, const InstallChoices& choices) const;
  std::optional<std::filesystem::path> installedHelp() const;
  std::filesystem::path namedFolderOf(const FileLine& file, const InstallChoices& choices) const;
  int ask(const std::string& text, uint32_t style) const;

  const SetupList& list_;
  InstallerView& view_;
  ActionLog log_;
  std::vector<std::filesystem::path> installed_;
};

// Removes what the log at `logFile` recorded, newest first. `failures`
// receives what could not be undone. False when the log cannot be read.
bool RemoveInstallation(const std::filesystem::path& logFile, std::vector<std::string>* failures);

}  // namespace installer
