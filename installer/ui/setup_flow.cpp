/*
 * Drives an installation or a removal from the command line's options. RunSetup opens the setup
 * list and works out default folders. It then either runs unattended, printing progress through
 * ConsoleView and taking each default answer, or walks the user through the welcome, begin and
 * disk-space windows. Both paths check the chosen folders with AcceptFolder, size the work with
 * Installation::diskSpace, run it, and let Finish turn the result into a final message and an exit
 * code. The Qt provider is installed only when windows are shown, and RunSetup and RunRemoval both
 * clear the provider at the end.
 */
#include "setup_flow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "installer/folders.h"
#include "installer/installation.h"
#include "installer/strings.h"
#include "platform/qt_ui.h"
#include "platform/ui.h"
#include "setup_windows.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// Progress and status lines on stdout; questions of the disk-space window
// are answered with Exit (there is nothing to install onto).
class ConsoleView : public InstallerView {
 public:
  // Status lines go straight to stdout, and hiding them does nothing.
  void showStatus(const std::string& text) override { std::printf("%s\n", text.c_str()); }
  void hideStatus() override {}
  void copyProgress(const std::string& destFile, int percent) override {
    // Progress reported without a file name is not printed.
    if (!destFile.empty()) std::printf("%3d%% %s\n", percent, destFile.c_str());
  }
  // Lists each short drive with its required, available and needed kilobytes, then always picks
  // Exit, so an unattended run that lacks space fails.
  DiskSpaceChoice diskSpaceShort(const std::vector<DriveSpace>& drives) override {
    std::printf("%s\n", Str(713).c_str());
    for (const auto& drive : drives) {
      std::printf("  %s: %s %s, %s %s, %s %s\n", drive.drive.c_str(), Str(709).c_str(),
                  DiskSpaceDialog::Kilobytes(drive.required).toStdString().c_str(), Str(710).c_str(),
                  DiskSpaceDialog::Kilobytes(drive.available).toStdString().c_str(), Str(711).c_str(),
                  DiskSpaceDialog::Kilobytes(drive.needed()).toStdString().c_str());
    }
    return DiskSpaceChoice::Exit;
  }
  void wait(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

// Every message carries a title made from string 1 and the product title.
int Ask(const std::string& title, const std::string& text, uint32_t style) {
  return platform::MessageBox(nullptr, text, Fmt(1, title), style);
}

// With HOME=/home/u, "~/nv" gives /home/u/nv, and without HOME the path is rooted at /. An empty,
// invalid or "?" folder falls back to the title under the program-files folder, which is also the
// default used when expanding any other value.
fs::path DefaultDestination(const SetupInfo& info) {
  std::string folder = info.defaultDir;
  if (folder.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / folder.substr(2);
  }
  if (folder.empty() || !IsValidDestinationFolder(folder) || folder == "?") return ProgramFilesFolder() / info.title;
  return ExpandDestinationFolder(folder, ProgramFilesFolder() / info.title);
}

// A folder given on the command line: made absolute, created when missing
// (the default answer), and refused when it is not valid or not writable.
bool AcceptFolder(const std::string& title, fs::path* folder) {
  std::error_code error;
  *folder = fs::absolute(*folder, error).lexically_normal();
  std::string text = folder->string();
  // lexically_normal can leave a trailing slash ("/opt/nv/." gives "/opt/nv/"), so it is dropped
  // here; a bare "/" is kept.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  *folder = text;
  switch (CheckFolder(text)) {
    case FolderCheck::Ok: return true;
    case FolderCheck::Invalid:
      Ask(title, Str(428) + "\n" + text + "\n\n" + Str(429), platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return false;
    case FolderCheck::NotWritable: Ask(title, Fmt(431, text), platform::MB_OK | platform::MB_ICONSTOP); return false;
    case FolderCheck::Missing: {
      if (Ask(title, Str(302) + "\n" + text + "\n" + Str(303), platform::MB_YESNO | platform::MB_ICONQUESTION) !=
          platform::IDYES)
        return false;
      // CreateFolders fills this with the levels it made. They are then removed in reverse order
      // of creation, so each folder is empty when its turn comes.
      std::vector<fs::path> created;
      if (!CreateFolders(*folder, &created)) {
        Ask(title, Fmt(430, text), platform::MB_OK | platform::MB_ICONSTOP);
        return false;
      }
      // Made here only to test it; the installation creates and logs it again.
      for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, error);
      return true;
    }
  }
  // Reached by none of the four checks above; it keeps every path returning a value.
  return false;
}

// Only a completed installation gives exit code 0; every other result shows its message and gives
// 1.
int Finish(const std::string& title, InstallResult result) {
  if (result == InstallResult::Completed) {
    Ask(title, Fmt(417, title), platform::MB_OK | platform::MB_ICONINFORMATION);
    return 0;
  }
  if (result == InstallResult::Aborted) {
    Ask(title, Fmt(412, title) + "\n\n" + Fmt(413, title), platform::MB_OK | platform::MB_ICONEXCLAMATION);
  } else if (result == InstallResult::Incomplete) {
    // Everything else is installed: say which part is missing and why it matters.
    Ask(title, Fmt(418, title) + "\n\n" + Str(3206), platform::MB_OK | platform::MB_ICONSTOP);
  } else {
    // A failed or any other result shows message 418 alone.
    Ask(title, Fmt(418, title), platform::MB_OK | platform::MB_ICONSTOP);
  }
  return 1;
}

int RunUnattended(const SetupList& list, InstallChoices choices) {
  const std::string& title = list.info().title;
  // Both folders must pass before anything is sized or installed, and the destination is checked
  // first.
  if (!AcceptFolder(title, &choices.destination) || !AcceptFolder(title, &choices.queryFolder))
    return Finish(title, InstallResult::Failed);
  ConsoleView view;
  Installation installation(list, view);
  const auto shortDrives = installation.diskSpace(choices);
  // ConsoleView always answers Exit, so any short drive ends the run as failed.
  if (!shortDrives.empty() && view.diskSpaceShort(shortDrives) == DiskSpaceChoice::Exit)
    return Finish(title, InstallResult::Failed);
  return Finish(title, installation.run(choices));
}

int RunWithWindows(const SetupList& list, InstallChoices choices) {
  const std::string& title = list.info().title;
  SetupBackground background(list.info().mainTitle);
  background.showMaximized();
  WelcomeDialog welcome(title, &background);
  // Leaving the welcome window ends with code 1 and no closing message.
  if (welcome.exec() != QDialog::Accepted) return 1;
  WindowView view(title, &background);
  // Built once; each pass of the loop only recomputes the space for the new choices.
  Installation installation(list, view);
  while (true) {
    // The window reopens with the last choices, so a refused folder or Change Drive brings the
    // user back with their earlier entries kept.
    BeginDialog begin(list.info(), choices, &background);
    if (begin.exec() != QDialog::Accepted) return 1;
    choices = begin.choices();
    // A refused folder has already shown its message, so the begin window comes back.
    if (!AcceptFolder(title, &choices.destination) || !AcceptFolder(title, &choices.queryFolder)) continue;
    const auto shortDrives = installation.diskSpace(choices);
    const DiskSpaceChoice choice = shortDrives.empty() ? DiskSpaceChoice::InstallNow : view.diskSpaceShort(shortDrives);
    if (choice == DiskSpaceChoice::Exit) return 1;
    // Any other choice, such as ChangeDrive, goes round the loop again.
    if (choice == DiskSpaceChoice::InstallNow) break;
  }
  return Finish(title, installation.run(choices));
}

}  // namespace

int RunSetup(const SetupOptions& options) {
  // An unattended run leaves the message-box provider as it is.
  if (!options.unattended) platform::InstallQtUi();
  const auto list = SetupList::Open(options.source);
  int code = 1;
  if (!list) {
    platform::MessageBox(nullptr, Str(506), Fmt(1, "Norvane"), platform::MB_OK | platform::MB_ICONSTOP);
  } else {
    InstallChoices choices;
    // Folders given on the command line win. Otherwise the list's default is used, and the query
    // folder defaults to Queries under the destination.
    choices.destination = options.destination.value_or(DefaultDestination(list->info()));
    choices.queryFolder = options.queryFolder.value_or(choices.destination / "Queries");
    choices.basicUser = options.basicUser;
    // A standard exception from either path shows message 507 and leaves the code at 1.
    try {
      code = options.unattended ? RunUnattended(*list, choices) : RunWithWindows(*list, choices);
    } catch (const std::exception&) {
      platform::MessageBox(nullptr, Str(507), Fmt(1, list->info().title), platform::MB_OK | platform::MB_ICONSTOP);
    }
  }
  // Runs on every path, so no provider is left installed after the run.
  platform::SetUiProvider(nullptr);
  return code;
}

int RunRemoval(const fs::path& logFile, bool unattended) {
  if (!unattended) platform::InstallQtUi();
  const std::string title = "Norvane";
  int code = 1;
  std::vector<std::string> failures;
  // Declining the confirmation ends with code 1 and no further message.
  if (Ask(title, Fmt(512, title), platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
    code = 1;
  } else if (!RemoveInstallation(logFile, &failures)) {
    Ask(title, Fmt(511, logFile.string()), platform::MB_OK | platform::MB_ICONSTOP);
  } else if (!failures.empty()) {
    std::string text = Str(510);
    for (const auto& failure : failures) text += "\n" + failure;
    Ask(title, text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  } else {
    Ask(title, Fmt(508, title), platform::MB_OK | platform::MB_ICONINFORMATION);
    code = 0;
  }
  platform::SetUiProvider(nullptr);
  return code;
}

}  // namespace installer
