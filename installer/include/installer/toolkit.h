// Our own stand-in for the setup toolkit library: platform kind, free disk
// space, allocation unit, file dates, running a program and waiting,
// self-registration of modules, program folders and links, and the action
// log that the removal program reads.
//
// Program folders and links are freedesktop entries: a folder is a
// directory below the applications folder ($XDG_DATA_HOME/applications, by
// default ~/.local/share/applications), a link a ".desktop" file in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

enum class WinPlatform { Windows95, WindowsNT };

// This system answers as Windows NT with the new shell: program items are
// links in program folders, never Program Manager groups.
WinPlatform GetWinPlatform();
bool fNTWithShell();

// Free bytes and the allocation unit of the file system holding `path`
// (or its nearest existing folder); 0 when it cannot be asked.
uint64_t DiskSpaceFree(const std::filesystem::path& path);
uint64_t AllocUnit(const std::filesystem::path& path);
// The device the path lives on, to group space by "drive"; and the mount
// point shown for that drive.
std::optional<uint64_t> DriveOf(const std::filesystem::path& path);
std::filesystem::path DriveRoot(const std::filesystem::path& path);

bool SetTime(const std::filesystem::path& file, int64_t time);

// Runs the program with its arguments (no shell) and waits; the exit code,
// or nullopt when it could not be started or did not end normally.
std::optional<int> SyncShell(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Loads the module and calls its "DllRegisterServer" (returns 0 on success).
enum class SelfRegisterResult { Ok, NotLoaded, NoEntry, Failed };
SelfRegisterResult DLLSelfRegister(const std::filesystem::path& module);

std::filesystem::path ApplicationsFolder();
// Where the program folder of that name lives (created or not).
std::filesystem::path ShellFolderPath(const std::string& folderName);
// A program folder below the applications folder; the path of the folder.
std::optional<std::filesystem::path> fCreateShellFolder(const std::string& folderName);
// A ".desktop" entry named after the item in the program folder. `command`
// runs with `arguments` (each quoted as freedesktop asks). The file path.
std::optional<std::filesystem::path> fCreateShellLink(const std::filesystem::path& folder, const std::string& itemName,
                                                      const std::filesystem::path& command,
                                                      const std::vector<std::string>& arguments);
bool fRemoveShellLink(const std::filesystem::path& link);

// The action log. Each action is opened with a key and data, gets notes,
// and is committed or aborted; the removal program undoes committed ones in
// reverse order. An existing log is appended to, so that a reinstallation
// into the same folder is undone together with the first installation.
//
// Line format (text, one record per line; '%', '|' and control characters
// of texts are %XX-escaped):
//   ACTION|<key>|<data>   KEY|<key>   NOTE|<text>   ERROR|<text>
//   WARNING|<text>        COMMIT      ABORT
// Records are written and flushed at once, so a log cut short by a crash
// still shows the action that was open.
//
// The log is sealed: after every record its SHA-256 digest is kept in the
// registry (`kLogSealKey`, a value named by the log's path), so that the
// removal program can refuse a log that anything but the installation has
// written to. An existing log that does not match its seal is not appended
// to: it is moved aside (NAME.unsealed) and a new log begins.
inline constexpr const char* kLogSealKey = "SOFTWARE\\Norvane\\Setup Logs";

class ActionLog {
 public:
  ~ActionLog();
  // False when the log cannot be opened for appending.
  bool EnableLogging(const std::filesystem::path& file);
  void DisableLogging();
  const std::filesystem::path& file() const { return file_; }

  // False (a pairing fault) when an action is already open.
  bool NewAction(const std::string& key, const std::string& data);
  bool ChangeActionKey(const std::string& key);
  void AddActionNote(const std::string& note);
  // False (a pairing fault) when no action is open.
  bool CommitAction();
  bool AbortAction();
  bool fWithinAction() const { return withinAction_; }
  void LogError(const std::string& text);
  void LogWarning(const std::string& text);
  void LogNote(const std::string& text);

 private:
  void write(const std::string& record, const std::string& text);
  std::filesystem::path file_;
  std::ofstream out_;
  bool withinAction_ = false;
};

// One committed action read back from a log.
struct LoggedAction {
  std::string key;
  std::string data;
  std::vector<std::string> notes;
};

// The committed actions of a log in their order; aborted ones are left out.
// `unpaired` is set when an action was neither committed nor aborted.
std::optional<std::vector<LoggedAction>> ReadActionLog(const std::filesystem::path& file, bool* unpaired);

// What a File action notes about the file it installed ("stamp SIZE
// TIME", the modification time in nanoseconds), so that the removal can
// tell a file the user changed or replaced since; empty for anything but a
// regular file (a link is not followed).
std::string FileStamp(const std::filesystem::path& file);
inline constexpr std::string_view kStampNote = "stamp ";

// Sealing the log as it stands (the log does it after every record);
// whether the log is exactly what was sealed; forgetting the seal once the
// removal is done.
void SealLog(const std::filesystem::path& file);
bool LogMatchesSeal(const std::filesystem::path& file);
void ForgetLogSeal(const std::filesystem::path& file);
std::vector<LoggedAction> ParseActionLog(const std::string& text, bool* unpaired);

}  // namespace installer
