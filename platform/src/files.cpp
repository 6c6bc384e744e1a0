#include "platform/files.h"

namespace platform {

std::vector<Drive> Drives() { return {Drive{'c', "/"}}; }
std::filesystem::path NativePath(std::string_view windowsPath) { return std::filesystem::path(windowsPath); }
std::string WindowsPath(const std::filesystem::path& path) { return path.string(); }
std::vector<FoundFile> FindFiles(std::string_view) { return {}; }
bool MatchesPattern(std::string_view, std::string_view) { return false; }

}  // namespace platform
