/*
 * Finds a user and password for a named system. It reads two environment variables first and
 * otherwise a profile file under the data root. The file is used only when the effective user owns
 * it and it grants no group or other permission. The system's own section is tried before the
 * shared Signon section. Credentials zeroes its password when destroyed.
 */
#include "routercore/credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/data_root.h"
#include "platform/debug.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace routercore {
namespace {

std::string ValueOf(const std::string& section, const char* key, const std::string& path) {
  return platform::ReadProfileString(section.c_str(), key, "", path.c_str());
}

}  // namespace

Credentials::~Credentials() {
  // The write goes through a volatile pointer so the zeroing is not dropped as a dead store.
  volatile char* p = password.data();
  for (std::size_t i = 0; i < password.size(); ++i) p[i] = 0;
}

std::optional<Credentials> LoadCredentials(const std::string& system, std::string* problem) {
  const char* user = std::getenv("NORVANE_USER");
  const char* password = std::getenv("NORVANE_PASSWORD");
  // Both variables must be set and the user must be non-empty. An empty password is accepted as
  // given.
  if (user != nullptr && password != nullptr && *user != '\0') return Credentials{user, password};

  const std::string path = (platform::DataRoot() / kCredentialsFile).string();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    *problem = "No sign-on credentials: set NORVANE_USER and NORVANE_PASSWORD, or write User= and Password= "
               "into " + path + " (readable only by you).";
    return std::nullopt;
  }
  // Another user's file could name any sign-on they like, or read back what
  // we keep there: only our own is used.
  if (info.st_uid != ::geteuid()) {
    *problem = "The credentials file " + path + " belongs to another user, so it is not used. "
               "Write your own (readable only by you, chmod 600).";
    return std::nullopt;
  }
  // Any group or other bit refuses the file, not only read. Mode 0640 or 0604 is refused and 0600
  // passes.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    *problem = "The credentials file " + path + " may be read by other users, so it is not used. "
               "Make it readable only by you (chmod 600).";
    return std::nullopt;
  }
  // A section with an empty User is passed over. An empty system name goes straight to Signon.
  for (const std::string& section : {system, std::string("Signon")}) {
    if (section.empty()) continue;
    Credentials found{ValueOf(section, "User", path), ValueOf(section, "Password", path)};
    if (!found.user.empty()) return found;
  }
  *problem = "The credentials file " + path + " names no user (section [Signon], key User).";
  return std::nullopt;
}

void ReportToUser(const std::string& message) {
  platform::OutputDebugString("[Router] " + message + "\n");
  platform::MessageBox(nullptr, message, "Router", platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace routercore
