/*
 * Carries out an install from a setup list. run reads the basic or full file section, creates the
 * destination and turns on the log there, then copies each file line through copyFile. After that
 * it writes App Paths values, product settings, the transfer interface files, program items and
 * the uninstall entry. Each change is recorded as a log action that is opened, given notes, then
 * committed or aborted, so that removal can undo it. installed_ collects each copied target and is
 * later searched by installedNamed and installedHelp; problems are shown to the user through ask.
 */
#include "installer/installation.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <unistd.h>

#include "installer/folders.h"
#include "installer/product.h"
#include "installer/strings.h"
#include "installer/version.h"
#include "platform/os.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSharedDllsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Prefixed to key names in log actions, so each logged key carries its root.
constexpr const char* kMachine = "HKEY_LOCAL_MACHINE\\";
// Room for the log and the temporary copy beside the largest file.
constexpr uint64_t kLogSpace = 64 * 1024;

// Lengths are compared first; then each byte is compared without regard to case.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// For example, 5000 bytes with a 4096 unit gives 8192; a unit of 0 leaves the size unchanged.
uint64_t RoundUp(uint64_t size, uint64_t unit) { return unit == 0 ? size : (size + unit - 1) / unit * unit; }

// The message of the first error bit VerInstallFile reported.
int CopyErrorMessage(uint32_t bits) {
  // Table order sets the priority, not bit value: WRITEPROT together with CANNOTCREATE gives 432.
  // Both delete bits share 439. With no listed bit, a leftover temporary file gives 438, otherwise
  // 444.
  static constexpr std::pair<uint32_t, int> kMessages[] = {
      {VIF_WRITEPROT, 432},        {VIF_FILEINUSE, 433},        {VIF_OUTOFSPACE, 434},
      {VIF_ACCESSVIOLATION, 435},  {VIF_SHARINGVIOLATION, 436}, {VIF_OUTOFMEMORY, 437},
      {VIF_CANNOTDELETE, 439},     {VIF_CANNOTDELETECUR, 439},  {VIF_CANNOTRENAME, 440},
      {VIF_CANNOTREADSRC, 441},    {VIF_CANNOTREADDST, 442},    {VIF_CANNOTCREATE, 443},
  };
  for (const auto& [bit, message] : kMessages) {
    if (bits & bit) return message;
  }
  return bits & VIF_TEMPFILE ? 438 : 444;
}

// Concatenates the parts NAME.1, NAME.2, ... of a split source file.
bool JoinSplitFile(const fs::path& firstPart, const fs::path& joined) {
  // Reads NAME.1, NAME.2, and so on until the first part that cannot be opened, so a gap ends the
  // join. The result is false when NAME.1 is missing or a write failed.
  std::ofstream out(joined, std::ios::binary | std::ios::trunc);
  int parts = 0;
  for (int number = 1;; ++number) {
    std::ifstream in(firstPart.string() + "." + std::to_string(number), std::ios::binary);
    if (!in) break;
    out << in.rdbuf();
    ++parts;
  }
  out.flush();
  return parts > 0 && static_cast<bool>(out);
}

// Whether `path`, with every link on its way resolved, stays below `folder`
// (whose own links count as its place).
bool StaysBelow(const fs::path& path, const fs::path& folder) {
  // weakly_canonical resolves the links along the existing part of each path. A relative path that
  // is empty, or whose first step is "..", means the path lies elsewhere. For example, /a/b/c
  // below /a gives "b/c" and passes, while /x gives "../x" and fails. A path equal to folder gives
  // "." and passes.
  std::error_code error;
  const fs::path real = fs::weakly_canonical(path, error);
  const fs::path base = fs::weakly_canonical(folder, error);
  const fs::path rel = real.lexically_relative(base);
  return !error && !rel.empty() && *rel.begin() != "..";
}

// A link in the source may only lead to another file of the source.
bool SourceLeavesFolder(const fs::path& source, const fs::path& sourceDir) {
  std::error_code error;
  // Only a link is checked; a plain file in the source counts as inside.
  return fs::is_symlink(source, error) && !StaysBelow(source, sourceDir);
}

// A destination is never a link, and no link in its folders leads out of
// the folder the file line names.
bool DestinationLeavesFolder(const fs::path& target, const fs::path& namedFolder) {
  std::error_code error;
  // The target's folder is checked rather than the target, which may not exist yet.
  return fs::is_symlink(target, error) || !StaysBelow(target.parent_path(), namedFolder);
}

// Opens the key for reading only to test that it exists, and closes the handle at once.
bool KeyExists(const std::string& key) {
  platform::HKEY handle = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), 0, platform::KEY_READ, &handle) !=
      platform::ERROR_SUCCESS)
    return false;
  platform::RegCloseKey(handle);
  return true;
}

}  // namespace

// Returns the id of the button the user chose; the box title is built from the setup list's title.
int Installation::ask(const std::string& text, uint32_t style) const {
  return platform::MessageBox(nullptr, text, Fmt(1, list_.info().title), style);
}

// A bad line is shown to the user with its section and text, and nullopt makes each caller stop
// before copying anything.
std::optional<std::vector<FileLine>> Installation::filesOf(const std::string& section) const {
  std::optional<BadFileLine> bad;
  auto files = list_.fileSection(section, &bad);
  if (bad) {
    ask(Str(426) + bad->section + "\n" + Str(427) + "\n" + bad->line, platform::MB_OK | platform::MB_ICONSTOP);
    return std::nullopt;
  }
  return files;
}

// The folder a file line names before any sub-folder of its own: the query
// folder, the folder of its macro, or the destination.
fs::path Installation::namedFolderOf(const FileLine& file, const InstallChoices& choices) const {
  if (file.destFolder == "?") return choices.queryFolder;
  return BaseFolder(file.destFolder, choices.destination);
}

// "?" places the file directly in the query folder; any other folder text is expanded below the
// chosen destination.
fs::path Installation::destinationOf(const FileLine& file, const InstallChoices& choices) const {
  if (file.destFolder == "?") return choices.queryFolder / file.destName;
  return ExpandDestinationFolder(file.destFolder, choices.destination) / file.destName;
}

// Lines of the section that cannot be read are skipped here. Files are grouped by DriveOf id, and
// an unknown drive shares id 0. A file adds only the amount by which it exceeds the file it
// replaces, after both sizes are rounded up to the allocation unit. For example, with a 4096 unit,
// an existing 3000 bytes (4096) and an incoming 10000 bytes (12288) add 8192. Only drives that are
// still short are returned, in id order.
std::vector<DriveSpace> Installation::diskSpace(const InstallChoices& choices) const {
  std::optional<BadFileLine> bad;
  const auto files = list_.fileSection(choices.basicUser ? kBasicSection : kFullSection, &bad);
  std::map<uint64_t, DriveSpace> drives;
  auto driveOf = [&](const fs::path& path) -> DriveSpace& {
    const uint64_t id = DriveOf(path).value_or(0);
    DriveSpace& drive = drives[id];
    // The root and free space are read once, on the first use of each drive.
    if (drive.drive.empty()) {
      drive.drive = DriveRoot(path);
      drive.available = DiskSpaceFree(path);
    }
    return drive;
  };
  uint64_t largest = 0;
  for (const auto& file : files) {
    const fs::path target = destinationOf(file, choices);
    std::error_code error;
    const uint64_t unit = AllocUnit(target);
    const uint64_t existing = fs::is_regular_file(target, error) ? RoundUp(fs::file_size(target, error), unit) : 0;
    const uint64_t incoming = RoundUp(file.size, unit);
    if (incoming > existing) driveOf(target).required += incoming - existing;
    largest = std::max(largest, incoming);
  }
  // The destination drive must also hold the largest file once more, for its temporary copy, plus
  // the log.
  driveOf(choices.destination).required += largest + kLogSpace;
  std::vector<DriveSpace> shortDrives;
  for (const auto& [id, drive] : drives) {
    if (drive.needed() > 0) shortDrives.push_back(drive);
  }
  return shortDrives;
}

// Each folder made is logged as its own action, so removal can delete it.
bool Installation::ensureFolder(const fs::path& folder) {
  std::vector<fs::path> created;
  if (!CreateFolders(folder, &created)) {
    ask(Fmt(430, folder.string()), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  for (const auto& path : created) {
    log_.NewAction("Folder", path.string());
    log_.AddActionNote(Str(2004));
    log_.CommitAction();
  }
  return true;
}

// Progress is shown before each file: with 4 files it reads 0, 25, 50 and 75, then 100 with no
// name. An ignored file does not stop the loop; only Aborted does.
Installation::CopyOutcome Installation::copyFiles(const std::vector<FileLine>& files, const InstallChoices& choices) {
  for (size_t index = 0; index < files.size(); ++index) {
    view_.copyProgress(destinationOf(files[index], choices).string(), static_cast<int>(index * 100 / files.size()));
    const CopyOutcome outcome = copyFile(files[index], choices);
    if (outcome == CopyOutcome::Aborted) return outcome;
  }
  view_.copyProgress({}, 100);
  return CopyOutcome::Done;
}

Installation::CopyOutcome Installation::copyFile(const FileLine& file, const InstallChoices& choices) {
  const fs::path target = destinationOf(file, choices);
  const fs::path folder = target.parent_path();
  // Failing to create the folder ends the whole copy rather than this file alone.
  if (!ensureFolder(folder)) return CopyOutcome::Aborted;
  fs::path sourceDir = list_.sourceDir();
  // A DISKn sub-folder is used when present; otherwise the file is read from the source folder
  // itself.
  if (file.disk > 1 && fs::is_directory(sourceDir / ("DISK" + std::to_string(file.disk))))
    sourceDir /= "DISK" + std::to_string(file.disk);
  std::error_code error;
  // Taken before any copy; it decides the write check, the version comparison and the shared-file
  // count.
  const bool existedBefore = fs::exists(target, error);
  log_.NewAction(file.shared ? "SharedFile" : "File", target.string());
  // Runs again after Retry, and after Ignore when the user then declines to skip the file.
  while (true) {
    int message = 0;
    bool upToDate = false;
    const fs::path source = sourceDir / file.sourceName;
    fs::path joined;
    if (file.split) {
      // The joined copy is built in the destination folder, with the process id in its name, and
      // is handed to VerInstallFile from there.
      joined = folder / ("~split-" + std::to_string(platform::ProcessId()) + "-" + file.destName);
      if (!JoinSplitFile(source, joined)) message = 403;
    } else if (!fs::exists(source, error)) {
      message = 403;
    } else if (SourceLeavesFolder(source, list_.sourceDir())) {
      message = 406;
    } else if (access(source.c_str(), R_OK) != 0) {
      message = 404;
    }
    if (message == 0 && DestinationLeavesFolder(target, namedFolderOf(file, choices))) message = 407;
    if (message == 0 && existedBefore && access(target.c_str(), W_OK) != 0) message = 405;
    // A version from the file line takes precedence over one read from the source. With both
    // versions, the file on disk is kept when its version is not lower. With neither, its
    // modification time must be no earlier than file.time. When only one side has a version, the
    // copy goes ahead and VerInstallFile decides.
    if (message == 0 && existedBefore) {
      const auto onDisk = ReadFileVersion(target);
      const auto incoming = file.version ? file.version : ReadFileVersion(file.split ? joined : source);
      if (onDisk && incoming) {
        upToDate = *onDisk >= *incoming;
      } else if (!onDisk && !incoming) {
        const auto written = fs::last_write_time(target, error);
        upToDate = !error && std::chrono::system_clock::to_time_t(fs::file_time_type::clock::to_sys(written)) >= file.time;
      }
    }
    if (message == 0 && !upToDate) {
      std::string temporary;
      const fs::path from = file.split ? folder : sourceDir;
      const std::string name = file.split ? joined.filename().string() : file.sourceName;
      // The first call runs without force; a difference only in language, code page or type is
      // then overridden by a forced second call that reuses the temporary name.
      uint32_t bits = VerInstallFile(0, name, file.destName, from, folder, &temporary);
      if (bits & (VIF_DIFFLANG | VIF_DIFFCODEPG | VIF_DIFFTYPE))
        bits = VerInstallFile(VIFF_FORCEINSTALL, name, file.destName, from, folder, &temporary);
      // A newer file on disk counts as up to date, not as an error.
      if (bits & VIF_SRCOLD) upToDate = true;
      else if (bits != 0) message = CopyErrorMessage(bits);
      if (!temporary.empty()) fs::remove(folder / temporary, error);
    }
    // The joined file is removed on every path, including errors and retries.
    if (!joined.empty()) fs::remove(joined, error);
    if (message == 0) {
      // The time is stamped only on a copied file; a file left in place keeps its own time.
      if (!upToDate) SetTime(target, file.time);
      log_.AddActionNote(Str(upToDate ? 2000 : 2001));
      break;
    }
    // The message about a link leaving the source names the source; every other message names the
    // target.
    const std::string subject = (message == 406 ? source : target).string();
    log_.LogError(Fmt(message, subject));
    const int answer = ask(Fmt(message, subject), platform::MB_ABORTRETRYIGNORE | platform::MB_ICONSTOP);
    if (answer == platform::IDRETRY) {
      log_.AddActionNote(Fmt(2011, Str(2101)));
      continue;
    }
    // Ignore asks whether to skip the file; on Yes, the file's action is aborted and the copy
    // moves on.
    if (answer == platform::IDIGNORE &&
        ask(Str(446), platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) == platform::IDYES) {
      log_.AddActionNote(Fmt(2011, Str(2102)));
      log_.AbortAction();
      return CopyOutcome::Ignored;
    }
    if (answer == platform::IDIGNORE) continue;
    log_.AddActionNote(Fmt(2011, Str(2100)));
    log_.AbortAction();
    return CopyOutcome::Aborted;
  }
  // Files left in place as up to date are also added to installed_, counted and registered, just
  // like copied ones.
  log_.AddActionNote(FileStamp(target));
  log_.CommitAction();
  installed_.push_back(target);
  if (file.shared) countSharedFile(target, existedBefore);
  registerFile(file, target);
  return CopyOutcome::Done;
}

// An existing count goes up by one. Without one, a file that was already there starts at 2,
// counting the user who placed it, and a new file starts at 1.
void Installation::countSharedFile(const fs::path& path, bool existedBefore) {
  const auto count = platform::RegReadDword(platform::HKEY_LOCAL_MACHINE, kSharedDllsKey, path.c_str());
  const uint32_t next = count ? *count + 1 : (existedBefore ? 2 : 1);
  platform::RegWriteDword(platform::HKEY_LOCAL_MACHINE, kSharedDllsKey, path.c_str(), next);
  log_.LogNote(path.string() + ": " + Fmt(2003, std::to_string(next)));
}

// An action is logged only when registration succeeds, so removal reverses only what was
// registered. Remote always fails with 900, and any other unknown kind gives 448, naming
// registrationFile.
void Installation::registerFile(const FileLine& file, const fs::path& path) {
  if (file.registration == Registration::None) return;
  view_.showStatus(Fmt(503, path.filename().string()));
  int failure = 0;
  switch (file.registration) {
    case Registration::DllSelfRegister: {
      const SelfRegisterResult result = DLLSelfRegister(path);
      if (result == SelfRegisterResult::Ok) {
        log_.NewAction("DllSelfRegister", path.string());
        log_.AddActionNote(Fmt(2208, path.string()));
        log_.CommitAction();
      }
      failure = result == SelfRegisterResult::NotLoaded ? 2200
                : result == SelfRegisterResult::NoEntry ? 2201
                : result == SelfRegisterResult::Failed  ? 2202
                                                        : 0;
      break;
    }
    case Registration::ExeSelfRegister: {
      const auto exitCode = SyncShell(path, {"/REGSERVER"});
      if (exitCode == 0) {
        log_.NewAction("ExeSelfRegister", path.string());
        log_.AddActionNote(Fmt(2208, path.string()));
        log_.CommitAction();
      }
      // No exit code (the program did not run) gives 2203, and a non-zero exit gives 2204.
      failure = !exitCode ? 2203 : *exitCode != 0 ? 2204 : 0;
      break;
    }
    case Registration::Remote: failure = 900; break;
    default: failure = 448; break;
  }
  view_.hideStatus();
  if (failure != 0) {
    const std::string text = failure == 448 ? Fmt(448, file.registrationFile) : Fmt(failure, path.string());
    log_.LogWarning(text);
    ask(text + "\n" + Fmt(447, path.filename().string()), platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
}

// A missing key is logged as its own RegKey action first, so removal can delete the key as well.
// The value's action is aborted when the write fails.
bool Installation::writeRegistryValue(const char* key, const char* name, const std::string& value) {
  if (!KeyExists(key)) {
    log_.NewAction("RegKey", std::string(kMachine) + key);
    log_.AddActionNote(Str(2005));
    log_.CommitAction();
  }
  log_.NewAction("RegValue", std::string(kMachine) + key + "|" + name);
  if (!platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key, name, value)) {
    log_.AbortAction();
    return false;
  }
  log_.AddActionNote(Str(2006));
  log_.CommitAction();
  return true;
}

// Looks through the full section for the line whose name matches the product program, ignoring
// case, and uses that line's folder; otherwise it uses the destination.
fs::path Installation::composerFolder(const InstallChoices& choices) const {
  // A basic user has no composer: AppPath still names where the full
  // product keeps it, so the add-in's message names a sensible place.
  std::optional<BadFileLine> bad;
  for (const auto& file : list_.fileSection(kFullSection, &bad)) {
    if (SameNameNoCase(file.destName, list_.info().appExe)) return destinationOf(file, choices).parent_path();
  }
  return choices.destination;
}

// Returns the first match in install order, comparing file names without regard to case.
std::optional<fs::path> Installation::installedNamed(const std::string& name) const {
  for (const auto& path : installed_) {
    if (SameNameNoCase(path.filename().string(), name)) return path;
  }
  return std::nullopt;
}

// The installed help file NVQUERY.HLP: a file of that name, or the folder
// of that name that holds its pages.
std::optional<fs::path> Installation::installedHelp() const {
  for (const auto& path : installed_) {
    for (fs::path p = path; p.has_relative_path() && p != p.parent_path(); p = p.parent_path()) {
      if (SameNameNoCase(p.filename().string(), "NVQUERY.HLP")) return p;
    }
  }
  return std::nullopt;
}

// Items are made only for programs that were installed. The group folder is logged only when it
// did not exist before, so removal will not delete a folder it did not create. A link that fails
// is reported and skipped.
void Installation::createProgramItems() {
  view_.showStatus(Str(502));
  const auto composer = installedNamed(list_.info().appExe);
  const auto sheet = installedNamed("nvsheet");
  const auto addIn = installedNamed("libnorvxl97.so");
  std::optional<fs::path> help = installedHelp();
  std::error_code error;
  // A help folder opens at its contents page.
  if (help && fs::is_directory(*help, error)) help = *help / "contents.html";
  std::vector<std::pair<std::string, std::pair<fs::path, std::vector<std::string>>>> items;
  if (composer) items.push_back({Str(3201), {*composer, {}}});
  // The spreadsheet opens with the add-in, so its menu is there at once.
  if (sheet) {
    std::vector<std::string> arguments;
    if (addIn) arguments = {"--addin", addIn->string()};
    items.push_back({Str(3205), {*sheet, arguments}});
  }
  if (help) items.push_back({Str(3202), {"/usr/bin/xdg-open", {help->string()}}});
  if (items.empty()) {
    view_.hideStatus();
    return;
  }
  const std::string group = list_.info().title;
  const bool folderExisted = fs::exists(ShellFolderPath(group), error);
  const auto folder = fCreateShellFolder(group);
  if (!folder) {
    view_.hideStatus();
    ask(Fmt(420, group), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  if (!folderExisted) {
    log_.NewAction("ShellFolder", folder->string());
    log_.AddActionNote(Str(2008));
    log_.CommitAction();
  }
  for (const auto& [name, command] : items) {
    const auto link = fCreateShellLink(*folder, name, command.first, command.second);
    if (!link) {
      ask(Fmt(419, name), platform::MB_OK | platform::MB_ICONEXCLAMATION);
      continue;
    }
    log_.NewAction("ShellLink", link->string());
    log_.AddActionNote(Str(2007));
    log_.CommitAction();
  }
  view_.hideStatus();
}

// A failed router check, or a section the list does not have, returns true with installed false,
// so the install goes on. Only a bad section or an aborted copy returns false. Files the user
// chose to skip still leave installed true.
bool Installation::updateTransferInterface(const InstallChoices& choices, bool* installed) {
  *installed = false;
  view_.showStatus(Str(3204));
  // The callback lets the view do its waiting while the check polls.
  const int16_t kind = CheckRouter([&](int milliseconds) { view_.wait(milliseconds); });
  view_.hideStatus();
  if (kind < 0) {
    log_.LogWarning(Str(RouterCheckMessage(kind)));
    ask(Str(RouterCheckMessage(kind)), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return true;
  }
  const std::string section = TransferInterfaceSection(kind);
  log_.LogNote("router check result " + std::to_string(kind) + ", transfer interface from " + section);
  if (!list_.hasSection(section)) return true;
  const auto files = filesOf(section);
  if (!files || copyFiles(*files, choices) == CopyOutcome::Aborted) return false;
  *installed = true;
  return true;
}

void Installation::registerRemoval(const InstallChoices& choices) {
  // No uninstall entry is written unless the removal program was installed; its command line
  // quotes both the program and the log.
  const auto remover = installedNamed(kRemovalProgram);
  if (!remover) return;
  const std::string key = kUninstallKey + list_.info().title;
  writeRegistryValue(key.c_str(), "DisplayName", Str(3200));
  writeRegistryValue(key.c_str(), "UninstallString",
                     "\"" + remover->string() + "\" \"" + (choices.destination / kLogName).string() + "\"");
}

InstallResult Installation::run(const InstallChoices& choices) {
  const auto files = filesOf(choices.basicUser ? kBasicSection : kFullSection);
  if (!files) return InstallResult::Failed;
  std::vector<fs::path> created;
  // The destination is made before logging starts because the log lives there; the folders made
  // are logged once logging is on.
  if (!CreateFolders(choices.destination, &created)) {
    ask(Fmt(430, choices.destination.string()), platform::MB_OK | platform::MB_ICONSTOP);
    return InstallResult::Failed;
  }
  const fs::path logFile = choices.destination / kLogName;
  if (!log_.EnableLogging(logFile)) {
    ask(Fmt(401, logFile.string()), platform::MB_OK | platform::MB_ICONSTOP);
    return InstallResult::Failed;
  }
  for (const auto& folder : created) {
    log_.NewAction("Folder", folder.string());
    log_.AddActionNote(Str(2004));
    log_.CommitAction();
  }
  if (!ensureFolder(choices.queryFolder)) return InstallResult::Failed;
  if (copyFiles(*files, choices) == CopyOutcome::Aborted) {
    log_.LogNote(Str(2013));
    log_.DisableLogging();
    return InstallResult::Aborted;
  }
  if (const auto program = installedNamed(list_.info().appExe)) {
    const std::string key = kAppPathsKey + list_.info().appExe;
    writeRegistryValue(key.c_str(), "", program->string());
    writeRegistryValue(key.c_str(), "Path", program->parent_path().string());
  }
  view_.showStatus(Str(3203));
  const auto folderOf = [&](const std::string& name, const fs::path& otherwise) {
    const auto found = installedNamed(name);
    return found ? found->parent_path() : otherwise;
  };
  // The composer folder falls back to where the full product would keep it, the help folder to the
  // destination.
  const ProductFolders folders{folderOf(list_.info().appExe, composerFolder(choices)),
                               installedHelp() ? installedHelp()->parent_path() : choices.destination,
                               choices.queryFolder};
  const bool settingsWritten = WriteProductSettings(folders, &log_);
  view_.hideStatus();
  if (!settingsWritten) {
    log_.DisableLogging();
    return InstallResult::Failed;
  }
  bool transferInterface = false;
  // A false result means the user aborted or a section was bad, so the run ends as Aborted after
  // the settings are written.
  if (!updateTransferInterface(choices, &transferInterface)) {
    log_.LogNote(Str(2013));
    log_.DisableLogging();
    return InstallResult::Aborted;
  }
  createProgramItems();
  registerRemoval(choices);
  // Without its transfer interface the product cannot reach a host: the
  // setup says so rather than that it completed.
  log_.LogNote(Str(transferInterface ? 2014 : 2015));
  log_.DisableLogging();
  return transferInterface ? InstallResult::Completed : InstallResult::Incomplete;
}

}  // namespace installer
