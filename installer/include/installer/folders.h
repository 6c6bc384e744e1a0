// Folders of an installation: the folder macros of file lines mapped to
// folders under the data root (which stands in for the Windows folder), and
// the checks a folder typed by the user must pass.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

// True when `folder` begins with `macro`, compared without regard to case.
bool StartsWithMacro(const std::string& folder, const char* macro);

// A destination folder field: "?", a known macro with an optional path
// after it, or a path (relative, or absolute with a leading '\' or '/').
// Refused: unknown macros, drive letters, wildcard and control characters,
// and ".." parts (a file line never reaches above the folder it names).
bool IsValidDestinationFolder(const std::string& folder);

// The folder a file line's destination names, for the chosen application
// folder. '\' separates parts as '/' does.
std::filesystem::path ExpandDestinationFolder(const std::string& folder, const std::filesystem::path& appPath);

// The folder a destination field starts from: its macro's folder, the
// application folder for a relative field, the folder itself for an
// absolute one. Links below it must not lead out of it.
std::filesystem::path BaseFolder(const std::string& folder, const std::filesystem::path& appPath);

// The folders the macros stand for here.
std::filesystem::path ProgramFilesFolder();
std::filesystem::path CommonFilesFolder();

enum class FolderCheck { Ok, Invalid, Missing, NotWritable };

// A folder typed by the user: an absolute path of at most 240 characters
// without control characters; Missing when it does not exist; NotWritable
// when a small test file cannot be created and deleted in it.
FolderCheck CheckFolder(const std::string& folder);
// Creates the folder and the missing folders above it; `created` receives
// the folders made, outermost first (for the removal log).
bool CreateFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>* created);

}  // namespace installer
