// Windows-style paths on Linux: "\" and "/" both separate folders, and a
// drive letter names one of the file-system roots the user can reach.
//
// Drives: "c" is the root "/" and always there; "d", "e", ... are the
// folders below /media/<user> and /mnt that the user can read (removable
// media and mounted shares), in name order, at most up to "z". So
// "C:\home\ann\Q" is /home/ann/Q, and "c:" alone is "/".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Drive {
  char letter = 'c';  // lower case
  std::filesystem::path root;
};

// The drives, "c" first.
std::vector<Drive> Drives();

// The Linux path of a Windows-style one: separators become "/", a leading
// "x:" (or "x:\") becomes the drive's root; a drive that does not exist
// maps to a path that does not either ("/nonexistent-drive-x"). A
// relative path stays relative.
std::filesystem::path NativePath(std::string_view windowsPath);

// A Linux path in Windows form: "C:\home\ann\Q" for /home/ann/Q (on a
// drive other than c when below its root); relative paths keep their
// names with "\" between them.
std::string WindowsPath(const std::filesystem::path& path);

// Entries of a folder that match a Windows pattern, without regard to case:
// "*" any run of characters, "?" one character, "*." names without a dot,
// "*.*" every name. The pattern is the last component of windowsPattern
// (a folder alone lists everything). "." and ".." are listed as Windows
// lists them (".." not at a root). Sorted by name, case-insensitively.
struct FoundFile {
  std::string name;
  bool isDirectory = false;
};
std::vector<FoundFile> FindFiles(std::string_view windowsPattern);

// Whether a name matches a pattern as FindFiles matches them.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The first bytes of a regular file (a link is followed to one), at most
// `limit` of them; nullopt for anything else (a FIFO, a device, a folder)
// or a file that cannot be read. Never blocks on what it opens, so that a
// hostile entry in a folder listing cannot stall the caller.
std::optional<std::string> ReadFileHead(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform
