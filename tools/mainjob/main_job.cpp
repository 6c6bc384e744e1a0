#include "main_job.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>

#include "core/parameters.h"
#include "core/query_run.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/window.h"
#include "sheet/batch.h"
#include "sheet/files.h"
#include "settings/settings.h"
#include "sheet/host.h"

namespace mainjob {

namespace {

using platform::DialogAction;
using platform::DialogAnswer;

// Control ids of the add-in's dialogs.
constexpr int kIdOk = 1;
constexpr int kSelectFolders = 1005;      // sub-folders, then the drives
constexpr int kSelectDescriptions = 1006; // one line per query file, in file-name order
constexpr int kParamFirstValue = 1008;    // six value edits, 1008..1013
constexpr int kParamRows = 6;
constexpr int kParamScroll = 1050;
constexpr int kExportSystem = 1009, kExportLibrary = 1010, kExportFile = 1011, kExportMember = 1012,
              kExportMemberText = 1014, kExportCreateMember = 1015;
constexpr std::size_t kParameterValueLimit = 99;
constexpr std::size_t kQdxPathLimit = 254;

DialogAction Action(DialogAction::Kind kind, int id, std::string text = {}, int number = 0) {
  DialogAction action;
  action.kind = kind;
  action.id = id;
  action.text = std::move(text);
  action.number = number;
  return action;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The folder list of the query selection for a folder (Windows form,
// ending in a backslash): its sub-folders by "*.", then the drives.
std::vector<std::string> FolderListEntries(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : platform::FindFiles(folder + "*."))
    if (entry.isDirectory && entry.name != ".") entries.push_back(entry.name);
  for (const auto& drive : platform::Drives()) entries.push_back(std::string("[-") + drive.letter + "-]");
  return entries;
}

JobResult Fail(int code, std::string error) { return {code, std::move(error)}; }

// Runs one command of the add-in in a headless host over the book, with the
// dialogs answered; the book keeps what the command wrote.
// The script is built once the host's window exists: opening the window
// registry may add a folder to the data root, and folders are chosen in the
// query selection by their place in a listing.
JobResult RunAddInCommand(sheet::Workbook& book, const sheet::Area& selection,
                          const std::function<std::optional<platform::DialogScript>(std::string*)>& buildScript,
                          const char* command, bool registerIt, bool quiet) {
  auto library = AddInLibrary();
  if (!library) return Fail(4, "cannot find the add-in NORVXL97 (libnorvxl97.so); build it with ./norvane setup");
  platform::HeadlessDialogRenderer renderer;
  platform::ScopedDialogRenderer scopedRenderer(renderer);
  sheet::BatchUi ui;
  platform::ScopedUiProvider scopedUi(ui);
  sheet::StatusProgress progress(quiet);
  sheet::SheetHost host;
  host.setObserver(&progress);
  host.replaceWorkbook(std::move(book));
  host.workbook().activeSheet()->select(selection);
  platform::HWND window = platform::CreateWindow("XLMAIN", std::string(sheet::kHostTitle) + " - " + host.workbook().title(), nullptr);
  host.setMainWindow(reinterpret_cast<uintptr_t>(window));
  JobResult result;
  std::string error;
  std::optional<platform::DialogScript> script = buildScript(&error);
  std::size_t expectedDialogs = script ? script->answers.size() : 0;
  if (script) renderer.addAnswers(std::move(*script));
  if (!script) {
    result = Fail(3, error);
  } else if (auto opened = host.openAddIn(*library); !opened.ok) {
    result = Fail(4, opened.error);
  } else if (auto registered = registerIt ? host.registerCommand(*library, command) : sheet::SheetHost::Outcome{true, {}};
             !registered.ok) {
    result = Fail(4, registered.error);
  } else if (auto ran = host.runCommand(command); !ran.ran) {
    result = Fail(4, ran.error);
  } else if (ui.unexpected() > 0) {
    result = Fail(1, {});  // the add-in's own messages are on stderr already
  } else if (renderer.unusedAnswers() > 0) {
    result = Fail(1, std::string("the add-in ended ") + command + " before it showed all " +
                         std::to_string(expectedDialogs) + " of its dialogs");
  }
  // The dialogs as they were answered, where the platform's transcript goes.
  if (const char* transcript = std::getenv("NORVANE_DIALOG_TRANSCRIPT"); transcript && *transcript)
    std::ofstream(transcript, std::ios::app) << renderer.transcript();
  book = std::move(host.workbook());
  if (window) platform::DestroyWindow(window);
  host.setObserver(nullptr);
  return result;
}

}  // namespace

std::optional<std::filesystem::path> AddInLibrary() {
  if (const char* path = std::getenv("NORVANE_ADDIN"); path && *path) return std::filesystem::path(path);
  return platform::FindModule("NORVXL97.DLL");
}

bool ParseTarget(const std::string& text, std::string& library, std::string& file, std::string& member) {
  std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  library = text.substr(0, slash);
  std::string rest = text.substr(slash + 1);
  member.clear();
  if (std::size_t open = rest.find('('); open != std::string::npos) {
    if (rest.back() != ')' || open + 2 > rest.size() - 1 + 1) return false;
    member = rest.substr(open + 1, rest.size() - open - 2);
    rest = rest.substr(0, open);
    if (member.empty()) return false;
  }
  file = rest;
  return !file.empty() && library.size() <= 10 && file.size() <= 10 && member.size() <= 10 &&
         file.find_first_of("/()") == std::string::npos && member.find_first_of("/()") == std::string::npos;
}

std::optional<DialogAnswer> SelectQueryAnswer(const std::filesystem::path& query, std::string* error) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(query, ec);
  if (ec || !std::filesystem::is_regular_file(path)) {
    *error = "cannot find the query file " + query.string();
    return std::nullopt;
  }
  if (!EqualNoCase(path.extension().string(), ".qdx")) {
    *error = query.string() + " is not a query file (*.QDX)";
    return std::nullopt;
  }
  DialogAnswer answer;
  answer.templateName = "SelectDlg";
  // As a person would: double-click the first drive (the root) in the
  // folder list, then each folder down to the query's. Items are chosen by
  // their place in the list, read as the dialog fills it: the folders of
  // the current folder by the pattern "*." (so no folder with a dot in its
  // name is shown), then the drives.
  std::string current = settings::Read(settings::Key::QdxPath).substr(0, kQdxPathLimit);
  if (current.empty()) current = ".\\";
  if (current.back() != '\\' && current.back() != '/') current += '\\';
  std::vector<std::string> steps = {"[-c-]"};
  for (const auto& part : path.parent_path().relative_path()) steps.push_back(part.string());
  for (const std::string& step : steps) {
    std::vector<std::string> entries = FolderListEntries(current);
    auto found = std::find(entries.begin(), entries.end(), step);
    if (found == entries.end()) {
      *error = step.find('.') != std::string::npos
                   ? "the query selection does not show folders with a dot in their name (" + step + "); move " +
                         path.filename().string() + " to another folder"
                   : "the query selection does not show the folder " + step;
      return std::nullopt;
    }
    answer.actions.push_back(Action(DialogAction::Kind::DoubleClick, kSelectFolders, {}, static_cast<int>(found - entries.begin())));
    current = step == "[-c-]" ? "c:\\" : current + step + "\\";
  }
  // The descriptions stand in the order of the query files found, folders left out.
  int index = 0;
  for (const auto& entry : platform::FindFiles(current + "*.QDX")) {
    if (entry.isDirectory) continue;
    if (entry.name == path.filename().string()) {
      answer.actions.push_back(Action(DialogAction::Kind::Select, kSelectDescriptions, {}, index));
      answer.actions.push_back(Action(DialogAction::Kind::Click, kIdOk));
      return answer;
    }
    ++index;
  }
  *error = "the query selection does not list " + path.string();
  return std::nullopt;
}

std::optional<DialogAnswer> ParameterAnswer(const std::vector<std::string>& slotNames,
                                            const std::vector<std::pair<std::string, std::string>>& values,
                                            std::string* error) {
  auto valueOf = [&](const std::string& name) -> const std::string* {
    for (const auto& [n, v] : values)
      if (n == name) return &v;
    for (const auto& [n, v] : values)
      if (EqualNoCase(n, name)) return &v;
    return nullptr;
  };
  for (const auto& [name, value] : values) {
    bool known = false;
    for (const auto& slot : slotNames) known = known || EqualNoCase(slot, name);
    if (!known) {
      *error = "the query has no parameter " + name;
      return std::nullopt;
    }
    if (value.size() > kParameterValueLimit) {
      *error = "the value of the parameter " + name + " is longer than 99 characters";
      return std::nullopt;
    }
  }
  DialogAnswer answer;
  answer.templateName = "PARAMTWODLG";
  for (std::size_t k = 0; k < slotNames.size(); ++k) {
    const std::string* value = valueOf(slotNames[k]);
    if (!value) {
      *error = "the query needs a value for its parameter " + slotNames[k] + " (--param " + slotNames[k] + "=VALUE)";
      return std::nullopt;
    }
    int row = static_cast<int>(k);
    if (k >= kParamRows) {
      // Rows beyond the sixth come into view one at a time, in the last row.
      answer.actions.push_back(Action(DialogAction::Kind::Scroll, kParamScroll, {}, platform::SB_LINEDOWN));
      row = kParamRows - 1;
    }
    answer.actions.push_back(Action(DialogAction::Kind::SetText, kParamFirstValue + row, *value));
  }
  answer.actions.push_back(Action(DialogAction::Kind::Click, kIdOk));
  return answer;
}

JobResult RunQuery(const RunRequest& request) {
  std::string error;
  if (!SelectQueryAnswer(request.query, &error)) return Fail(3, error);
  addin::QueryHeader header;
  if (addin::ReadQueryFile(request.query, header) != addin::QueryFileRead::Ok)
    return Fail(3, "cannot read the query file " + request.query.string());
  std::optional<DialogAnswer> parameters;
  if (header.optionBits & addin::kOptionHasParameters) {
    std::vector<std::string> names;
    for (const auto& slot : addin::FindParameters(header.statement)) names.push_back(slot.name);
    parameters = ParameterAnswer(names, request.parameters, &error);
    if (!parameters) return Fail(2, error);
  } else if (!request.parameters.empty()) {
    return Fail(2, "the query " + request.query.filename().string() + " has no parameters");
  }
  auto at = sheet::ParseCellName(request.at);
  if (!at) return Fail(2, request.at + " is not a cell of the sheet (A1 to IV16384)");
  std::string extension = request.output.extension().string();
  if (!EqualNoCase(extension, ".xlsx") && !EqualNoCase(extension, ".csv"))
    return Fail(2, request.output.string() + ": the result is written as .xlsx or .csv");

  sheet::Workbook book;
  if (request.sheet) {
    sheet::FileResult read = sheet::LoadWorkbook(*request.sheet, book);
    if (!read.ok) return Fail(3, read.error);
  }
  sheet::Area cell{at->first, at->first, at->second, at->second};
  auto script = [&](std::string* why) -> std::optional<platform::DialogScript> {
    auto select = SelectQueryAnswer(request.query, why);
    if (!select) return std::nullopt;
    platform::DialogScript answers;
    answers.answers.push_back(std::move(*select));
    if (parameters) answers.answers.push_back(*parameters);
    return answers;
  };
  JobResult result = RunAddInCommand(book, cell, script, "fExecQuery", false, request.quiet);
  if (result.exitCode != 0) return result;
  sheet::FileResult saved = sheet::SaveWorkbook(request.output, book);
  if (!saved.ok) return Fail(3, saved.error);
  return {};
}

JobResult SendRange(const SendRequest& request) {
  auto area = sheet::ParseArea(request.range);
  if (!area) return Fail(2, request.range + " is not a range of the sheet (A1:C9)");
  if (request.system.empty() || request.system.size() > 8) return Fail(2, "the system name has 1 to 8 characters");
  if (request.library.empty() || request.library.size() > 10 || request.file.empty() || request.file.size() > 10 ||
      request.member.size() > 10)
    return Fail(2, "the target is LIB/FILE or LIB/FILE(MEMBER), each name at most 10 characters");
  if (request.memberText.size() > 50) return Fail(2, "the member text has at most 50 characters");
  sheet::Workbook book;
  sheet::FileResult read = sheet::LoadWorkbook(request.input, book);
  if (!read.ok) return Fail(3, read.error);

  DialogAnswer answer;
  answer.templateName = "ExportDlg";
  answer.actions.push_back(Action(DialogAction::Kind::SetText, kExportSystem, request.system));
  answer.actions.push_back(Action(DialogAction::Kind::SetText, kExportLibrary, request.library));
  answer.actions.push_back(Action(DialogAction::Kind::SetText, kExportFile, request.file));
  answer.actions.push_back(Action(DialogAction::Kind::SetText, kExportMember, request.member));
  if (request.createMember) {
    answer.actions.push_back(Action(DialogAction::Kind::SetText, kExportMemberText, request.memberText));
    answer.actions.push_back(Action(DialogAction::Kind::Check, kExportCreateMember));
  }
  answer.actions.push_back(Action(DialogAction::Kind::Click, kIdOk));
  auto script = [&](std::string*) -> std::optional<platform::DialogScript> {
    platform::DialogScript answers;
    answers.answers.push_back(answer);
    return answers;
  };
  // The add-in sends but does not register its export command: the host registers it.
  return RunAddInCommand(book, *area, script, "fExportData", true, request.quiet);
}

}  // namespace mainjob
