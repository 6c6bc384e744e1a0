// Each user's sign-on standing: failed sign-ons in a row, and whether that
// disabled the user (only `hostemu users enable` lifts it). Kept in a file
// of its own beside the host database (signon.sqlite), so that noting a
// sign-on never waits for a writer of the data: a session's unit of work
// may hold the host database's write lock for as long as its client sends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace hostemu::storage {

struct SignOnStanding {
  int failuresInARow = 0;
  bool disabled = false;
};

class SignOnStandings {
 public:
  // Opens (creating when missing) the standings of a data directory.
  static std::unique_ptr<SignOnStandings> open(const std::filesystem::path& dataDir);
  ~SignOnStandings();
  SignOnStandings(const SignOnStandings&) = delete;
  SignOnStandings& operator=(const SignOnStandings&) = delete;

  SignOnStanding of(const std::string& user);
  // Counts a failed sign-on of an existing user and disables it once
  // `disableAfter` (> 0) failures in a row are reached; the new standing.
  SignOnStanding noteFailure(const std::string& user, int disableAfter);
  // A sign-on that succeeded: the count starts again.
  void noteSuccess(const std::string& user);
  // Forgets the user's standing: it may sign on again.
  void clear(const std::string& user);

 private:
  explicit SignOnStandings(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace hostemu::storage
