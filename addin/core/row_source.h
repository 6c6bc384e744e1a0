// Running a saved query into rows of values, and sending rows of values
// into a host file member: the one implementation behind the add-in's
// commands, the shell's main job and the plain C interface
// (include/norvane_rows.h) that other spreadsheet programs use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/export_data.h"
#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/substitutions.h"

namespace addin {

// How a run or a send ended.
enum class RowsEnd {
  Done,        // every row arrived
  Stopped,     // the caller asked to stop
  Refused,     // refused before anything was sent to the host, or a substitute
               // refused (platform::RefuseSubstitutions); `message` says why
  NotStarted,  // the engine refused the statement (its message is shown)
  Failed,      // the transfer broke off; `message` holds the engine's text when it gave one
};

// Where the rows of a query run go.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The result's columns, once, before the first row; false stops the run.
  virtual bool columns(const std::vector<ColumnEntry>& entries) = 0;
  // One row: a value per column entry read; false stops the run.
  virtual bool row(std::span<const FieldValue> values) = 0;
  // Before each fetch after the first, with the rows fetched so far; false
  // stops the run (progress and the user's Esc live here).
  virtual bool keepGoing(uint64_t fetched) {
    (void)fetched;
    return true;
  }
};

inline constexpr uint64_t kAllRows = UINT64_MAX;

struct QueryRunRequest {
  QueryHeader header;         // its statement with the parameters' values in it
  std::string optionsClause;  // the OPTIONS request of the conversion options
  uint64_t rowLimit = kAllRows;  // rows delivered at most; the rest are counted, not delivered
  uint64_t fetchLimit = 0;    // rows fetched at most (0: all), as a selected area asks
  std::size_t textLimit = 0;  // characters of a text (0: whole)
  RecordForm form;            // framed records, trimmed texts, dates as numbers
  std::size_t firstRowNumber = 1;  // the row number of the first row delivered, for messages
  std::function<platform::HWND()> owner;  // the window the engine's waits belong to
};

struct QueryRunOutcome {
  RowsEnd end = RowsEnd::Done;
  uint32_t rc = 0;
  std::string message;  // ANSI text for the person
  uint64_t rows = 0;         // delivered to the sink
  uint64_t rowsLeftOut = 0;  // fetched past rowLimit
  long textsCut = 0;
  // Texts delivered with a substitute character: a character the host or
  // the workstation's code page had no place for.
  SubstitutedCells substituted;
};

// Runs the query's statement on a new conversation of the loaded engine.
// Anything but a SELECT is refused before the engine is called.
QueryRunOutcome RunQueryRows(TransferEngine& engine, const QueryRunRequest& request, RowSink& sink);

// The rows a send takes its values from: a data row's cells by column, as
// the spreadsheet gives them (texts in ANSI). Cells may be asked for more
// than once: every row is checked before the first record is sent.
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual std::size_t rows() const = 0;
  virtual CellValue cell(std::size_t row, std::size_t column) = 0;
  // Before each record sent after the first, with the records sent so far.
  virtual bool keepGoing(uint64_t sent) {
    (void)sent;
    return true;
  }
};

// What a member held before a send: whether it is there and has rows.
struct MemberState {
  bool known = false;   // the probe answered
  bool exists = false;
  bool holdsRows = false;
  std::string message;  // the host's answer when the member could not be read
};

struct SendRowsRequest {
  ExportTarget target;
  std::vector<std::string> fieldNames;  // the header row's host field names
  std::string optionsClause;
  std::size_t firstRowNumber = 2;  // the sheet row of data row 0, for messages
  // Called once the member's state is known, before anything is sent:
  // false stops the send (nothing sent). The shell asks for --replace here.
  std::function<bool(const MemberState&)> confirm;
};

struct SendOutcome {
  RowsEnd end = RowsEnd::Done;
  uint32_t rc = 0;
  std::string message;  // ANSI text for the person
  uint64_t rowsSent = 0;
  // Texts longer than their field, or holding a zero byte, are cut to fit:
  // counted, and the first one named (0-based data row, field name).
  long textsCut = 0;
  std::size_t firstCutRow = 0;
  std::string firstCutField;
  // Texts sent with the OEM code page's substitute for a character it has
  // no place for (sheet row numbers).
  SubstitutedCells substituted;
  MemberState member;
};

// The problem with a target as a resource string number, or 0.
uint32_t TargetProblem(const ExportTarget& target, const std::string& statement);

// Sends every row into the member, all or nothing: the member's layout is
// read first, every row is built and checked before the REPLACE starts, and
// a row that cannot be sent refuses the whole send with the host's member
// untouched.
SendOutcome SendRows(TransferEngine& engine, const SendRowsRequest& request, RowReader& reader);

}  // namespace addin
