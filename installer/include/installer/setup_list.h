// The setup list "SETUP.LST": a profile file in the installation source
// that names the application ([Setup] keys) and, in sections chosen by the
// caller, the files to install ("File1", "File2", ... up to the first
// missing number). Every file line is checked field by field before any
// file is touched; a broken line stops the installation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace installer {

inline constexpr const char* kSetupListName = "SETUP.LST";

// The [Setup] keys the installer uses.
struct SetupInfo {
  std::string title;          // Title
  std::string appExe;         // AppExe
  std::string defaultDir;     // DefaultDir
  bool forceUseDefDir = false;  // ForceUseDefDir == "1"
  std::string mainTitle;      // MainTitle
  bool flag = false;          // flag == "1"
};

enum class Registration { None, DllSelfRegister, ExeSelfRegister, Remote, RegistrationFile };

struct FileVersion {
  uint16_t parts[4] = {0, 0, 0, 0};
  auto operator<=>(const FileVersion&) const = default;
  std::string text() const;
};

// One file line, its ten fields checked.
struct FileLine {
  unsigned disk = 0;
  bool split = false;
  std::string sourceName;
  std::string destName;
  std::string destFolder;     // as written: a macro, a path, or "?"
  Registration registration = Registration::None;
  std::string registrationFile;  // for Registration::RegistrationFile
  bool shared = false;
  int64_t time = 0;           // seconds since the epoch, local time as written
  uint64_t size = 0;
  std::optional<FileVersion> version;
};

// A file line that breaks a rule: the section, the line as written and why.
struct BadFileLine {
  std::string section;
  std::string line;
  std::string reason;
};

// Parses "a.b.c.d" (four decimal numbers of at most 16 bits).
std::optional<FileVersion> ParseFileVersion(const std::string& text);
// Parses a date "M/D/YYYY" or "YYYY-MM-DD", optionally followed by a time
// "H:MM[:SS]" and "AM"/"PM"; two-digit years count from 1930.
std::optional<int64_t> ParseFileDate(const std::string& text);
// A file name without folder parts, wildcards or control characters.
bool IsValidFileName(const std::string& name);

// Checks one file line; the reason says which field broke which rule.
std::optional<FileLine> ParseFileLine(const std::string& line, std::string* reason);

class SetupList {
 public:
  // Reads the [Setup] keys; nullopt when the file is missing or has no
  // [Setup] section (the installer then shows its "corrupt or could not be
  // found" message).
  static std::optional<SetupList> Open(const std::filesystem::path& sourceDir);

  const SetupInfo& info() const { return info_; }
  const std::filesystem::path& sourceDir() const { return sourceDir_; }
  const std::filesystem::path& file() const { return file_; }

  // The lines of a file section, File1 up to the first missing number. The
  // first line that breaks a rule is returned in `bad` and ends the read.
  std::vector<FileLine> fileSection(const std::string& section, std::optional<BadFileLine>* bad) const;
  bool hasSection(const std::string& section) const;

 private:
  std::filesystem::path sourceDir_;
  std::filesystem::path file_;
  SetupInfo info_;
};

}  // namespace installer
