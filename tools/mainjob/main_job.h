// The main job in one command: run a saved query into a sheet and save it,
// or send a range of a workbook into a host file member. Both run the real
// add-in (NORVXL97) inside the headless spreadsheet host and answer its
// dialogs ("SelectDlg", "PARAMTWODLG", "ExportDlg") by script, as a person
// would fill them in.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_renderer.h"
#include "settings/settings.h"
#include "sheet/workbook.h"

namespace mainjob {

struct RunRequest {
  std::filesystem::path query;   // the .QDX file
  std::filesystem::path output;  // .xlsx or .csv
  std::vector<std::pair<std::string, std::string>> parameters;  // NAME=VALUE, in the order given
  std::string at = "A1";         // top-left cell of the result
  std::optional<std::filesystem::path> sheet;  // workbook to run into (else a new one)
  bool quiet = false;
  bool allowTruncate = false;  // rows past the sheet's or the file's last row may be left out
  bool csvRaw = false;         // .csv texts that look like formulas written without the guard
  bool strict = false;         // refuse instead of writing a substitute character
  settings::OutputOptions forms;   // trimmed texts, empty nulls, date cells, number formats
  std::string system;          // a configured system to run against instead of the query's own
  bool open = false;           // open the result with the desktop's program for it (xdg-open)
};

// Runs every query recorded in an .xlsx workbook again into its range.
struct RefreshRequest {
  std::filesystem::path book;
  std::vector<std::pair<std::string, std::string>> parameters;  // NAME=VALUE over the recorded values
  bool quiet = false;
  bool allowTruncate = false;
};

struct SendRequest {
  std::filesystem::path input;  // .xlsx or .csv; the active sheet's range is sent
  std::string range;            // first row: field names
  std::string system;
  std::string library, file, member;
  bool createMember = false;
  std::string memberText;
  bool replace = false;  // a member that holds rows may be replaced
  bool quiet = false;
  bool strict = false;   // refuse instead of sending a substitute character
};

// Exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;    // the add-in or the host refused
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFiles = 3;      // a file could not be read or written
inline constexpr int kExitNoAddIn = 4;    // the add-in or the engine could not be opened
inline constexpr int kExitTruncated = 5;  // rows did not fit; nothing written (--allow-truncate writes them)

struct JobResult {
  int exitCode = 0;
  std::string error;  // for stderr, when the job itself found the fault
};

// One thing a person does in a dialog. Items of lists are found by their
// text when the step is carried out, so the lists may change meanwhile.
struct DialogStep {
  enum class Kind {
    Type,              // types text (UTF-8) into edit id
    Click,             // clicks button id
    Check,             // checks check box id (clicks it when unchecked)
    ScrollDown,        // one line down on scroll bar id
    OpenItem,          // double-clicks the item equal to text in list id
    ChooseListedFile,  // selects in list id the place that text has in list namesId
  };
  Kind kind = Kind::Click;
  int id = 0;
  std::string text;
  int namesId = 0;
};

struct DialogAnswer {
  std::string templateName;
  std::vector<DialogStep> steps;
};

// Answers the add-in's dialogs with the steps given for their template
// names, in order; records what could not be done.
class JobDialogs : public platform::DialogRenderer {
 public:
  void add(DialogAnswer answer) { answers_.push_back(std::move(answer)); }
  void run(platform::DialogSession& session) override;
  void changed(platform::DialogSession&, platform::DialogChange, int) override {}
  // Answers no dialog asked for, and why steps failed.
  std::size_t unused() const { return answers_.size(); }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  bool perform(platform::DialogSession& session, const DialogStep& step);
  std::vector<DialogAnswer> answers_;
  std::vector<std::string> problems_;
};

// The library of the add-in: NORVANE_ADDIN when set, else NORVXL97 found
// by the platform's module search.
std::optional<std::filesystem::path> AddInLibrary();

JobResult RunQuery(const RunRequest& request);
JobResult SendRange(const SendRequest& request);
JobResult RefreshBook(const RefreshRequest& request);

// Pieces, tested on their own.
// "LIB/FILE" or "LIB/FILE(MEMBER)".
bool ParseTarget(const std::string& text, std::string& library, std::string& file, std::string& member);
// The answer to the query selection: from the first drive down the folders
// of the query's folder, then the query file by its place in the list.
std::optional<DialogAnswer> SelectQueryAnswer(const std::filesystem::path& query, std::string* error);
// The answer to the parameter prompt for the query's parameter slots; an
// error naming the first parameter no value was given for.
std::optional<DialogAnswer> ParameterAnswer(const std::vector<std::string>& slotNames,
                                                      const std::vector<std::pair<std::string, std::string>>& values,
                                                      std::string* error);

}  // namespace mainjob
