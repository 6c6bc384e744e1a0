// norvane-job: ./norvane run and ./norvane send.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/program.h"
#include "main_job.h"
#include "settings/settings.h"

namespace {

int Finish(const mainjob::JobResult& result) {
  if (!result.error.empty()) std::fprintf(stderr, "norvane-job: %s\n", result.error.c_str());
  return result.exitCode;
}

// "NAME=VALUE" with a name.
std::string CheckParameter(const std::string& text) {
  const auto equals = text.find('=');
  return equals == std::string::npos || equals == 0 ? "a parameter is NAME=VALUE" : std::string();
}

std::vector<std::pair<std::string, std::string>> SplitParameters(const std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, std::string>> parameters;
  for (const std::string& text : texts) {
    const auto equals = text.find('=');
    parameters.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return parameters;
}

std::string CheckTarget(const std::string& text) {
  std::string library, file, member;
  return mainjob::ParseTarget(text, library, file, member)
             ? std::string()
             : text + " is not LIB/FILE or LIB/FILE(MEMBER) (names of at most 10 characters)";
}

// A system name as the router knows systems: 1 to 8 characters, no blanks
// or parentheses (they would end the system specification).
std::string CheckSystem(const std::string& text) {
  const bool fits = !text.empty() && text.size() <= 8 && text.find_first_of(" ()\t") == std::string::npos;
  return fits ? std::string() : "a system name has 1 to 8 characters, without blanks or parentheses";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs a saved query through the add-in into a sheet, or sends a range to the host, in the "
               "spreadsheet host without a window.",
               "norvane-job"};
  app.footer(
      "Progress and the host's and the add-in's messages go to stderr. Exit status: 0 done, 1 the host or the "
      "add-in refused (its message is on stderr), 2 usage, 3 a file could not be read or written, 4 the add-in "
      "could not be opened, 5 rows did not fit the sheet or the file and nothing was written (--allow-truncate "
      "writes the rows that fit). A file written is replaced whole: a failed run leaves the old one as it was.");
  app.require_subcommand(1);

  mainjob::RunRequest run;
  std::string query, output, sheet, input;
  std::vector<std::string> parameters;
  CLI::App* runCommand = app.add_subcommand(
      "run", "run a saved query into a new sheet (or into FILE at CELL) and save the workbook as OUT");
  runCommand->add_option("query", query, "the query file (.QDX)")->required();
  runCommand->add_option("output", output, "the workbook to write: OUT.xlsx or OUT.csv")->required();
  runCommand->add_option("--param", parameters, "NAME=VALUE for a parameter of the query (one for each)")
      ->check(CheckParameter);
  runCommand->add_option("--at", run.at, "the cell the result starts at (default A1)");
  runCommand->add_option("--sheet", sheet, "a workbook to run into instead of a new one");
  runCommand->add_flag("--quiet", run.quiet, "no progress on stderr");
  runCommand->add_flag("--strict", run.strict,
                       "refuse (and write nothing) when a character would become a substitute character");
  runCommand->add_flag("--allow-truncate", run.allowTruncate,
                       "write the rows that fit when the result has more rows than the sheet (16,384, with --sheet) "
                       "or an .xlsx file (1,048,576) holds; without it such a run writes nothing and exits 5");
  runCommand->add_flag("--csv-raw", run.csvRaw,
                       "write .csv texts that begin with = + - @ as they are (by default they get a leading "
                       "apostrophe, so that a spreadsheet program does not run them as formulas)");
  // The defaults are the person's choice, kept with the add-in's Conversion
  // Options (OutputOptions in NVD.INI of the data root).
  run.forms = settings::ReadOutputOptions();
  const auto state = [](bool on) { return std::string(on ? " (your default)" : ""); };
  std::string nulls = run.forms.emptyNulls ? "empty" : "blank";
  runCommand->add_flag("--trim,!--no-trim", run.forms.trim,
                       "texts without their trailing blanks" + state(run.forms.trim));
  runCommand->add_option("--nulls", nulls,
                         "a null value as an empty cell (empty) or as the host fills it, blanks or zeros (blank); "
                         "only fields the host marks as null-capable carry a null indicator, and a classic "
                         "transfer server before level 0x1414 carries none (such a run is refused). Default: " +
                             nulls)
      ->check(CLI::IsMember({"empty", "blank"}));
  runCommand->add_flag("--dates,!--no-dates", run.forms.dates,
                       "date, time and timestamp fields as date cells with a date format (.xlsx), in ISO form "
                       "(.csv)" + state(run.forms.dates));
  runCommand->add_flag("--formats,!--no-formats", run.forms.formats,
                       "numbers with their field's decimal places (0.00 for PACKED(11,2)) and the header row bold "
                       "and frozen (.xlsx)" + state(run.forms.formats));
  runCommand->add_option("--system", run.system,
                         "run against this configured system instead of the query's own (the file is not changed)")
      ->check(CheckSystem);
  runCommand->add_flag("--open", run.open, "open the result with the desktop's program for it (xdg-open)");

  mainjob::RefreshRequest refresh;
  std::string book;
  std::vector<std::string> refreshParameters;
  CLI::App* refreshCommand = app.add_subcommand(
      "refresh", "run every query recorded in a workbook (by ./norvane run) again into its range, with the same "
                 "parameters, system and options; rows the new result no longer fills are emptied");
  refreshCommand->add_option("book", book, "the workbook: BOOK.xlsx")->required();
  refreshCommand->add_option("--param", refreshParameters, "NAME=VALUE in place of the value the query last ran with")
      ->check(CheckParameter);
  refreshCommand->add_flag("--quiet", refresh.quiet, "no progress on stderr");
  refreshCommand->add_flag("--allow-truncate", refresh.allowTruncate,
                           "write the rows that fit when a result has more rows than the sheet (16,384) holds");

  mainjob::SendRequest send;
  std::string target;
  CLI::App* sendCommand =
      app.add_subcommand("send", "send a range of a workbook (first row: the field names) into a host file member, "
                                 "all rows or none; a member that holds rows is replaced only with --replace");
  sendCommand->add_option("input", input, "the workbook: IN.xlsx or IN.csv")->required();
  sendCommand->add_option("range", send.range, "the range of its active sheet, e.g. A1:C20")->required();
  sendCommand->add_option("system", send.system, "the host system")->required();
  sendCommand->add_option("target", target, "LIB/FILE(MEMBER)")->required()->check(CheckTarget);
  sendCommand->add_option("--create-member", send.memberText, "create the member, with TEXT as its description")
      ->expected(0, 1);
  sendCommand->add_flag("--replace", send.replace, "replace the rows of a member that holds rows");
  sendCommand->add_flag("--quiet", send.quiet, "no progress on stderr");
  sendCommand->add_flag("--strict", send.strict,
                        "refuse (and send nothing) when a character would become a substitute character");

  return cli::Run(app, argc, argv, [&] {
    if (runCommand->parsed()) {
      run.query = query;
      run.output = output;
      run.forms.emptyNulls = nulls == "empty";
      if (!sheet.empty()) run.sheet = sheet;
      run.parameters = SplitParameters(parameters);
      return Finish(mainjob::RunQuery(run));
    }
    if (refreshCommand->parsed()) {
      refresh.book = book;
      refresh.parameters = SplitParameters(refreshParameters);
      return Finish(mainjob::RefreshBook(refresh));
    }
    send.input = input;
    send.createMember = sendCommand->count("--create-member") > 0;
    mainjob::ParseTarget(target, send.library, send.file, send.member);
    return Finish(mainjob::SendRange(send));
  });
}
