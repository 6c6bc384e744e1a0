/*
 * Implements the installer's system helpers for a POSIX system. Free space, allocation unit and a
 * device number that plays the part of a drive come from statvfs and stat on the nearest existing
 * ancestor, so paths not yet created can be asked about. Shell folders and links become folders
 * and .desktop files under the XDG applications folder. ActionLog appends '|'-separated records
 * and, after each one, stores the file's SHA-256 in the registry under kLogSealKey, which
 * LogMatchesSeal later compares against. ParseActionLog reads the records back and keeps only
 * actions that reached COMMIT.
 */
#include "installer/toolkit.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "platform/file_replacement.h"
#include "platform/module.h"
#include "platform/os.h"
#include "platform/percent_escape.h"
#include "platform/registry.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// Climbs from the absolute path to the first part that exists, e.g. /home/u/new/dir with only
// /home/u present gives /home/u. The loop stops at the root, whose parent is itself, and on the
// empty path fs::absolute returns when it fails.
fs::path NearestExisting(fs::path path) {
  std::error_code error;
  path = fs::absolute(path, error);
  while (!path.empty() && !fs::exists(path, error) && path != path.parent_path()) path = path.parent_path();
  return path;
}

// Asking the nearest existing ancestor lets a destination be measured before it is created;
// nullopt when statvfs fails.
std::optional<struct statvfs> FileSystemOf(const fs::path& path) {
  struct statvfs info {};
  if (statvfs(NearestExisting(path).c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Log fields are separated by '|'.
std::string Escape(const std::string& text) { return platform::PercentEscape(text, "|"); }

// A damaged escape in a log written by hand is kept as it stands.
std::string Unescape(const std::string& text) { return platform::PercentUnescape(text).value_or(text); }

// A freedesktop Exec argument: quoted, with '"', '`', '$' and '\' escaped,
// and '%' doubled so that it is not taken for a field code.
std::string DesktopExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    // Two levels of escaping apply. The quoting rule makes '\' into '\\' and '"' into '\"', then
    // the value's own escaping doubles each backslash. So '\' ends as four backslashes and '"' as
    // two backslashes and the quote, e.g. a"b becomes "a\\"b".
    if (c == '\\') quoted += "\\\\\\";
    else if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// A value of a desktop entry key: one line, backslashes escaped.
std::string DesktopValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Line breaks are dropped because a key's value ends with its line; each backslash is doubled,
    // so C:\x is stored as C:\\x.
    if (c == '\n' || c == '\r') continue;
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A file name for an item or folder: letters and digits in lower case, the
// rest '-'.
std::string EntryName(const std::string& name) {
  std::string entry;
  for (const char c : name)
    entry += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
  // An empty name would give a file called only ".desktop", or the applications folder itself, so
  // it becomes "-".
  return entry.empty() ? "-" : entry;
}

}  // namespace

WinPlatform GetWinPlatform() { return WinPlatform::WindowsNT; }
bool fNTWithShell() { return true; }

uint64_t DiskSpaceFree(const fs::path& path) {
  const auto info = FileSystemOf(path);
  // Blocks free to unprivileged users times the fragment size, widened to 64 bits before
  // multiplying, e.g. 1000 × 4096 = 4096000 bytes. It is 0 when statvfs fails, so an unreadable
  // file system looks full.
  return info ? uint64_t{info->f_bavail} * info->f_frsize : 0;
}

uint64_t AllocUnit(const fs::path& path) {
  const auto info = FileSystemOf(path);
  return info ? uint64_t{info->f_bsize} : 0;
}

// Two paths with equal device numbers lie on one file system.
std::optional<uint64_t> DriveOf(const fs::path& path) {
  struct stat info {};
  if (stat(NearestExisting(path).c_str(), &info) != 0) return std::nullopt;
  return uint64_t{info.st_dev};
}

fs::path DriveRoot(const fs::path& path) {
  fs::path at = NearestExisting(path);
  const auto drive = DriveOf(at);
  while (at != at.parent_path() && DriveOf(at.parent_path()) == drive) at = at.parent_path();
  return at;
}

bool SetTime(const fs::path& file, int64_t time) {
  std::error_code error;
  // time is seconds since the Unix epoch; it passes through system_clock because the file clock
  // has its own epoch. Errors come back as false rather than thrown.
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(time)), error);
  return !error;
}

std::optional<int> SyncShell(const fs::path& program, const std::vector<std::string>& arguments) {
  return platform::RunProgram(program, arguments);
}

// Calls the module's DllRegisterServer if it exports one: zero maps to Ok, anything else to
// Failed, and a missing symbol gives NoEntry. A loaded library is unloaded before returning on
// every path.
SelfRegisterResult DLLSelfRegister(const fs::path& module) {
  const auto handle = platform::LoadLibrary(module.string());
  if (handle == nullptr) return SelfRegisterResult::NotLoaded;
  using RegisterProc = long (*)();
  const auto entry = platform::GetProc<RegisterProc>(handle, "DllRegisterServer");
  SelfRegisterResult result = SelfRegisterResult::NoEntry;
  if (entry != nullptr) result = entry() == 0 ? SelfRegisterResult::Ok : SelfRegisterResult::Failed;
  platform::FreeLibrary(handle);
  return result;
}

fs::path ApplicationsFolder() {
  // XDG_DATA_HOME counts only when absolute; otherwise $HOME/.local/share is used, or /tmp when
  // HOME is unset.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') return fs::path(data) / "applications";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "applications";
}

fs::path ShellFolderPath(const std::string& folderName) { return ApplicationsFolder() / EntryName(folderName); }

std::optional<fs::path> fCreateShellFolder(const std::string& folderName) {
  const fs::path folder = ShellFolderPath(folderName);
  std::error_code error;
  fs::create_directories(folder, error);
  // Checking afterwards makes an already present folder a success and a file in the way a failure.
  if (!fs::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::optional<fs::path> fCreateShellLink(const fs::path& folder, const std::string& itemName, const fs::path& command,
                                         const std::vector<std::string>& arguments) {
  std::string exec = DesktopExecArgument(command.string());
  // Each argument is quoted on its own, so spaces inside one do not split it.
  for (const auto& argument : arguments) exec += " " + DesktopExecArgument(argument);
  // Names that EntryName maps alike, such as "Norvane 32" and "norvane-32", give one file name.
  const fs::path link = folder / (EntryName(itemName) + ".desktop");
  const std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + DesktopValue(itemName) +
                            "\nExec=" + exec + "\nPath=" + DesktopValue(command.parent_path().string()) +
                            "\nTerminal=false\nCategories=Office;\n";
  std::string error;
  const auto replacement = platform::FileReplacement::Begin(link, &error);
  // A failure to begin, write or commit the replacement gives nullopt; the reason in error is not
  // passed on.
  if (!replacement || !replacement->write(entry, &error) || !replacement->commit(&error)) return std::nullopt;
  return link;
}

bool fRemoveShellLink(const fs::path& link) {
  std::error_code error;
  // True when the link is gone, whether removed now or already absent.
  return fs::remove(link, error) || !fs::exists(link, error);
}

namespace {

// The hex SHA-256 of the file's bytes; empty when it cannot be read.
std::string FileDigest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return {};
  }
  char buffer[8192];
  bool ok = true;
  // The last short read sets eof and fail, but gcount still counts its bytes, so they are hashed
  // before the loop ends.
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    if (in.gcount() > 0) ok = EVP_DigestUpdate(context, buffer, static_cast<std::size_t>(in.gcount())) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A read error or a failed final step gives an empty string, which LogMatchesSeal never accepts.
  ok = ok && !in.bad() && EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Two lowercase hex digits per byte, high half first, e.g. 0xA3 gives "a3"; SHA-256 yields 64
    // characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string SealName(const fs::path& file) {
  std::error_code error;
  // Normalizing makes ./a/../LOG and the full path to LOG name the same registry value; links are
  // not resolved.
  return fs::absolute(file, error).lexically_normal().string();
}

}  // namespace

void SealLog(const fs::path& file) {
  platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, kLogSealKey, SealName(file).c_str(), FileDigest(file));
}

bool LogMatchesSeal(const fs::path& file) {
  const auto seal = platform::RegReadString(platform::HKEY_LOCAL_MACHINE, kLogSealKey, SealName(file).c_str());
  const std::string digest = FileDigest(file);
  // Matches only when a seal exists, the file can be read, and its digest equals the stored one.
  return seal && !digest.empty() && *seal == digest;
}

void ForgetLogSeal(const fs::path& file) {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kLogSealKey, 0, platform::KEY_ALL_ACCESS, &key) !=
      platform::ERROR_SUCCESS)
    return;
  platform::RegDeleteValue(key, SealName(file).c_str());
  platform::RegCloseKey(key);
}

std::string FileStamp(const fs::path& file) {
  struct stat info {};
  // lstat does not follow links, so a link, like anything but a regular file, gives an empty
  // stamp.
  if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const long long nanoseconds = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  // Size, then modification time in nanoseconds, e.g. 12 bytes at 1714557600 s and 5 ns give "12
  // 1714557600000000005"; a change to either gives a different stamp.
  return std::string(kStampNote) + std::to_string(info.st_size) + " " + std::to_string(nanoseconds);
}

ActionLog::~ActionLog() { DisableLogging(); }

bool ActionLog::EnableLogging(const fs::path& file) {
  out_.close();
  out_.clear();
  std::error_code error;
  // symlink_status makes even a dangling link at the log's name count as present; it cannot be
  // digested, so it is moved aside.
  if (fs::exists(fs::symlink_status(file, error)) && !LogMatchesSeal(file)) {
    // Whatever wrote this log, it was not an installation: its actions are
    // never undone, and none of ours are added to it.
    fs::rename(file, file.string() + ".unsealed", error);
    // If the unsealed log cannot be moved aside, logging stays off rather than appending to it.
    if (error) return false;
  }
  // Append mode, so a sealed log from an earlier run is continued.
  out_.open(file, std::ios::app);
  file_ = file;
  withinAction_ = false;
  return out_.is_open();
}

void ActionLog::DisableLogging() {
  out_.close();
  withinAction_ = false;
}

void ActionLog::write(const std::string& record, const std::string& text) {
  if (!out_.is_open()) return;
  // The record name is followed by '|' and the text; the bar is left out for empty text except on
  // NOTE, e.g. "COMMIT" but "NOTE|".
  out_ << record << (text.empty() && record != "NOTE" ? "" : "|" + text) << '\n';
  out_.flush();
  // Resealing after every flushed record keeps the stored digest equal to the whole log, so any
  // change made by another writer breaks the match.
  SealLog(file_);
}

bool ActionLog::NewAction(const std::string& key, const std::string& data) {
  // Only one action may be open; a second NewAction before CommitAction or AbortAction writes
  // nothing and returns false.
  if (withinAction_) return false;
  withinAction_ = true;
  // Escaping keeps a '|' inside the key or data from splitting the record.
  write("ACTION", Escape(key) + "|" + Escape(data));
  return true;
}

bool ActionLog::ChangeActionKey(const std::string& key) {
  if (!withinAction_) return false;
  write("KEY", Escape(key));
  return true;
}

// Written whether or not an action is open. LogNote writes the same NOTE record, so inside an
// action it also becomes one of its notes.
void ActionLog::AddActionNote(const std::string& note) { write("NOTE", Escape(note)); }

bool ActionLog::CommitAction() {
  if (!withinAction_) return false;
  withinAction_ = false;
  write("COMMIT", "");
  return true;
}

bool ActionLog::AbortAction() {
  if (!withinAction_) return false;
  withinAction_ = false;
  write("ABORT", "");
  return true;
}

void ActionLog::LogError(const std::string& text) { write("ERROR", Escape(text)); }
void ActionLog::LogWarning(const std::string& text) { write("WARNING", Escape(text)); }
void ActionLog::LogNote(const std::string& text) { write("NOTE", Escape(text)); }

// Collects committed actions in log order and drops aborted ones. unpaired must not be null. It is
// set when an ACTION opens inside another (the earlier one is lost), when COMMIT or ABORT comes
// with none open, or when the text ends inside an action. ERROR and WARNING lines are skipped.
std::vector<LoggedAction> ParseActionLog(const std::string& text, bool* unpaired) {
  std::vector<LoggedAction> actions;
  std::optional<LoggedAction> open;
  *unpaired = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto bar = line.find('|');
    const std::string record = line.substr(0, bar);
    // A line with no '|' gets an empty rest, so "NOTE" and "NOTE|" both give an empty note.
    const std::string rest = bar == std::string::npos ? "" : line.substr(bar + 1);
    if (record == "ACTION") {
      if (open) *unpaired = true;
      // Only this first '|' splits key from data; data keeps later bars, as in
      // Profile|file|section|key.
      const auto split = rest.find('|');
      open = LoggedAction{Unescape(rest.substr(0, split)),
                          split == std::string::npos ? "" : Unescape(rest.substr(split + 1)), {}};
    } else if (record == "KEY" && open) {
      open->key = Unescape(rest);
    } else if (record == "NOTE" && open) {
      open->notes.push_back(Unescape(rest));
    } else if (record == "COMMIT" || record == "ABORT") {
      if (!open) {
        *unpaired = true;
      } else if (record == "COMMIT") {
        actions.push_back(std::move(*open));
      }
      open.reset();
    }
  }
  if (open) *unpaired = true;
  return actions;
}

std::optional<std::vector<LoggedAction>> ReadActionLog(const fs::path& file, bool* unpaired) {
  std::ifstream in(file, std::ios::binary);
  // nullopt only when the file cannot be opened; otherwise the whole file is parsed in memory.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseActionLog(text.str(), unpaired);
}

}  // namespace installer
