/*
 * Keeps each user's count of failed sign-ons in a row, and a disabled flag, in a one-table SQLite
 * file of its own, keyed by the upper-cased user name. open creates the file and the table.
 * noteFailure, noteSuccess and clear each change one row, and of reads it back, giving zero
 * failures and not disabled for a user with no row.
 */
#include "storage/signon_standing.h"

#include "storage/host_types.h"
#include "storage/sqlite_util.h"

namespace hostemu::storage {

namespace {
constexpr const char* kStandingsFile = "signon.sqlite";
// Only sign-on bookkeeping writes here, a row at a time.
constexpr int kBusyMillis = 5000;
}  // namespace

std::unique_ptr<SignOnStandings> SignOnStandings::open(const std::filesystem::path& dataDir) {
  sqlite3* db = nullptr;
  const std::string path = (dataDir / kStandingsFile).string();
  // On failure SQLite may still hand back a handle, which must be closed; a null handle means it
  // could not even allocate one.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw HostError({"SQL0901", "SQL system error.", "Cannot open " + path + ": " + why});
  }
  std::unique_ptr<SignOnStandings> standings(new SignOnStandings(db));
  sqlite3_busy_timeout(db, kBusyMillis);
  execute(db, "PRAGMA journal_mode=WAL");
  execute(db, "CREATE TABLE IF NOT EXISTS standing(name TEXT PRIMARY KEY, failures INTEGER NOT NULL,"
              " disabled INTEGER NOT NULL)");
  return standings;
}

SignOnStandings::~SignOnStandings() { sqlite3_close_v2(db_); }

SignOnStanding SignOnStandings::of(const std::string& user) {
  Statement s(db_, "SELECT failures, disabled FROM standing WHERE name = ?");
  s.bind(1, upperAscii(user));
  if (!s.step()) return {};
  return {static_cast<int>(s.integer(0)), s.integer(1) != 0};
}

SignOnStanding SignOnStandings::noteFailure(const std::string& user, int disableAfter) {
  const std::string name = upperAscii(user);
  Statement(db_,
            "INSERT INTO standing(name, failures, disabled) VALUES(?1, 1, 0)"
            " ON CONFLICT(name) DO UPDATE SET failures = failures + 1")
      .bind(1, name)
      .run();
  // With disableAfter 3, the third failure in a row brings failures to 3 and sets disabled. A
  // later success resets only the count, never the flag.
  if (disableAfter > 0) {
    Statement(db_, "UPDATE standing SET disabled = 1 WHERE name = ? AND failures >= ?")
        .bind(1, name)
        .bindInt(2, disableAfter)
        .run();
  }
  return of(name);
}

void SignOnStandings::noteSuccess(const std::string& user) {
  // This also skips users with no row, so a success never creates one.
  if (of(user).failuresInARow == 0) return;  // nothing to write
  Statement(db_, "UPDATE standing SET failures = 0 WHERE name = ?").bind(1, upperAscii(user)).run();
}

void SignOnStandings::clear(const std::string& user) {
  Statement(db_, "DELETE FROM standing WHERE name = ?").bind(1, upperAscii(user)).run();
}

}  // namespace hostemu::storage
