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
#include "sheet/workbook.h"

namespace mainjob {

struct RunRequest {
  std::filesystem::path query;   // the .QDX file
  std::filesystem::path output;  // .xlsx or .csv
  std::vector<std::pair<std::string, std::string>> parameters;  // NAME=VALUE, in the order given
  std::string at = "A1";         // top-left cell of the result
  std::optional<std::filesystem::path> sheet;  // workbook to run into (else a new one)
  bool quiet = false;
};

struct SendRequest {
  std::filesystem::path input;  // .xlsx or .csv; the active sheet's range is sent
  std::string range;            // first row: field names
  std::string system;
  std::string library, file, member;
  bool createMember = false;
  std::string memberText;
  bool quiet = false;
};

struct JobResult {
  int exitCode = 0;  // 0 done; 1 the add-in or the host refused; 2 usage; 3 files; 4 the add-in is missing
  std::string error;  // for stderr, when the job itself found the fault
};

// The library of the add-in: NORVANE_ADDIN when set, else NORVXL97 found
// by the platform's module search.
std::optional<std::filesystem::path> AddInLibrary();

JobResult RunQuery(const RunRequest& request);
JobResult SendRange(const SendRequest& request);

// Pieces, tested on their own.
// "LIB/FILE" or "LIB/FILE(MEMBER)".
bool ParseTarget(const std::string& text, std::string& library, std::string& file, std::string& member);
// The answer to the query selection: from the first drive down the folders
// of the query's folder, then the query file by its place in the list.
std::optional<platform::DialogAnswer> SelectQueryAnswer(const std::filesystem::path& query, std::string* error);
// The answer to the parameter prompt for the query's parameter slots; an
// error naming the first parameter no value was given for.
std::optional<platform::DialogAnswer> ParameterAnswer(const std::vector<std::string>& slotNames,
                                                      const std::vector<std::pair<std::string, std::string>>& values,
                                                      std::string* error);

}  // namespace mainjob
