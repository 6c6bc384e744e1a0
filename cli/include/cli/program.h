// The command-line convention every Norvane program keeps, over CLI11:
//
//   --help (or -h) prints the usage with every option on stdout, exit 0;
//   a bad or missing option prints what was wrong, naming the option, and a
//   hint to --help on stderr, exit 2;
//   the program's own failures print "<program>: <reason>" on stderr, exit 1;
//   no exception ever reaches the user as an abort.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace cli {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// Parses the command line into `app`, then runs `body` and returns its exit
// code. Exceptions from either are reported as above; `body` may throw
// UsageError for a wrong use and Failure (or any exception) for a failure.
int Run(CLI::App& app, int argc, char** argv, const std::function<int()>& body);

// A failure the program reports in its own words (exit 1).
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A wrong use the parser cannot see (options that only count together):
// reported like a parse error (exit 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A TCP port 0..65535 (0: any free port).
inline const CLI::Range kPort{0, 65535, "PORT"};

}  // namespace cli
