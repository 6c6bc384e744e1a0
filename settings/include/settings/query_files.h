// Where a query file named by a caller lives. Callers were written for a
// file system that ignores case and separates folders with "\": the
// composer saves SALES.QDX, and a caller asking for "sales" or
// "C:\Q\Sales.qdx" means that file. Every reader of query files (the query
// interface library, the add-in, batch runs) finds them through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

inline constexpr const char* kQueryFileExtension = ".qdx";

// The path a query file name stands for: ".qdx" is appended unless the
// name holds ".qdx" (in any case); a name without "\" or "/" is looked up
// in the folder of the key QdxPath (none: the working directory). Nothing
// is resolved on disk; see FindPathIgnoringCase.
std::string QueryFileName(std::string_view name);

// The Linux path of a Windows-style path whose components are matched
// without regard to case: "\" and "/" both separate folders, a drive letter
// names a drive (platform/files.h), and each component that does not exist
// as written is replaced by the one entry of its folder that equals it
// ignoring case (the first in name order when several do). Components
// that match nothing are kept as written, so the result names the file a
// creator would make.
std::filesystem::path FindPathIgnoringCase(std::string_view windowsPath);

// Both together: the existing query file a caller means, or the path it
// would have.
std::filesystem::path QueryFilePath(std::string_view name);

// The folder of the query files as a Linux path: the key QdxPath (blanks
// and a trailing separator dropped), or when it is empty the folder
// "queries" in the data root, created the first time it is asked for, so
// that a build that no installer set up saves and finds its queries in one
// place of the user's and never in the working directory.
std::filesystem::path QueryFolder();

}  // namespace settings
