// NVROWS: the C interface of norvane_rows.h over the add-in's core.
#include "norvane_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/conv_options.h"
#include "core/parameters.h"
#include "core/resources.h"
#include "core/row_source.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/ui.h"

namespace {

using namespace addin;

// Compares byte by byte after `std::toupper`, so "p1" and "P1" match. Each char is cast to
// unsigned char first because `toupper` is undefined for negative values other than EOF. Texts of
// different lengths never match.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The caller's callbacks, with texts turned from the add-in's ANSI into UTF-8.
class Caller {
 public:
  // A null callbacks pointer gives a value-initialized copy, so every callback is absent and each
  // call through this class does nothing. The struct is copied, so the caller's struct need not
  // outlive construction.
  explicit Caller(const nv_callbacks* callbacks) : c_(callbacks ? *callbacks : nv_callbacks{}) {}
  // Empty texts are dropped, so a call site can pass an outcome message without first checking
  // that it is set.
  void message(int kind, const std::string& ansi) const {
    if (c_.message && !ansi.empty()) c_.message(c_.context, kind, platform::AnsiToUtf8(ansi).c_str());
  }
  // True means go on. Without a progress callback the run never stops here; any nonzero return
  // from the callback asks the core to stop.
  bool progress(uint64_t rows) const { return !c_.progress || c_.progress(c_.context, rows) == 0; }
  const nv_callbacks& callbacks() const { return c_; }

 private:
  nv_callbacks c_;
};

// Message boxes the core shows (the engine's messages) go to the caller
// while a call runs; the process's own provider is put back after it.
class MessagesToCaller : public platform::UiProvider {
 public:
  // `previous_` keeps the provider current at construction and the destructor restores it. Any
  // message box the core shows before this object is destroyed reaches the caller as an
  // NV_MESSAGE_ERROR.
  explicit MessagesToCaller(const Caller& caller) : caller_(caller), previous_(platform::CurrentUiProvider()) {
    platform::SetUiProvider(this);
  }
  ~MessagesToCaller() override { platform::SetUiProvider(&previous_); }
  MessagesToCaller(const MessagesToCaller&) = delete;
  MessagesToCaller& operator=(const MessagesToCaller&) = delete;
  // Every box is answered with IDOK, whatever buttons were asked for. The caption and style are
  // ignored.
  int messageBox(platform::HWND, std::string_view text, std::string_view, uint32_t) override {
    caller_.message(NV_MESSAGE_ERROR, std::string(text));
    return platform::IDOK;
  }
  void beep(uint32_t) override {}
  bool help(std::string_view, std::string_view, uint32_t) override { return false; }

 private:
  const Caller& caller_;
  platform::UiProvider& previous_;
};

// The engine and the add-in's texts for one call.
class Modules {
 public:
  // The resources load first. Because of `&&`, a resource failure leaves the engine unloaded;
  // `NoModules` relies on `loaded()` to tell the two cases apart. The destructor calls `unload`
  // whether or not loading succeeded.
  Modules() { ok_ = TheResources().load() && engine_.load(); }
  ~Modules() { engine_.unload(true); }
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;
  bool ok() const { return ok_; }
  TransferEngine& engine() { return engine_; }

 private:
  TransferEngine engine_;
  bool ok_ = false;
};

// Once the resources are loaded, the engine was the part that failed, so the localized text is
// used. Otherwise no localized text exists, and a fixed English text is sent.
int NoModules(const Caller& caller) {
  caller.message(NV_MESSAGE_ERROR, TheResources().loaded() ? TheResources().text(strings::kEngineNotLoadable)
                                                           : "Cannot load localization resources!");
  return NV_ROWS_NO_MODULE;
}

// `utf8` is storage owned by the caller. A text value points into it, so it must stay unchanged
// until the callback has read the value. A calendar field is reported as a date whatever its
// variant holds. A non-text value that has an exact text (for example a decimal kept digit for
// digit) also carries that text, pointing into `field`.
nv_value ValueOf(const FieldValue& field, std::string& utf8) {
  nv_value value{};
  if (const auto* text = std::get_if<std::string>(&field.value)) {
    utf8 = platform::AnsiToUtf8(*text);
    value.kind = NV_VALUE_TEXT;
    value.text = utf8.data();
    value.length = utf8.size();
  } else if (const auto* number = std::get_if<double>(&field.value)) {
    value.kind = NV_VALUE_NUMBER;
    value.number = *number;
  } else if (const auto* integer = std::get_if<int32_t>(&field.value)) {
    value.kind = NV_VALUE_NUMBER;
    value.number = *integer;
  }
  if (field.calendar) value.kind = NV_VALUE_DATE;
  if (value.kind != NV_VALUE_TEXT && !field.exact.empty()) {
    value.text = field.exact.data();
    value.length = field.exact.size();
  }
  return value;
}

class CallbackSink : public RowSink {
 public:
  CallbackSink(const Caller& caller, bool noPrefix, int options)
      : caller_(caller), noPrefix_(noPrefix), options_(options) {}
  // All names are converted before any `nv_column` is built, so `names` never grows after its
  // `c_str()` pointers are taken. Without a columns callback the run goes on.
  bool columns(const std::vector<ColumnEntry>& entries) override {
    const nv_callbacks& c = caller_.callbacks();
    if (!c.columns) return true;
    std::vector<std::string> names;
    for (const ColumnEntry& entry : entries) names.push_back(platform::AnsiToUtf8(HeaderText(entry.name, noPrefix_)));
    std::vector<nv_column> columns;
    for (std::size_t i = 0; i < entries.size(); ++i)
      columns.push_back({names[i].c_str(), entries[i].type, entries[i].length, entries[i].decimals});
    return c.columns(c.context, columns.data(), columns.size(), options_) == 0;
  }
  // `values_` and `texts_` are reused for each row. `texts_[i]` holds the UTF-8 that `values_[i]`
  // points at, so the pointers stay valid only until the next call to `row`.
  bool row(std::span<const FieldValue> fields) override {
    const nv_callbacks& c = caller_.callbacks();
    if (!c.row) return true;
    values_.resize(fields.size());
    texts_.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) values_[i] = ValueOf(fields[i], texts_[i]);
    return c.row(c.context, values_.data(), values_.size()) == 0;
  }
  bool keepGoing(uint64_t fetched) override { return caller_.progress(fetched); }

 private:
  const Caller& caller_;
  bool noPrefix_;
  int options_;
  std::vector<nv_value> values_;
  std::vector<std::string> texts_;
};

// The statement with each parameter's value in it; a message when a value
// is missing, unknown or too long.
bool SubstituteValues(const nv_run_request& request, std::string& statement, std::string& problem) {
  // The first loop checks that each given parameter names a slot, matching case-insensitively, and
  // stores its value in every slot with that name. A later duplicate overwrites an earlier one. A
  // null name becomes an empty name.
  std::vector<ParameterSlot> slots = FindParameters(statement);
  for (std::size_t k = 0; k < request.parameter_count; ++k) {
    const nv_parameter& given = request.parameters[k];
    const std::string name = given.name ? platform::Utf8ToAnsi(given.name) : std::string();
    const bool known = std::any_of(slots.begin(), slots.end(), [&](const ParameterSlot& s) { return EqualNoCase(s.name, name); });
    if (!known) {
      problem = "The query has no parameter " + name + ".";
      return false;
    }
    const std::string value = given.value ? platform::Utf8ToAnsi(given.value) : std::string();
    // The length checked is that of the ANSI text, after conversion from UTF-8.
    if (value.size() > kParameterValueLimit) {
      problem = "The value of the parameter " + name + " is longer than 99 characters.";
      return false;
    }
    for (ParameterSlot& slot : slots)
      if (EqualNoCase(slot.name, name)) slot.value = value;
  }
  // Each slot must be named by some given parameter with a non-null name; an unused slot stops the
  // run. For example, a statement with [P1] and [P2] but only P1 given fails here, naming P2.
  for (const ParameterSlot& slot : slots) {
    const bool given = std::any_of(request.parameters, request.parameters + request.parameter_count,
                                   [&](const nv_parameter& p) { return p.name && EqualNoCase(platform::Utf8ToAnsi(p.name), slot.name); });
    if (!given) {
      problem = "The query needs a value for its parameter " + slot.name + ".";
      return false;
    }
  }
  // The substitution itself can still fail; the failure is reported with the localized "parameter
  // too long" text.
  auto substituted = SubstituteParameters(statement, slots);
  if (!substituted) {
    problem = TheResources().text(strings::kParameterTooLong);
    return false;
  }
  statement = *substituted;
  return true;
}

int ReadQuery(const char* path, QueryHeader& header, const Caller& caller) {
  // A null path counts as unreadable, and the message then names an empty path. A statement that
  // is too long gets its own text, but both cases return NV_ROWS_NO_FILE.
  const QueryFileRead read = path ? ReadQueryFile(path, header) : QueryFileRead::Unreadable;
  if (read == QueryFileRead::StatementTooLong) {
    caller.message(NV_MESSAGE_ERROR, TheResources().text(strings::kStatementTooLong));
    return NV_ROWS_NO_FILE;
  }
  if (read != QueryFileRead::Ok) {
    caller.message(NV_MESSAGE_ERROR, "Cannot read the query file " + std::string(path ? path : "") + ".");
    return NV_ROWS_NO_FILE;
  }
  return NV_ROWS_OK;
}

// Texts that went with a substitute character are never passed over.
void NoteSubstitutes(const SubstitutedCells& cells, const Caller& caller) {
  if (cells.count() == 0) return;
  caller.message(NV_MESSAGE_NOTICE,
                 TheResources().format(strings::kCellsSubstituted, {std::to_string(cells.count()),
                                                                   std::to_string(cells.firstRow()), cells.firstField()}));
}

// Refused and NotStarted both map to NV_ROWS_REFUSED. A value outside the switch falls through to
// NV_ROWS_FAILED.
int ResultOf(RowsEnd end) {
  switch (end) {
    case RowsEnd::Done: return NV_ROWS_OK;
    case RowsEnd::Stopped: return NV_ROWS_STOPPED;
    case RowsEnd::Refused:
    case RowsEnd::NotStarted: return NV_ROWS_REFUSED;
    case RowsEnd::Failed: return NV_ROWS_FAILED;
  }
  return NV_ROWS_FAILED;
}

int RunQuery(const nv_run_request& request, const nv_run_choices& choices, const Caller& caller,
             nv_run_report& report) {
  // `messages` is declared before `modules`, so it is destroyed after them. Messages raised while
  // the engine unloads still reach the caller.
  MessagesToCaller messages(caller);
  Modules modules;
  if (!modules.ok()) return NoModules(caller);
  QueryRunRequest run;
  // The query file is read before the parameter array is checked. A missing file is therefore
  // reported even when the request is also malformed.
  if (const int read = ReadQuery(request.query_file, run.header, caller); read != NV_ROWS_OK) return read;
  // The header's option bits are reported as soon as the file is read, so the caller has them on
  // every later failure.
  report.options = run.header.optionBits;
  if (request.parameter_count > 0 && !request.parameters) return NV_ROWS_BAD_REQUEST;
  std::string problem;
  if (!SubstituteValues(request, run.header.statement, problem)) {
    caller.message(NV_MESSAGE_ERROR, problem);
    return NV_ROWS_BAD_REQUEST;
  }
  // A null or empty system choice keeps the system named in the query file.
  if (choices.system && *choices.system) run.header.systemName = platform::Utf8ToAnsi(choices.system);
  const ConvOptions conversion = LoadConvOptions();
  run.optionsClause = conversion.clause;
  run.form = MakeRecordForm({(choices.output & NV_OUTPUT_TRIM) != 0, (choices.output & NV_OUTPUT_EMPTY_NULLS) != 0,
                             (choices.output & NV_OUTPUT_DATES) != 0, false},
                            conversion.values);
  // A row limit of zero means all rows.
  run.rowLimit = request.row_limit == 0 ? kAllRows : request.row_limit;
  run.textLimit = request.text_limit;
  // Rows are named as a result written from the first row shows them.
  run.firstRowNumber = run.header.optionBits & kOptionColumnHeaders ? 2 : 1;
  // The full option bits go to the columns callback unchanged.
  CallbackSink sink(caller, run.header.optionBits & kOptionNoPrefix, run.header.optionBits);
  const QueryRunOutcome outcome = RunQueryRows(modules.engine(), run, sink);
  report.rows = outcome.rows;
  report.rows_left_out = outcome.rowsLeftOut;
  report.texts_cut = static_cast<uint64_t>(outcome.textsCut);
  // Whether rows delivered before a failure are kept is the caller's to say.
  caller.message(NV_MESSAGE_ERROR, outcome.message);
  NoteSubstitutes(outcome.substituted, caller);
  return ResultOf(outcome.end);
}

// `r_` refers to the request, so the request must outlive the reader. Without a cell callback,
// `value` stays value-initialized.
class CallbackReader : public RowReader {
 public:
  CallbackReader(const nv_send_request& request, const Caller& caller) : r_(request), caller_(caller) {}
  std::size_t rows() const override { return r_.rows; }
  CellValue cell(std::size_t row, std::size_t column) override {
    nv_value value{};
    if (r_.cell) r_.cell(r_.cell_context, row, column, &value);
    // Any kind other than number, text or error, dates included, reads as an empty cell. A null
    // text reads as empty text whatever its length.
    switch (value.kind) {
      case NV_VALUE_NUMBER: return value.number;
      case NV_VALUE_TEXT:
        return platform::Utf8ToAnsi(value.text ? std::string_view(value.text, value.length) : std::string_view());
      case NV_VALUE_ERROR: return ErrorCell{};
      default: return EmptyCell{};
    }
  }
  bool keepGoing(uint64_t sent) override { return caller_.progress(sent); }

 private:
  const nv_send_request& r_;
  const Caller& caller_;
};

std::string Text(const char* utf8) { return utf8 ? platform::Utf8ToAnsi(utf8) : std::string(); }

int SendRowsCall(const nv_send_request& request, const Caller& caller, nv_send_report& report) {
  MessagesToCaller messages(caller);
  Modules modules;
  if (!modules.ok()) return NoModules(caller);
  // With columns but no name array the request is malformed. With zero columns, `field_names` is
  // never read.
  if (request.columns > 0 && !request.field_names) return NV_ROWS_BAD_REQUEST;
  SendRowsRequest send;
  send.target = {Text(request.system), Text(request.library), Text(request.file), Text(request.member),
                 Text(request.member_text), request.create_member != 0};
  for (std::size_t i = 0; i < request.columns; ++i) send.fieldNames.push_back(Text(request.field_names[i]));
  send.optionsClause = LoadConvOptions().clause;
  // Zero selects the default first row number of 2.
  send.firstRowNumber = request.first_row_number ? request.first_row_number : 2;
  bool refusedTarget = false;
  if (request.confirm_replace) {
    // `refusedTarget` is set on entry and cleared only on the accepting path. Any refusal
    // therefore makes the call return NV_ROWS_REFUSED before the outcome's own messages are sent.
    // The three refusals are: a missing member without creation, an existing member with creation,
    // and a member that already holds rows.
    send.confirm = [&](const MemberState& member) {
      refusedTarget = true;
      if (!member.exists && !send.target.createMember) {
        caller.message(NV_MESSAGE_ERROR, member.message);
        caller.message(NV_MESSAGE_ERROR, "The member " + send.target.library + "/" + send.target.file + "(" +
                                             send.target.member + ") cannot be read; to create it, use --create-member.");
        return false;
      }
      if (member.exists && send.target.createMember) {
        caller.message(NV_MESSAGE_ERROR, "The member " + send.target.library + "/" + send.target.file + "(" +
                                             send.target.member + ") exists already; leave out --create-member.");
        return false;
      }
      if (member.holdsRows) {
        caller.message(NV_MESSAGE_ERROR, "The member " + send.target.library + "/" + send.target.file + "(" +
                                             send.target.member + ") holds rows; to replace them, use --replace.");
        return false;
      }
      refusedTarget = false;
      return true;
    };
  }
  CallbackReader reader(request, caller);
  const SendOutcome outcome = SendRows(modules.engine(), send, reader);
  // The report is filled before the refusal check, so a refused call still tells whether the
  // member existed and held rows.
  report.rows_sent = outcome.rowsSent;
  report.texts_cut = static_cast<uint64_t>(outcome.textsCut);
  report.first_cut_row = outcome.firstCutRow;
  // `snprintf` truncates a field name longer than the buffer and always terminates it.
  std::snprintf(report.first_cut_field, sizeof report.first_cut_field, "%s", outcome.firstCutField.c_str());
  report.member_existed = outcome.member.exists;
  report.member_held_rows = outcome.member.holdsRows;
  if (refusedTarget) return NV_ROWS_REFUSED;
  if (!outcome.message.empty()) caller.message(NV_MESSAGE_ERROR, outcome.message);
  if (outcome.end == RowsEnd::Failed) caller.message(NV_MESSAGE_ERROR, TheResources().text(strings::kNothingChanged));
  // The cut notice names a row offset by `firstRowNumber`. For example, `firstCutRow` 3 with the
  // default 2 is reported as row 5. Cuts and substitutes are reported only for a completed send.
  if (outcome.end == RowsEnd::Done && outcome.textsCut > 0) {
    caller.message(NV_MESSAGE_NOTICE,
                   TheResources().format(strings::kTextsCutToFields, {std::to_string(outcome.textsCut),
                                                                      std::to_string(outcome.firstCutRow + send.firstRowNumber),
                                                                      outcome.firstCutField}));
  }
  if (outcome.end == RowsEnd::Done) NoteSubstitutes(outcome.substituted, caller);
  return ResultOf(outcome.end);
}

// A call with nothing thrown past this interface: running out of memory
// is a message and a failure.
template <typename Call>
int Guarded(const Caller& caller, const Call& call) {
  // Only `std::bad_alloc` is caught here. It becomes the localized no-storage message and
  // NV_ROWS_FAILED.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    caller.message(NV_MESSAGE_ERROR, TheResources().text(strings::kNoStorage));
    return NV_ROWS_FAILED;
  }
}

}  // namespace

// A null choices pointer runs the query with value-initialized choices.
NV_EXPORT int nv_run_query(const nv_run_request* request, const nv_callbacks* callbacks, nv_run_report* report) {
  return nv_run_query_with(request, nullptr, callbacks, report);
}

NV_EXPORT int nv_run_query_with(const nv_run_request* request, const nv_run_choices* choices,
                                const nv_callbacks* callbacks, nv_run_report* report) {
  // With no report pointer, the core writes into `local`, so the calls below never check the
  // pointer.
  nv_run_report local{};
  const nv_run_choices none{};
  const Caller caller(callbacks);
  if (!request) return NV_ROWS_BAD_REQUEST;
  return Guarded(caller, [&] { return RunQuery(*request, choices ? *choices : none, caller, report ? *report : local); });
}

// Loads neither resources nor engine, and sends no messages. Each slot name is converted to UTF-8,
// and the pointer is valid only during its `each` call. A null `each` only checks that the file
// can be read.
NV_EXPORT int nv_query_parameters(const char* query_file, void (*each)(void* context, const char* name), void* context) {
  QueryHeader header;
  if (!query_file || ReadQueryFile(query_file, header) != QueryFileRead::Ok) return NV_ROWS_NO_FILE;
  if (each) {
    for (const ParameterSlot& slot : FindParameters(header.statement))
      each(context, platform::AnsiToUtf8(slot.name).c_str());
  }
  return NV_ROWS_OK;
}

// Same shape as `nv_run_query_with`: a null request is NV_ROWS_BAD_REQUEST, and a null report is
// replaced by a local one.
NV_EXPORT int nv_send_rows(const nv_send_request* request, const nv_callbacks* callbacks, nv_send_report* report) {
  nv_send_report local{};
  const Caller caller(callbacks);
  if (!request) return NV_ROWS_BAD_REQUEST;
  return Guarded(caller, [&] { return SendRowsCall(*request, caller, report ? *report : local); });
}
