/*
 * Drives three jobs: running a saved query into an .xlsx or .csv file, running every query
 * recorded in a workbook again, and sending a worksheet range to a host file member. A query bound
 * for a file of its own streams rows from the add-in's row source through FileRun into a
 * RowFileWriter. A query into an existing workbook instead runs the add-in's command in a headless
 * host, and JobDialogs answers its dialogs with the scripted steps that SelectQueryAnswer and
 * ParameterAnswer build. A refresh reuses the streaming path, with SheetRows writing into the
 * loaded sheet, and a send feeds the range cell by cell through RangeCells. Each entry point
 * checks its request before it writes anything and maps each failure to one of the exit codes.
 */
#include "main_job.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>

#include "core/parameters.h"
#include "core/query_run.h"
#include "core/resources.h"
#include "norvane_rows.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/os.h"
#include "platform/window.h"
#include "sheet/batch.h"
#include "sheet/files.h"
#include "sheet/host.h"
#include "sheet/row_writer.h"

namespace mainjob {

namespace {

using Kind = DialogStep::Kind;

// Control ids of the add-in's dialogs.
constexpr int kIdOk = 1;
// Folder names are matched by their text in this list, so the order of its items does not matter
// to the steps.
constexpr int kSelectFolders = 1005;      // sub-folders, then the drives
// This list and the hidden file list of 1008 run in parallel: the place a file name has in 1008 is
// the place to select in 1006.
constexpr int kSelectDescriptions = 1006; // one line per query file, in the order of 1008
constexpr int kSelectFiles = 1008;        // the file names (hidden)
constexpr int kSelectSystem = 1060;       // the system to run on
// This shares its number with kSelectFiles, but the two belong to different dialog templates.
constexpr int kParamFirstValue = 1008;    // six value edits, 1008..1013
constexpr int kParamRows = 6;
constexpr int kParamScroll = 1050;
// Enforced in ParameterAnswer before any step is built, so an over-long value fails as a usage
// error rather than at the edit control.
constexpr std::size_t kParameterValueLimit = 99;

// Builds one scripted step. namesId is only read by ChooseListedFile, so other kinds leave it at
// 0.
DialogStep Step(Kind kind, int id, std::string text = {}, int namesId = 0) {
  return DialogStep{kind, id, std::move(text), namesId};
}

// Returns the first exact, case-sensitive match, or -1 both for a missing control and for text not
// in the list.
int IndexOf(const platform::ControlState* list, const std::string& text) {
  if (!list) return -1;
  for (std::size_t i = 0; i < list->items.size(); ++i)
    if (list->items[i] == text) return static_cast<int>(i);
  return -1;
}

// Compares byte by byte with std::toupper on unsigned char, so only single-byte case differences
// are folded; lengths must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An empty error leaves the message to whatever already reported the problem; exit code 0 yields a
// success result.
JobResult Fail(int code, std::string error) { return {code, std::move(error)}; }

// Runs one command of the add-in in a headless host over the book, with the
// dialogs answered; the book keeps what the command wrote.
// `notice` tells which of the messages shown are notices rather than
// failures.
JobResult RunAddInCommand(sheet::Workbook& book, const sheet::Area& selection,
                          const std::vector<DialogAnswer>& answers, const char* command, bool quiet,
                          const std::function<bool(const std::string&)>& notice = {}) {
  // The add-in library is located before any host object is built, so a missing library fails with
  // no window created.
  auto library = AddInLibrary();
  if (!library) return Fail(kExitNoAddIn, "cannot find the add-in NORVXL97 (libnorvxl97.so); build it with ./norvane setup");
  // Each answer is consumed by the first dialog whose template name matches, so the order of
  // `answers` only matters for same-named dialogs.
  JobDialogs dialogs;
  for (const DialogAnswer& answer : answers) dialogs.add(answer);
  // The scoped renderer and UI provider stay in force until this function returns, which covers
  // the whole runCommand call below.
  platform::ScopedDialogRenderer scopedRenderer(dialogs);
  sheet::BatchUi ui({}, notice);
  platform::ScopedUiProvider scopedUi(ui);
  sheet::StatusProgress progress(quiet);
  sheet::SheetHost host;
  host.setObserver(&progress);
  // The book is moved into the host and moved back out at the end, so on every path the caller
  // receives what the command wrote, even after a failure.
  host.replaceWorkbook(std::move(book));
  // The command places its output at the selection, which is why the caller passes a single target
  // cell.
  host.workbook().activeSheet()->select(selection);
  platform::HWND window = platform::CreateWindow("XLMAIN", std::string(sheet::kHostTitle) + " - " + host.workbook().title(), nullptr);
  host.setMainWindow(reinterpret_cast<uintptr_t>(window));
  JobResult result;
  // Checks run in this order: open failure, command failure, dialog step problems, unexpected
  // messages, then dialogs never shown. Only the first that applies is reported.
  if (auto opened = host.openAddIn(*library); !opened.ok) {
    result = Fail(kExitNoAddIn, opened.error);
  } else if (auto ran = host.runCommand(command); !ran.ran) {
    result = Fail(kExitNoAddIn, ran.error);
  } else if (!dialogs.problems().empty()) {
    result = Fail(kExitRefused, dialogs.problems().front());
  } else if (ui.unexpected() > 0) {
    result = Fail(kExitRefused, {});  // the add-in's own messages are on stderr already
  } else if (dialogs.unused() > 0) {
    // With answers consumed in the order given, the first unused one sits at index size - unused;
    // for example, 2 answers with 1 unused names answers[1].
    result = Fail(kExitRefused, std::string("the add-in ended ") + command + " before it showed its dialog " +
                         answers[answers.size() - dialogs.unused()].templateName);
  }
  // Done after the result is chosen so that both the success and failure branches hand the book
  // back.
  book = std::move(host.workbook());
  if (window) platform::DestroyWindow(window);
  host.setObserver(nullptr);
  return result;
}

}  // namespace

// Carries out one step and reports whether the control took it; false from any branch stops the
// remaining steps of that dialog in run.
bool JobDialogs::perform(platform::DialogSession& session, const DialogStep& step) {
  switch (step.kind) {
    // Text in steps is UTF-8 and converted to the add-in's code page here, at the moment of
    // typing.
    case Kind::Type: return session.typeText(step.id, platform::Utf8ToAnsi(step.text));
    case Kind::Click: return session.click(step.id);
    case Kind::Check: {
      const platform::ControlState* box = session.control(step.id);
      // Clicks only when the box is not already checked, so a repeated Check leaves it checked
      // instead of toggling it off.
      return box && (box->check == platform::BST_CHECKED || session.click(step.id));
    }
    case Kind::ScrollDown: return session.scroll(step.id, platform::SB_LINEDOWN);
    case Kind::OpenItem: {
      // The list is looked up when the step runs, so a double-click that changed the list earlier
      // (opening a folder) is seen by the next step.
      int index = IndexOf(session.control(step.id), step.text);
      return index >= 0 && session.doubleClick(step.id, index);
    }
    case Kind::ChooseListedFile: {
      // The text is found in the namesId list but selected in the id list at the same index; a
      // name missing from namesId fails the step.
      int index = IndexOf(session.control(step.namesId), step.text);
      return index >= 0 && session.select(step.id, index);
    }
  }
  return false;
}

// Called once per dialog the add-in shows. The matching answer is erased after use, so a template
// shown a second time finds no answer and is recorded as a problem.
void JobDialogs::run(platform::DialogSession& session) {
  const std::string name = session.dialogTemplate().name;
  auto answer = std::find_if(answers_.begin(), answers_.end(),
                             [&](const DialogAnswer& a) { return EqualNoCase(a.templateName, name); });
  if (answer == answers_.end()) {
    problems_.push_back("the add-in showed the dialog " + name + ", which the job has no answers for");
  } else {
    for (const DialogStep& step : answer->steps) {
      // A step such as the OK click may end the dialog; the remaining steps are then skipped
      // instead of failing against a closed session.
      if (session.ended()) break;
      if (!perform(session, step)) {
        problems_.push_back("in the add-in's dialog " + name + ": " +
                            (step.kind == Kind::OpenItem || step.kind == Kind::ChooseListedFile
                                 ? "\"" + platform::AnsiToUtf8(step.text) + "\" is not listed"
                                 : "control " + std::to_string(step.id) + " does not take the answer"));
        // After the first failing step the rest are skipped and the dialog is closed below,
        // leaving one problem per dialog.
        break;
      }
    }
    answers_.erase(answer);
  }
  // A dialog the steps did not end is closed, as a person would give up.
  if (!session.ended()) session.close();
  // Escape is tried only when close did not end the dialog.
  if (!session.ended()) session.pressEscape();
}

std::optional<std::filesystem::path> AddInLibrary() {
  // A set, non-empty environment variable wins and is not checked for existence; an empty one
  // falls through to the module search.
  if (const char* path = std::getenv("NORVANE_ADDIN"); path && *path) return std::filesystem::path(path);
  return platform::FindModule("NORVXL97.DLL");
}

// Splits "LIB/FILE(MEMBER)"; for "QGPL/DATA(M1)" library is "QGPL", file "DATA", member "M1".
// Without parentheses the member stays empty. Outputs may be partly written when false is
// returned.
bool ParseTarget(const std::string& text, std::string& library, std::string& file, std::string& member) {
  std::size_t slash = text.find('/');
  // A leading slash (empty library) is refused as well as no slash at all.
  if (slash == std::string::npos || slash == 0) return false;
  library = text.substr(0, slash);
  std::string rest = text.substr(slash + 1);
  member.clear();
  if (std::size_t open = rest.find('('); open != std::string::npos) {
    // The parenthesised part must close the text; "DATA(" and "DATA(M1)X" are refused here.
    if (rest.back() != ')' || open + 2 > rest.size() - 1 + 1) return false;
    // For rest "DATA(M1)" (size 8, open 4) this takes 8 - 4 - 2 = 2 characters from index 5,
    // giving "M1".
    member = rest.substr(open + 1, rest.size() - open - 2);
    rest = rest.substr(0, open);
    if (member.empty()) return false;
  }
  file = rest;
  // Each name is limited to 10 characters, and a second slash or parenthesis in file or member is
  // refused, so "A/B/C" fails.
  return !file.empty() && library.size() <= 10 && file.size() <= 10 && member.size() <= 10 &&
         file.find_first_of("/()") == std::string::npos && member.find_first_of("/()") == std::string::npos;
}

std::optional<DialogAnswer> SelectQueryAnswer(const std::filesystem::path& query, std::string* error) {
  std::error_code ec;
  // weakly_canonical makes the path absolute and resolves "..", so the folder steps below start
  // from the root whatever the working directory.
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
  // As a person would: double-click the root drive in the folder list, then
  // each folder down to the query's, then choose the query.
  answer.steps.push_back(Step(Kind::OpenItem, kSelectFolders, "/"));
  // For /home/a/q/SALES.QDX the steps open "/", then "home", "a" and "q", then choose "SALES.QDX";
  // relative_path drops the root so "/" is not opened twice.
  for (const auto& part : path.parent_path().relative_path()) {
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
  // A value is found by exact name first and by case-insensitive name only when no exact match
  // exists, so "Year" beats "YEAR" for slot "Year".
  auto valueOf = [&](const std::string& name) -> const std::string* {
    for (const auto& [n, v] : values)
      if (n == name) return &v;
    for (const auto& [n, v] : values)
      if (EqualNoCase(n, name)) return &v;
    return nullptr;
  };
  // Every given name is checked before any step is built, so an unknown name is reported even when
  // a needed value is also missing.
  for (const auto& [name, value] : values) {
    bool known = false;
    for (const auto& slot : slotNames) known = known || EqualNoCase(slot, name);
    if (!known) {
      *error = "the query has no parameter " + name;
      std::string names;
      for (const auto& slot : slotNames) names += (names.empty() ? "" : ", ") + slot;
      *error += names.empty() ? " (it has none)" : " (it has " + names + ")";
      return std::nullopt;
    }
    if (value.size() > kParameterValueLimit) {
      *error = "the value of the parameter " + name + " is longer than 99 characters";
      return std::nullopt;
    }
  }
  DialogAnswer answer;
  answer.templateName = "PARAMTWODLG";
  // Steps follow the order of the slots, not the order of the values given, and every slot needs a
  // value.
  for (std::size_t k = 0; k < slotNames.size(); ++k) {
    const std::string* value = valueOf(slotNames[k]);
    if (!value) {
      *error = "the query needs a value for its parameter " + slotNames[k] + " (--param " + slotNames[k] + "=VALUE)";
      return std::nullopt;
    }
    int row = static_cast<int>(k);
    // For the seventh slot (k = 6) one scroll is added and the value goes into 1008 + 5 = 1013;
    // each later slot adds another scroll and types into 1013 again.
    if (k >= kParamRows) {
      // Rows beyond the sixth come into view one at a time, in the last row.
      answer.steps.push_back(Step(Kind::ScrollDown, kParamScroll));
      row = kParamRows - 1;
    }
    answer.steps.push_back(Step(Kind::Type, kParamFirstValue + row, *value));
  }
  // OK is clicked only after every value is typed; a failed Type stops the steps before this click
  // and the dialog is closed unanswered.
  answer.steps.push_back(Step(Kind::Click, kIdOk));
  return answer;
}

namespace {

// All diagnostics go to stderr with a fixed prefix, which keeps stdout free.
void Say(const std::string& utf8) { std::cerr << "[Norvane] " << utf8 << "\n"; }

// A query run streamed into a file: rows from the add-in's row source go
// straight to the writer, never through a workbook.
class FileRun {
 public:
  // The writer is borrowed and must outlive the run; the output options are copied.
  FileRun(sheet::RowFileWriter& writer, bool quiet, const settings::OutputOptions& output)
      : writer_(writer), progress_(quiet), output_(output) {}

  // Packs this object as context for the C callbacks; the lambdas capture nothing so they convert
  // to plain function pointers and reach the object through `self`.
  nv_callbacks callbacks() {
    nv_callbacks c{};
    c.context = this;
    c.columns = [](void* self, const nv_column* columns, size_t count, int options) {
      return static_cast<FileRun*>(self)->columns(columns, count, options);
    };
    c.row = [](void* self, const nv_value* values, size_t count) {
      return static_cast<FileRun*>(self)->row(values, count);
    };
    c.message = [](void*, int, const char* text) { Say(text); };
    c.progress = [](void* self, uint64_t rows) {
      // The status line is updated only on multiples of 1000 rows; returning 0 lets the run go on.
      if (rows % 1000 == 0) static_cast<FileRun*>(self)->progress_.statusChanged("Rows transferred: " + std::to_string(rows));
      return 0;
    };
    return c;
  }
  const std::string& error() const { return error_; }

 private:
  // Column formats are handed to the writer before any row, and the header row of names is written
  // only when the run asks for it.
  int columns(const nv_column* columns, size_t count, int options) {
    std::vector<std::string> formats;
    for (size_t i = 0; i < count; ++i)
      formats.push_back(addin::ColumnNumberFormat(columns[i].type, columns[i].decimals, output_.formats, output_.dates));
    writer_.formatColumns(std::move(formats));
    if (!(options & NV_QUERY_COLUMN_HEADERS)) return 0;
    // values_ is kept between calls so each row reuses the same buffer instead of allocating a new
    // one.
    values_.assign(count, {});
    for (size_t i = 0; i < count; ++i) values_[i] = {sheet::StreamValue::Kind::Text, 0, columns[i].name};
    // A writer failure returns 1 and keeps the message in error_, which RunRows reports before the
    // run's own result.
    return writer_.row(values_, &error_) ? 0 : 1;
  }
  int row(const nv_value* values, size_t count) {
    // Rows may differ in width; the buffer is resized to each row's count.
    values_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const nv_value& v = values[i];
      sheet::StreamValue& out = values_[i];
      // A date is a number with a date format (.xlsx), its ISO text in .csv.
      out.kind = v.kind == NV_VALUE_NUMBER || v.kind == NV_VALUE_DATE ? sheet::StreamValue::Kind::Number
                 : v.kind == NV_VALUE_TEXT ? sheet::StreamValue::Kind::Text
                                           : sheet::StreamValue::Kind::Empty;
      // Number and text are copied whatever the kind; the writer reads only the fields that match
      // the kind.
      out.number = v.number;
      out.text = v.text ? std::string_view(v.text, v.length) : std::string_view();
    }
    return writer_.row(values_, &error_) ? 0 : 1;
  }

  sheet::RowFileWriter& writer_;
  sheet::StatusProgress progress_;
  settings::OutputOptions output_;
  std::vector<sheet::StreamValue> values_;
  std::string error_;
};

// Any unlisted row-source result, including ones not named here, maps to kExitRefused.
int ExitOf(int rowsResult) {
  switch (rowsResult) {
    case NV_ROWS_OK: return kExitDone;
    case NV_ROWS_BAD_REQUEST: return kExitUsage;
    case NV_ROWS_NO_FILE: return kExitFiles;
    case NV_ROWS_NO_MODULE: return kExitNoAddIn;
    default: return kExitRefused;
  }
}

// Runs the query through the row source into the writer (not finished);
// `sheetText` names the sheet's limit in messages.
JobResult RunRows(const RunRequest& request, const addin::QueryHeader& header, sheet::RowFileWriter& writer,
                  const std::string& sheetText) {
  // A header row takes one row of the writer's capacity, so it changes the row limit below.
  const bool headers = header.optionBits & addin::kOptionColumnHeaders;
  // A writer with capacity of uint64 max has no row limit, and then no row or text limit is
  // passed.
  const bool limited = writer.capacity() != std::numeric_limits<uint64_t>::max();
  std::vector<nv_parameter> parameters;
  // The pointers refer into request's strings and stay valid for the call since request outlives
  // it.
  for (const auto& [name, value] : request.parameters) parameters.push_back({name.c_str(), value.c_str()});
  const std::string query = request.query.string();
  nv_run_request run{query.c_str(), parameters.data(), parameters.size(), 0, 0};
  const nv_run_choices choices{(request.forms.trim ? NV_OUTPUT_TRIM : 0) | (request.forms.emptyNulls ? NV_OUTPUT_EMPTY_NULLS : 0) |
                                   (request.forms.dates ? NV_OUTPUT_DATES : 0),
                               request.system.c_str()};
  if (limited) {
    // For a capacity of 100 with headers the row source may send 99 data rows.
    run.row_limit = writer.capacity() - (headers ? 1 : 0);
    run.text_limit = sheet::kXlsxTextLimit;
  }
  FileRun rows(writer, request.quiet, request.forms);
  const nv_callbacks callbacks = rows.callbacks();
  nv_run_report report{};
  const int result = nv_run_query_with(&run, &choices, &callbacks, &report);
  // A writer error takes precedence over the run's result code, since it is what stopped the rows.
  if (!rows.error().empty()) return Fail(kExitFiles, rows.error());
  if (result != NV_ROWS_OK) return Fail(ExitOf(result), request.output.string() + " was not written");
  if (report.texts_cut > 0)
    Say(std::to_string(report.texts_cut) + " texts were longer than an .xlsx cell holds (32,767 characters) and were cut.");
  if (report.rows_left_out > 0) {
    Say(std::to_string(report.rows_left_out) + " rows did not fit the " + sheetText + " and were left out.");
    // The truncation is said either way; without --allow-truncate the job fails and the caller
    // does not finish the writer.
    if (!request.allowTruncate)
      return Fail(kExitTruncated, request.output.string() + " was not written; write .csv, or give --allow-truncate");
  }
  // The writer is left open; RunIntoFile and RefreshQuery finish it themselves.
  return {};
}

// What a refresh needs to run a query again into the same place.
sheet::QueryRecord RecordOf(const RunRequest& request) {
  std::error_code ec;
  // An absolute path lets a later refresh find the query from any working directory; on failure
  // the path as given is recorded.
  const std::filesystem::path query = std::filesystem::absolute(request.query, ec);
  return {{}, {}, (ec ? request.query : query).string(), request.system, settings::FormatOutputOptions(request.forms),
          request.parameters};
}

JobResult RunIntoFile(const RunRequest& request, const addin::QueryHeader& header, std::pair<int, int> at) {
  sheet::RowFileOptions options;
  options.firstRow = at.first;
  options.firstColumn = at.second;
  // Automatic widths and header styling follow the query's own option bits; styling also needs the
  // number-format choice.
  options.fitWidths = header.optionBits & addin::kOptionAutoCellWidth;
  options.csvRaw = request.csvRaw;
  options.styleHeader = request.forms.formats && (header.optionBits & addin::kOptionColumnHeaders);
  std::string error;
  auto writer = sheet::RowFileWriter::Open(request.output, options, &error);
  if (!writer) return Fail(kExitFiles, error);
  // The record is given to the writer before any row is written.
  writer->recordQuery(RecordOf(request));
  if (JobResult ran = RunRows(request, header, *writer, ".xlsx sheet (1,048,576 rows)"); ran.exitCode != kExitDone)
    return ran;
  if (!writer->finish(&error)) return Fail(kExitFiles, error);
  return {};
}

// The notice the add-in gives when rows did not fit the sheet.
bool IsRowsLeftOutNotice(const std::string& text) {
  // A missing resource or a notice text without "%d" makes every message count as a failure rather
  // than a notice.
  addin::Resources& texts = addin::TheResources();
  if (!texts.load()) return false;
  const std::string notice = platform::AnsiToUtf8(texts.text(addin::strings::kRowsLeftOut));
  const std::size_t number = notice.find("%d");
  if (number == std::string::npos) return false;
  const std::string tail = notice.substr(number + 2);
  // The shown text must start with the part before "%d" and end with the part after it; for a
  // notice "A %d B", "A 12 B" matches but "A B" does not, as it is not longer than the tail.
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
         text.compare(0, number, notice, 0, number) == 0;
}

JobResult RunIntoSheet(const RunRequest& request, const std::optional<DialogAnswer>& parameters,
                       std::pair<int, int> at) {
  std::string error;
  // The select answer is built before the workbook is loaded, so a bad query path fails without
  // reading the sheet.
  auto select = SelectQueryAnswer(request.query, &error);
  if (!select) return Fail(kExitFiles, error);
  sheet::Workbook book;
  sheet::FileResult read = sheet::LoadWorkbook(*request.sheet, book);
  if (!read.ok) return Fail(kExitFiles, read.error);
  sheet::Area cell{at.first, at.first, at.second, at.second};
  if (!request.system.empty())
    select->steps.insert(select->steps.end() - 1, Step(Kind::Type, kSelectSystem, request.system));
  std::vector<DialogAnswer> answers = {*select};
  if (parameters) answers.push_back(*parameters);
  int truncations = 0;
  // The notice callback both counts truncation notices and lets them and the substitution report
  // pass as notices instead of failures.
  JobResult result = RunAddInCommand(book, cell, answers, "fExecQuery", request.quiet,
                                     [&](const std::string& shown) {
                                       const bool leftOut = IsRowsLeftOutNotice(shown);
                                       truncations += leftOut;
                                       // The report of substitutes written is a notice too.
                                       return leftOut || shown == platform::AnsiToUtf8(platform::SubstitutionReport());
                                     });
  if (result.exitCode != 0) return result;
  // Truncation is judged only after the command ran; without --allow-truncate nothing is saved.
  if (truncations > 0 && !request.allowTruncate)
    return Fail(kExitTruncated, request.output.string() + " was not written; give --allow-truncate to keep the rows that fit");
  // The add-in has recorded the run in the book (a hidden name).
  sheet::FileResult saved = sheet::SaveWorkbook(request.output, book, request.csvRaw);
  if (!saved.ok) return Fail(kExitFiles, saved.error);
  return {};
}

// Starts the desktop's program for the file (xdg-open, found on PATH) and
// waits for xdg-open, which hands the file on and returns. The result is
// written either way: a failure to open it is said, not a failed job.
std::string OpenWithDesktop(const std::filesystem::path& file) {
  // The absolute path is passed so the program gets a full path regardless of its working
  // directory.
  const std::string path = std::filesystem::absolute(file).string();
  const std::optional<std::filesystem::path> program = platform::FindProgram("xdg-open");
  if (!program) return "the result is written, but it cannot be opened: xdg-open cannot be started";
  // An exit status of 0 from xdg-open counts as opened; the empty string means nothing to say.
  if (platform::RunProgram(*program, {path}) == 0) return {};
  return "the result is written, but xdg-open could not open " + path;
}

}  // namespace

JobResult RunQuery(const RunRequest& request) {
  // The substitution setting and an emptied report are set before any run, so the report compared
  // in RunIntoSheet reflects only this run.
  platform::SetRefuseSubstitutions(request.strict);
  platform::PublishSubstitutionReport({});
  std::error_code ec;
  // The query is checked as given here; SelectQueryAnswer later resolves it again for the dialog
  // steps.
  if (!std::filesystem::is_regular_file(request.query, ec))
    return Fail(kExitFiles, "cannot find the query file " + request.query.string());
  if (!EqualNoCase(request.query.extension().string(), ".qdx"))
    return Fail(kExitFiles, request.query.string() + " is not a query file (*.QDX)");
  addin::QueryHeader header;
  if (addin::ReadQueryFile(request.query, header) != addin::QueryFileRead::Ok)
    return Fail(kExitFiles, "cannot read the query file " + request.query.string());
  std::string error;
  std::optional<DialogAnswer> parameters;
  // Parameters are only looked for when the query's header says it has them; values given for a
  // query without them are refused.
  if (header.optionBits & addin::kOptionHasParameters) {
    std::vector<std::string> names;
    for (const auto& slot : addin::FindParameters(header.statement)) names.push_back(slot.name);
    parameters = ParameterAnswer(names, request.parameters, &error);
    if (!parameters) return Fail(kExitUsage, error);
  } else if (!request.parameters.empty()) {
    return Fail(kExitUsage, "the query " + request.query.filename().string() + " has no parameters");
  }
  auto at = sheet::ParseCellName(request.at);
  if (!at) return Fail(kExitUsage, request.at + " is not a cell of the sheet (A1 to IV16384)");
  std::string extension = request.output.extension().string();
  if (!EqualNoCase(extension, ".xlsx") && !EqualNoCase(extension, ".csv"))
    return Fail(kExitUsage, request.output.string() + ": the result is written as .xlsx or .csv");
  // Into a workbook the add-in's own settings decide the forms, so any non-default output option
  // is refused rather than ignored.
  if (request.sheet && request.forms != settings::ReadOutputOptions())
    return Fail(kExitUsage, "into a workbook (--sheet) the add-in places the values as its Conversion Options say; "
                            "choose --trim, --nulls, --dates and --formats there");
  // Into a workbook the sheet's limits hold; into a file of its own the
  // rows stream into the file.
  JobResult result = request.sheet ? RunIntoSheet(request, parameters, *at) : RunIntoFile(request, header, *at);
  // Opening happens only on success; its failure goes into error while the exit code stays
  // kExitDone.
  if (result.exitCode == kExitDone && request.open) result.error = OpenWithDesktop(request.output);
  return result;
}

namespace {

// The rows of a query placed into a sheet of a workbook, as the file
// writers take them: a refresh puts a result back where it was.
class SheetRows : public sheet::RowFileWriter {
 public:
  // A styled header row is bold and kept in view, as the file writer makes it.
  SheetRows(sheet::Sheet& sheet, int firstRow, int firstColumn, bool headerRow, bool styleHeader)
      : sheet_(sheet), firstRow_(firstRow), firstColumn_(firstColumn), headerRow_(headerRow),
        styleHeader_(headerRow && styleHeader), row_(firstRow) {}
  // Rows left from firstRow to the end of the sheet; the header row, if any, counts against this.
  uint64_t capacity() const override { return static_cast<uint64_t>(sheet::kMaxRows - firstRow_); }
  void formatColumns(std::vector<std::string> formats) override { formats_ = std::move(formats); }
  // Only text and number values are written; an empty value leaves the cell as it was, which after
  // the range is cleared is empty. It never fails.
  bool row(std::span<const sheet::StreamValue> values, std::string*) override {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const sheet::StreamValue& v = values[i];
      const int column = firstColumn_ + static_cast<int>(i);
      if (v.kind == sheet::StreamValue::Kind::Text) sheet_.set(row_, column, sheet::Cell::Text(std::string(v.text)));
      if (v.kind == sheet::StreamValue::Kind::Number) sheet_.set(row_, column, sheet::Cell::Number(v.number));
    }
    // The widest row sets the width reported by filled().
    columns_ = std::max(columns_, static_cast<int>(values.size()));
    ++row_;
    return true;
  }
  bool finish(std::string*) override {
    const int firstData = firstRow_ + (headerRow_ ? 1 : 0);
    // Formats cover only the data rows below a header, and are skipped when no data row was
    // written.
    for (std::size_t i = 0; i < formats_.size() && row_ > firstData; ++i) {
      const int column = firstColumn_ + static_cast<int>(i);
      if (!formats_[i].empty()) sheet_.formatArea({firstData, row_ - 1, column, column}, formats_[i]);
    }
    if (styleHeader_ && row_ > firstRow_) {
      // The header is bolded across the filled width and rows up to and including it are frozen,
      // so it stays in view.
      sheet_.setBold({firstRow_, firstRow_, firstColumn_, filled().lastColumn});
      sheet_.setFrozenRows(firstRow_ + 1);
    }
    return true;
  }
  // What the result fills (its first row when it has none).
  sheet::Area filled() const {
    // For firstRow 4, firstColumn 2, a header plus 3 rows of 5 columns, row_ ends at 8 and this
    // gives rows 4..7, columns 2..6; with no rows it is the first row and one column.
    return {firstRow_, std::max(row_ - 1, firstRow_), firstColumn_,
            std::min(firstColumn_ + std::max(columns_, 1) - 1, sheet::kMaxColumns - 1)};
  }

 private:
  sheet::Sheet& sheet_;
  int firstRow_, firstColumn_;
  bool headerRow_;
  bool styleHeader_;
  int row_;
  int columns_ = 0;
  std::vector<std::string> formats_;
};

// The recorded values with those given on the command line in their place.
std::vector<std::pair<std::string, std::string>> GivenOver(std::vector<std::pair<std::string, std::string>> recorded,
                                                           const std::vector<std::pair<std::string, std::string>>& given) {
  // Only names already recorded take a given value, matched case-insensitively; when several given
  // names match, the last one wins.
  for (auto& [name, value] : recorded)
    for (const auto& [givenName, givenValue] : given)
      if (EqualNoCase(name, givenName)) value = givenValue;
  return recorded;
}

// Runs one recorded query again into its range: the old range emptied,
// the new rows from its first cell.
JobResult RefreshQuery(const RefreshRequest& request, sheet::Workbook& book, sheet::QueryRecord& record,
                       const std::string& where) {
  // Appended to failures found before the run, telling that the book on disk is left as it was.
  const std::string unchanged = "; " + request.book.string() + " was not written";
  std::error_code ec;
  // Every check that can fail without running happens before the range is cleared.
  if (!std::filesystem::is_regular_file(record.queryFile, ec))
    return Fail(kExitFiles, "the query file " + record.queryFile + " of " + where + " has moved or is gone" + unchanged);
  sheet::Sheet* sheet = book.findSheet(record.sheet);
  if (!sheet) return Fail(kExitFiles, where + ": the workbook has no sheet " + record.sheet + unchanged);
  addin::QueryHeader header;
  if (addin::ReadQueryFile(record.queryFile, header) != addin::QueryFileRead::Ok)
    return Fail(kExitFiles, "cannot read the query file " + record.queryFile + " of " + where + unchanged);
  RunRequest run;
  run.query = record.queryFile;
  run.output = request.book;
  run.parameters = GivenOver(record.parameters, request.parameters);
  run.forms = settings::ParseOutputOptions(record.options);
  run.system = record.system;
  run.quiet = request.quiet;
  run.allowTruncate = request.allowTruncate;
  // The old range is emptied before the new rows are written, so a result with fewer rows leaves
  // no stale cells.
  sheet->clear(record.range);
  SheetRows rows(*sheet, record.range.firstRow, record.range.firstColumn, header.optionBits & addin::kOptionColumnHeaders,
                 run.forms.formats);
  // The sheet limit is checked against the rows from the record's first cell, through SheetRows'
  // capacity.
  JobResult ran = RunRows(run, header, rows, "sheet (16,384 rows)");
  if (ran.exitCode != kExitDone) {
    // A run failure only changes the book in memory; the caller returns before saving it.
    ran.error = where + " (" + record.queryFile + (record.system.empty() ? "" : " on " + record.system) +
                ") could not run again" + (ran.error.empty() ? unchanged : ": " + ran.error);
    return ran;
  }
  // Formats, bold header and frozen rows are applied only after a run that succeeded.
  rows.finish(nullptr);
  // The record is updated with the new area and the merged values, so the next refresh starts from
  // them.
  record.range = rows.filled();
  record.parameters = run.parameters;
  return {};
}

}  // namespace

// Queries are refreshed in the order recorded; the first failure stops the job and the book is not
// saved, and on success it is saved once at the end.
JobResult RefreshBook(const RefreshRequest& request) {
  platform::PublishSubstitutionReport({});
  if (!EqualNoCase(request.book.extension().string(), ".xlsx"))
    return Fail(kExitUsage, request.book.string() + ": a refresh needs the .xlsx workbook the queries ran into");
  sheet::Workbook book;
  if (sheet::FileResult read = sheet::LoadWorkbook(request.book, book); !read.ok) return Fail(kExitFiles, read.error);
  if (book.queries().empty())
    return Fail(kExitRefused, request.book.string() + " holds no query run into it (./norvane run QUERY.QDX " +
                                  request.book.string() + " records one)");
  // Each given name must belong to at least one recorded query, matched case-insensitively, or the
  // job stops before any query runs.
  for (const auto& given : request.parameters) {
    const std::string& name = given.first;
    const bool known = std::any_of(book.queries().begin(), book.queries().end(), [&](const sheet::QueryRecord& r) {
      return std::any_of(r.parameters.begin(), r.parameters.end(), [&](const auto& p) { return EqualNoCase(p.first, name); });
    });
    if (!known) return Fail(kExitUsage, "no query of " + request.book.string() + " has a parameter " + name);
  }
  for (std::size_t i = 0; i < book.queries().size(); ++i) {
    sheet::QueryRecord& record = book.queries()[i];
    // The label is built from the range before the refresh, so the message after it shows old and
    // new areas.
    const std::string where = sheet::QueryRangeName(i) + " (" + record.sheet + "!" + sheet::AreaName(record.range) + ")";
    if (JobResult refreshed = RefreshQuery(request, book, record, where); refreshed.exitCode != kExitDone) return refreshed;
    if (!request.quiet) Say(where + " refreshed: now " + sheet::AreaName(record.range));
  }
  sheet::FileResult saved = sheet::SaveWorkbook(request.book, book);
  if (!saved.ok) return Fail(kExitFiles, saved.error);
  return {};
}

namespace {

// The range's cells for the row source: data rows below the field names.
struct RangeCells {
  const sheet::Sheet& sheet;
  sheet::Area area;
  // Row 0 is the first row below the field names, so the sheet row is firstRow + 1 + row. The
  // value is zeroed first, so an empty cell keeps the zero kind and no text.
  static void Cell(void* context, size_t row, size_t column, nv_value* value) {
    auto& self = *static_cast<RangeCells*>(context);
    const sheet::Cell& cell =
        self.sheet.cell(self.area.firstRow + 1 + static_cast<int>(row), self.area.firstColumn + static_cast<int>(column));
    *value = {};
    switch (cell.kind) {
      case sheet::CellKind::Number:
      // Integer and logical cells go out as numbers through the same field.
      case sheet::CellKind::Integer:
      case sheet::CellKind::Logical:
        value->kind = NV_VALUE_NUMBER;
        value->number = cell.number;
        break;
      case sheet::CellKind::Text:
        value->kind = NV_VALUE_TEXT;
        // The text is not copied: the pointer refers into the sheet's cell, which lives as long as
        // the loaded book.
        value->text = cell.text.data();
        value->length = cell.text.size();
        break;
      case sheet::CellKind::Error: value->kind = NV_VALUE_ERROR; break;
      case sheet::CellKind::Empty: break;
    }
  }
};

}  // namespace

JobResult SendRange(const SendRequest& request) {
  platform::SetRefuseSubstitutions(request.strict);
  platform::PublishSubstitutionReport({});
  // Every limit is checked before the workbook is read, so a bad request never opens the file.
  auto area = sheet::ParseArea(request.range);
  if (!area) {
    return Fail(kExitUsage,
                request.range + " is not a range of the sheet: a range is written like A1:C9, within A1:IV16384");
  }
  // A one-row range holds only field names and is refused.
  if (area->lastRow == area->firstRow)
    return Fail(kExitUsage, request.range + ": the range holds the field names and at least one row of data");
  if (request.system.empty() || request.system.size() > 8) return Fail(kExitUsage, "the system name has 1 to 8 characters");
  if (request.library.empty() || request.library.size() > 10 || request.file.empty() || request.file.size() > 10 ||
      request.member.size() > 10)
    return Fail(kExitUsage, "the target is LIB/FILE(MEMBER), each name at most 10 characters");
  if (request.member.empty())
    return Fail(kExitUsage, "name the member: LIB/FILE(MEMBER) (with --create-member for a new one)");
  if (request.memberText.size() > 50) return Fail(kExitUsage, "the member text has at most 50 characters");
  sheet::Workbook book;
  sheet::FileResult read = sheet::LoadWorkbook(request.input, book);
  if (!read.ok) return Fail(kExitFiles, read.error);
  // Only the active sheet is read, whatever sheet the range was written for.
  const sheet::Sheet& active = *book.activeSheet();

  std::vector<std::string> names;
  for (int column = area->firstColumn; column <= area->lastColumn; ++column) {
    const sheet::Cell& cell = active.cell(area->firstRow, column);
    // A field-name cell that is not text becomes an empty name.
    names.push_back(cell.kind == sheet::CellKind::Text ? cell.text : std::string());
  }
  std::vector<const char*> namePointers;
  // The pointers refer into `names`, which stays in scope through the send call.
  for (const std::string& name : names) namePointers.push_back(name.c_str());
  RangeCells cells{active, *area};
  nv_send_request send{};
  send.system = request.system.c_str();
  send.library = request.library.c_str();
  send.file = request.file.c_str();
  send.member = request.member.c_str();
  send.create_member = request.createMember;
  send.member_text = request.memberText.c_str();
  // Replacing is confirmed unless --replace was given.
  send.confirm_replace = !request.replace;
  send.field_names = namePointers.data();
  send.columns = names.size();
  // The field-name row is not counted: for rows 0..8 (A1:C9) this is 8 data rows.
  send.rows = static_cast<size_t>(area->lastRow - area->firstRow);
  // With rows 0..8 the first data row is reported as 2, which is firstRow + 2.
  send.first_row_number = static_cast<size_t>(area->firstRow) + 2;
  send.cell = RangeCells::Cell;
  send.cell_context = &cells;
  nv_callbacks callbacks{};
  sheet::StatusProgress progress(request.quiet);
  callbacks.context = &progress;
  callbacks.message = [](void*, int, const char* text) { Say(text); };
  callbacks.progress = [](void* self, uint64_t rows) {
    if (rows % 1000 == 0) static_cast<sheet::StatusProgress*>(self)->statusChanged("Rows sent: " + std::to_string(rows));
    return 0;
  };
  // Only the exit code is returned; the row source reports its own messages through the message
  // callback.
  return Fail(ExitOf(nv_send_rows(&send, &callbacks, nullptr)), {});
}

}  // namespace mainjob
