// hostemu: the host stand-in as a program.
//
//   hostemu --data DIR [--sample] [--db-port N] [--appc-port N] [--max-signon-failures N]   serve
//   hostemu --data DIR users add|remove|list|enable [NAME]           user profiles
//   hostemu --data DIR load LIB/FILE[(MBR)] FILE.csv --fields "..."  one's own data
//
// Serving prints "database-server 127.0.0.1:N" and "appc 127.0.0.1:N" once
// listening; SIGINT or SIGTERM stops it.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "admin/member_load.h"
#include "cli/program.h"
#include "host.h"
#include "storage/database.h"
#include "storage/signon_standing.h"
#include "storage/users.h"

namespace {

// Serving defaults. main sets them before the options are registered, so help shows 8471 and 8476,
// and a free port needs an explicit 0.
constexpr uint16_t kDefaultDatabasePort = 8471;
constexpr uint16_t kDefaultAppcPort = 8476;

// The signals are blocked before the Host is built, so threads it starts inherit the mask. The
// main thread then waits for one signal with sigwait. If start() throws, the exception leaves
// Serve, and the Host destructor runs.
int Serve(hostemu::HostOptions options) {
  // Signals are taken by sigwait below, so every thread must block them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // With both signals blocked in every thread, none takes the default action of terminating the
  // process; sigwait receives them instead.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  hostemu::Host host(options);
  host.start();
  // These are the ports actually bound, which differ from the options when 0 was asked for.
  // Flushing lets a parent reading through a pipe see both lines at once.
  std::printf("database-server 127.0.0.1:%u\nappc 127.0.0.1:%u\n", host.databasePort(), host.appcPort());
  std::fflush(stdout);

  int received = 0;
  // Returns on the first SIGINT or SIGTERM; which one arrived is not used.
  sigwait(&stopSignals, &received);
  std::fprintf(stderr, "hostemu: stopping\n");
  host.stop();
  return 0;
}

// One line from the terminal without echo (asked twice), or from stdin
// when it is not a terminal. A password is never taken from the command
// line, where other users could read it.
std::string ReadPassword(const std::string& user) {
  // When stdin is not a terminal, one line is read without confirmation, and end of input with no
  // line fails. An empty line comes back empty, and Users rejects it.
  if (!isatty(STDIN_FILENO)) {
    std::string line;
    if (!std::getline(std::cin, line)) throw cli::Failure("no password on stdin");
    return line;
  }
  // saved holds the settings to restore; the copy differs only in having ECHO cleared.
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  std::string first;
  std::string second;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::fprintf(stderr, "Password for %s: ", user.c_str());
  std::getline(std::cin, first);
  std::fprintf(stderr, "\nAgain: ");
  std::getline(std::cin, second);
  std::fprintf(stderr, "\n");
  // Echo is restored before the comparison, so a mismatch still leaves the terminal echoing.
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  if (first != second) throw cli::Failure("the two passwords differ; nothing changed");
  return first;
}

// Any error from create_directories is discarded here; opening the database is the next step
// either way.
std::unique_ptr<hostemu::storage::Database> OpenData(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  return hostemu::storage::Database::open(dataDir);
}

// list needs no name; the other actions require one. Any action other than list, enable or remove
// falls through to adding a user. Names are printed in upper case.
int Users(const std::string& dataDir, const std::string& action, const std::string& name) {
  auto db = OpenData(dataDir);
  if (action == "list") {
    for (const std::string& user : hostemu::storage::userNames(*db)) std::printf("%s\n", user.c_str());
    return 0;
  }
  if (name.empty()) throw cli::Failure("users " + action + " needs a user name");
  if (action == "enable") {
    if (!hostemu::storage::lookupUser(*db, name)) throw cli::Failure("there is no user " + name);
    // enable requires an existing user and only clears that user's sign-on standing in the same
    // data folder; the password stays as it was.
    hostemu::storage::SignOnStandings::open(dataDir)->clear(name);
    std::printf("user %s may sign on again\n", hostemu::storage::upperAscii(name).c_str());
    return 0;
  }
  if (action == "remove") {
    if (!hostemu::storage::removeUser(*db, name)) throw cli::Failure("there is no user " + name);
    std::printf("removed user %s\n", hostemu::storage::upperAscii(name).c_str());
    return 0;
  }
  // The password is asked for only after the name check, and the prompt shows the upper-cased
  // name.
  const std::string password = ReadPassword(hostemu::storage::upperAscii(name));
  if (password.empty()) throw cli::Failure("an empty password is not accepted");
  hostemu::storage::createUser(*db, name, password);
  std::printf("user %s can sign on\n", hostemu::storage::upperAscii(name).c_str());
  return 0;
}

// The member name and field list are parsed before the CSV is opened and before OpenData runs. A
// bad --fields value therefore fails without creating the data folder.
int Load(const std::string& dataDir, const std::string& target, const std::string& csvPath,
         const std::string& fieldList, int ccsid) {
  const auto member = hostemu::admin::ParseMemberName(target);
  const auto fields = hostemu::admin::ParseFieldList(fieldList, ccsid);
  std::ifstream csv(csvPath, std::ios::binary);
  if (!csv) throw cli::Failure("cannot read " + csvPath);
  auto db = OpenData(dataDir);
  const auto summary = hostemu::admin::LoadCsvIntoMember(*db, member, fields, csv);
  // When the load made a new file, only "(new file)" is printed, even though its member is new
  // too.
  std::printf("loaded %lld rows into %s/%s(%s)%s\n", summary.rows, member.library.c_str(), member.file.c_str(),
              member.member.c_str(),
              summary.createdFile ? " (new file)" : summary.createdMember ? " (new member)" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The host stand-in: a database server and an APPC endpoint over a SQLite host database.",
               "hostemu"};
  hostemu::HostOptions options;
  options.databasePort = kDefaultDatabasePort;
  options.appcPort = kDefaultAppcPort;
  std::string dataDir;
  app.add_option("--data", dataDir, "folder of the host database (created when missing)")->required();
  app.add_flag("--sample", options.sample,
               "fill an empty data folder with the sample database (libraries, files, user DEMO/DEMO)");
  app.add_option("--db-port", options.databasePort, "port of the database server (0: any free port)")
      ->check(cli::kPort)
      ->capture_default_str();
  app.add_option("--appc-port", options.appcPort, "port of the APPC endpoint (0: any free port)")
      ->check(cli::kPort)
      ->capture_default_str();
  // Bounded to 0 through 1000; 0 means a user is never disabled.
  app.add_option("--max-signon-failures", options.signOnGuard.disableAfter,
                 "failed sign-ons in a row after which a user is disabled (0: never)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();

  CLI::App* users = app.add_subcommand("users", "add, remove or list the user profiles that may sign on");
  std::string action;
  std::string userName;
  users->add_option("action", action,
                    "add (password from the terminal or one line of stdin), remove, list, or enable (a user "
                    "disabled after failed sign-ons)")
      ->required()
      ->check(CLI::IsMember({"add", "remove", "list", "enable"}));
  users->add_option("name", userName, "user profile name (1-10 characters)");

  CLI::App* load = app.add_subcommand(
      "load", "create a file and member with the given fields and load the rows of a CSV file, all or nothing");
  std::string target;
  std::string csvPath;
  std::string fieldList;
  load->add_option("member", target, "LIB/FILE or LIB/FILE(MEMBER); the library is created when missing")
      ->required();
  load->add_option("csv", csvPath, "CSV file (RFC 4180); a first row naming the fields is skipped")
      ->required()
      ->check(CLI::ExistingFile);
  load->add_option("--fields", fieldList,
                   "the fields in host terms, e.g. \"NAME CHAR(10), AMT PACKED(9,2), DAY DATE, NOTE CHAR(20) NULL\"; "
                   "types CHAR(n), ZONED(p,d), PACKED(p,d), BINARY(2|4[,d]), DATE, TIME, TIMESTAMP; "
                   "a CHAR field may name its own CCSID: \"NAME CHAR(30) CCSID 870\"")
      ->required();
  // This CCSID goes to ParseFieldList for the file's texts. A CHAR field may name its own CCSID in
  // the field list.
  int loadCcsid = hostemu::storage::kHostCcsid;
  load->add_option("--ccsid", loadCcsid,
                   "the CCSID the file keeps its texts in (default 37; 273, 277, 278, 280, 284, 285, 297, 500, "
                   "870, 871 and 1140-1149); a value it cannot hold refuses the load");
  // At most one subcommand is allowed; with none, the program serves.
  app.require_subcommand(0, 1);
  app.fallthrough();  // --data may come after the subcommand too

  // users is checked first, then load, otherwise the program serves. dataDir is copied into
  // options only for serving, because Users and Load take it directly.
  return cli::Run(app, argc, argv, [&] {
    if (users->parsed()) return Users(dataDir, action, userName);
    if (load->parsed()) return Load(dataDir, target, csvPath, fieldList, loadCcsid);
    options.dataDir = dataDir;
    return Serve(options);
  });
}
