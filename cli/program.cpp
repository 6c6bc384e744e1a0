/*
 * Runs a program under the shared command-line convention: Run parses into the CLI11 app, then
 * calls the body and turns each kind of exception into its message and exit code. Help goes to
 * stdout with 0, a usage error to stderr with a --help hint and 2, and any other failure to stderr
 * as "name: reason" with 1.
 */
#include "cli/program.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace cli {
namespace {

int ReportUsageError(const CLI::App& app, const std::exception& error) {
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", app.get_name().c_str(), error.what(),
               app.get_name().c_str());
  return kExitUsage;
}

// Help of the subcommand the user asked about, or of the program.
const CLI::App& HelpTarget(const CLI::App& app) {
  // Descends through the parsed subcommands, so "demo users --help" prints the help of users, not
  // the program's.
  for (const CLI::App* sub : app.get_subcommands()) {
    if (sub->parsed()) return HelpTarget(*sub);
  }
  return app;
}

}  // namespace

int Run(CLI::App& app, int argc, char** argv, const std::function<int()>& body) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << HelpTarget(app).help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::ParseError& error) {
    return ReportUsageError(app, error);
  }
  try {
    return body();
  } catch (const UsageError& error) {
    return ReportUsageError(app, error);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", app.get_name().c_str());
  }
  return kExitFailure;
}

}  // namespace cli
