#include "main_job.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>

#include "core/parameters.h"
#include "core/query_run.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/window.h"
#include "sheet/batch.h"
#include "sheet/files.h"
#include "sheet/host.h"

namespace mainjob {

namespace {

using Kind = DialogStep::Kind;

// Control ids of the add-in's dialogs.
constexpr int kIdOk = 1;
constexpr int kSelectFolders = 1005;      // sub-folders, then the drives
constexpr int kSelectDescriptions = 1006; // one line per query file, in the order of 1008
constexpr int kSelectFiles = 1008;        // the file names (hidden)
constexpr int kParamFirstValue = 1008;    // six value edits, 1008..1013
constexpr int kParamRows = 6;
constexpr int kParamScroll = 1050;
constexpr int kExportSystem = 1009, kExportLibrary = 1010, kExportFile = 1011, kExportMember = 1012,
              kExportMemberText = 1014, kExportCreateMember = 1015;
constexpr std::size_t kParameterValueLimit = 99;

DialogStep Step(Kind kind, int id, std::string text = {}, int namesId = 0) {
  return DialogStep{kind, id, std::move(text), namesId};
}

int IndexOf(const platform::ControlState* list, const std::string& text) {
  if (!list) return -1;
  for (std::size_t i = 0; i < list->items.size(); ++i)
    if (list->items[i] == text) return static_cast<int>(i);
  return -1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

JobResult Fail(int code, std::string error) { return {code, std::move(error)}; }

// Runs one command of the add-in in a headless host over the book, with the
// dialogs answered; the book keeps what the command wrote.
JobResult RunAddInCommand(sheet::Workbook& book, const sheet::Area& selection,
                          const std::vector<DialogAnswer>& answers,
                          const char* command, bool registerIt, bool quiet, bool strict) {
  platform::SetRefuseSubstitutions(strict);
  platform::PublishSubstitutionReport({});
  auto library = AddInLibrary();
  if (!library) return Fail(4, "cannot find the add-in NORVXL97 (libnorvxl97.so); build it with ./norvane setup");
  JobDialogs dialogs;
  for (const DialogAnswer& answer : answers) dialogs.add(answer);
  platform::ScopedDialogRenderer scopedRenderer(dialogs);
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
  if (auto opened = host.openAddIn(*library); !opened.ok) {
    result = Fail(4, opened.error);
  } else if (auto registered = registerIt ? host.registerCommand(*library, command) : sheet::SheetHost::Outcome{true, {}};
             !registered.ok) {
    result = Fail(4, registered.error);
  } else if (auto ran = host.runCommand(command); !ran.ran) {
    result = Fail(4, ran.error);
  } else if (!dialogs.problems().empty()) {
    result = Fail(1, dialogs.problems().front());
  } else if (ui.unexpected() > 0) {
    result = Fail(1, {});  // the add-in's own messages are on stderr already
  } else if (dialogs.unused() > 0) {
    result = Fail(1, std::string("the add-in ended ") + command + " before it showed its dialog " +
                         answers[answers.size() - dialogs.unused()].templateName);
  }
  book = std::move(host.workbook());
  if (window) platform::DestroyWindow(window);
  host.setObserver(nullptr);
  return result;
}

}  // namespace

bool JobDialogs::perform(platform::DialogSession& session, const DialogStep& step) {
  switch (step.kind) {
    case Kind::Type: return session.typeText(step.id, platform::Utf8ToAnsi(step.text));
    case Kind::Click: return session.click(step.id);
    case Kind::Check: {
      const platform::ControlState* box = session.control(step.id);
      return box && (box->check == platform::BST_CHECKED || session.click(step.id));
    }
    case Kind::ScrollDown: return session.scroll(step.id, platform::SB_LINEDOWN);
    case Kind::OpenItem: {
      int index = IndexOf(session.control(step.id), step.text);
      return index >= 0 && session.doubleClick(step.id, index);
    }
    case Kind::ChooseListedFile: {
      int index = IndexOf(session.control(step.namesId), step.text);
      return index >= 0 && session.select(step.id, index);
    }
  }
  return false;
}

void JobDialogs::run(platform::DialogSession& session) {
  const std::string name = session.dialogTemplate().name;
  auto answer = std::find_if(answers_.begin(), answers_.end(),
                             [&](const DialogAnswer& a) { return EqualNoCase(a.templateName, name); });
  if (answer == answers_.end()) {
    problems_.push_back("the add-in showed the dialog " + name + ", which the job has no answers for");
  } else {
    for (const DialogStep& step : answer->steps) {
      if (session.ended()) break;
      if (!perform(session, step)) {
        problems_.push_back("in the add-in's dialog " + name + ": " +
                            (step.kind == Kind::OpenItem || step.kind == Kind::ChooseListedFile
                                 ? "\"" + platform::AnsiToUtf8(step.text) + "\" is not listed"
                                 : "control " + std::to_string(step.id) + " does not take the answer"));
        break;
      }
    }
    answers_.erase(answer);
  }
  // A dialog the steps did not end is closed, as a person would give up.
  if (!session.ended()) session.close();
  if (!session.ended()) session.pressEscape();
}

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
  // folder list, then each folder down to the query's, then choose the
  // query. The dialog lists folders by the pattern "*.", so it shows none
  // with a dot in its name.
  answer.steps.push_back(Step(Kind::OpenItem, kSelectFolders, "[-c-]"));
  for (const auto& part : path.parent_path().relative_path()) {
    if (part.string().find('.') != std::string::npos) {
      *error = "the query selection does not show folders with a dot in their name (" + part.string() +
               "); move " + path.filename().string() + " to another folder";
      return std::nullopt;
    }
    answer.steps.push_back(Step(Kind::OpenItem, kSelectFolders, platform::Utf8ToAnsi(part.string())));
  }
  answer.steps.push_back(
      Step(Kind::ChooseListedFile, kSelectDescriptions, platform::Utf8ToAnsi(path.filename().string()), kSelectFiles));
  answer.steps.push_back(Step(Kind::Click, kIdOk));
  return answer;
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
      answer.steps.push_back(Step(Kind::ScrollDown, kParamScroll));
      row = kParamRows - 1;
    }
    answer.steps.push_back(Step(Kind::Type, kParamFirstValue + row, *value));
  }
  answer.steps.push_back(Step(Kind::Click, kIdOk));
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
  std::vector<DialogAnswer> answers = {*SelectQueryAnswer(request.query, &error)};
  if (parameters) answers.push_back(*parameters);
  JobResult result = RunAddInCommand(book, cell, answers, "fExecQuery", false, request.quiet, request.strict);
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
  answer.steps.push_back(Step(Kind::Type, kExportSystem, request.system));
  answer.steps.push_back(Step(Kind::Type, kExportLibrary, request.library));
  answer.steps.push_back(Step(Kind::Type, kExportFile, request.file));
  answer.steps.push_back(Step(Kind::Type, kExportMember, request.member));
  if (request.createMember) {
    answer.steps.push_back(Step(Kind::Type, kExportMemberText, request.memberText));
    answer.steps.push_back(Step(Kind::Check, kExportCreateMember));
  }
  answer.steps.push_back(Step(Kind::Click, kIdOk));
  // The add-in sends but does not register its export command: the host registers it.
  return RunAddInCommand(book, *area, {answer}, "fExportData", true, request.quiet, request.strict);
}

}  // namespace mainjob
