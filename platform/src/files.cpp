/*
 * Maps Windows paths onto this file system and back, and lists folders the way a Windows file
 * search does. Drive C is the root folder; D onward are the readable folders below /media/<user>
 * and then /mnt, each group in name order, and the list is rebuilt on every call. NativePath and
 * WindowsPath translate through that drive list. FindFiles splits a pattern into a folder part and
 * a name part, lists the folder and filters it with MatchesPattern, whose case-insensitive
 * wildcard matching is done by Glob. ReadFileHead reads the first bytes of a regular file.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The account name from the password database, falling back to $USER, or empty when neither is
// available.
std::string UserName() {
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

// Readable folders directly below a mount folder, in name order.
std::vector<fs::path> MountedFolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  // A missing or unreadable folder, or an iteration error, ends the list; an entry counts only
  // when it is a folder with read and search permission.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->is_directory(kind) && access(it->path().c_str(), R_OK | X_OK) == 0) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "*." asks for names without an extension; otherwise '*' and '?' match
// as usual, without regard to case.
bool Glob(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    // Greedy matching with one backtrack point: on a mismatch after a '*', the star takes one more
    // name character and matching resumes just after the star. For "Report.txt" against "*.TXT",
    // the star grows until the '.' lines up, and then "TXT" matches case-folded.
    if (p < pattern.size() && (pattern[p] == '?' || text::FoldCase(pattern[p]) == text::FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars, skipped above, match an empty rest, so "abc" matches "abc*".
  return p == pattern.size();
}

}  // namespace

std::vector<Drive> Drives() {
  // C is always the root; at most 23 more folders get the letters d to z, and any beyond those get
  // no letter.
  std::vector<Drive> drives{Drive{'c', "/"}};
  std::vector<fs::path> mounted = MountedFolders(fs::path("/media") / UserName());
  for (const fs::path& folder : MountedFolders("/mnt")) mounted.push_back(folder);
  char letter = 'd';
  for (const fs::path& folder : mounted) {
    if (letter > 'z') break;
    drives.push_back(Drive{letter++, folder});
  }
  return drives;
}

fs::path NativePath(std::string_view windowsPath) {
  std::string path(windowsPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  // Anything without a leading letter and colon comes back with only its backslashes turned into
  // slashes, relative paths included.
  if (path.size() < 2 || path[1] != ':' || !IsDriveLetter(path[0])) return fs::path(path);
  char letter = text::FoldCase(path[0]);
  std::string rest = path.substr(2);
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  for (const Drive& drive : Drives()) {
    // Example: "d:\photos\x.jpg" becomes "photos/x.jpg" below the root of drive d; "d:" alone
    // gives that root itself.
    if (drive.letter == letter) return rest.empty() ? drive.root : drive.root / rest;
  }
  // An unknown letter yields a path below "/nonexistent-drive-<letter>" instead of any drive's
  // root.
  return fs::path("/nonexistent-drive-" + std::string(1, letter)) / rest;
}

std::string WindowsPath(const fs::path& path) {
  std::string native = path.lexically_normal().string();
  // A relative path only has its separators swapped: "a/b" becomes "a\b".
  if (!path.is_absolute()) {
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
  }
  // The drive whose root holds the path most closely.
  Drive best{'c', "/"};
  for (const Drive& drive : Drives()) {
    std::string root = drive.root.string();
    // C is the fallback. Any other drive whose root equals the path or contains it replaces the
    // current choice, so when several match, the one later in the list wins.
    if (drive.letter != 'c' && (native == root || native.starts_with(root + "/"))) best = drive;
  }
  std::string rest = native.substr(best.root == "/" ? 1 : best.root.string().size());
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::replace(rest.begin(), rest.end(), '/', '\\');
  // Example: with drive d at "/mnt/usb", "/mnt/usb/a/b/" gives "D:\a\b", and "/etc" gives
  // "C:\etc".
  return std::string(1, static_cast<char>(best.letter - 'a' + 'A')) + ":\\" + rest;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*" || pattern == "*.*") return true;
  // For "*." a name must contain no dot and match the pattern without its final dot, so "readme"
  // matches and "a.txt" does not.
  if (pattern.size() >= 2 && pattern.ends_with(".") && pattern[pattern.size() - 2] == '*') {
    // "*." : names without an extension ("." and ".." count as such).
    if (name == "." || name == "..") return true;
    return name.find('.') == std::string_view::npos && Glob(name, pattern.substr(0, pattern.size() - 1));
  }
  return Glob(name, pattern);
}

std::vector<FoundFile> FindFiles(std::string_view windowsPattern) {
  std::string_view pattern = windowsPattern;
  std::string_view folder;
  // The folder part ends at the last slash or backslash, or is just "X:" for a drive-relative
  // pattern such as "C:*.txt".
  std::size_t separator = windowsPattern.find_last_of("/\\");
  if (separator != std::string_view::npos) {
    folder = windowsPattern.substr(0, separator + 1);
    pattern = windowsPattern.substr(separator + 1);
  } else if (windowsPattern.size() >= 2 && windowsPattern[1] == ':' && IsDriveLetter(windowsPattern[0])) {
    folder = windowsPattern.substr(0, 2);
    pattern = windowsPattern.substr(2);
  }
  // An empty name part asks for every entry.
  if (pattern.empty()) pattern = "*";
  // With no folder part the current folder is listed.
  fs::path native = folder.empty() ? fs::path(".") : NativePath(folder);
  std::error_code error;
  if (!fs::is_directory(native, error)) return {};
  std::vector<FoundFile> found;
  if (MatchesPattern(".", pattern)) found.push_back(FoundFile{".", true});
  fs::path absolute = fs::absolute(native, error).lexically_normal();
  bool atRoot = absolute == absolute.root_path();
  // ".." is offered only below the root, since the root has no parent.
  if (!atRoot && MatchesPattern("..", pattern)) found.push_back(FoundFile{"..", true});
  for (fs::directory_iterator it(native, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!MatchesPattern(name, pattern)) continue;
    std::error_code kind;
    found.push_back(FoundFile{name, it->is_directory(kind)});
  }
  // "." stays first because it is left out of the sort; ".." comes next and the rest follow by
  // folded name. stable_sort keeps listing order for names that fold the same.
  std::stable_sort(found.begin() + (found.size() && found[0].name == "." ? 1 : 0), found.end(),
                   [](const FoundFile& a, const FoundFile& b) {
                     if (a.name == "..") return b.name != "..";
                     if (b.name == "..") return false;
                     return text::Folded(a.name) < text::Folded(b.name);
                   });
  return found;
}

std::optional<std::string> ReadFileHead(const fs::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> head;
  // Only regular files are read; a folder, device or FIFO gives nullopt, just as a path that
  // cannot be opened does. A read error stops the loop and returns what was read so far, and an
  // empty file gives an empty string.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
      const ssize_t n = read(fd, bytes.data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    head = std::move(bytes);
  }
  close(fd);
  return head;
}

}  // namespace platform
