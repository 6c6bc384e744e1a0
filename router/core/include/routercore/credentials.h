// Whose credentials the router signs on with: NORVANE_USER and
// NORVANE_PASSWORD from the environment, else the credentials file
// "credentials.ini" in the data root:
//
//   [Signon]            used for every system ...
//   User=DEMO
//   Password=DEMO
//   [NORVHOST]          ... unless the system has a section of its own
//   User=...
//
// The file must be readable by its owner only (chmod 600); one that others
// may read is refused. A password is never logged, traced or shown.
#pragma once

#include <optional>
#include <string>

namespace routercore {

inline constexpr const char* kCredentialsFile = "credentials.ini";

struct Credentials {
  std::string user;
  std::string password;
  ~Credentials();  // wipes the password
};

// The credentials for a system; nullopt with `problem` set to a message
// for the user when there are none or the file is unsafe.
std::optional<Credentials> LoadCredentials(const std::string& system, std::string* problem);

// Tells the user about a problem the router cannot solve by itself (a
// message box captioned "Router", and the debug output).
void ReportToUser(const std::string& message);

}  // namespace routercore
