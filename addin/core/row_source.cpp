#include "core/row_source.h"

#include <algorithm>

#include "core/resources.h"
#include "platform/codepage.h"

namespace addin {
namespace {

// Counts the row's texts that hold a substitute. When substitutes are
// refused, the first refuses the run before its row is delivered: true then.
bool NoteSubstitutes(const std::vector<ColumnEntry>& columns, const std::vector<FieldValue>& values,
                     std::size_t rowNumber, QueryRunOutcome& out) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i].substituted) continue;
    if (platform::RefuseSubstitutions()) {
      out.end = RowsEnd::Refused;
      out.message = TheResources().format(strings::kRunRefusesSubstitute, {std::to_string(rowNumber), columns[i].name});
      return true;
    }
    out.substituted.add(static_cast<long>(rowNumber), columns[i].name);
  }
  return false;
}

// Fetches records into the sink until the end, a stop or a failure.
void FetchRows(TransferContext& context, const QueryRunRequest& request, RowSink& sink, QueryRunOutcome& out) {
  std::vector<FieldValue> values;
  const std::span<const uint8_t> record(context.request(), static_cast<std::size_t>(kRequestBufferSize));
  for (uint64_t fetched = 0;; ++fetched) {
    if (request.fetchLimit != 0 && fetched >= request.fetchLimit) return;
    if (fetched > 0 && !sink.keepGoing(fetched)) {
      out.end = RowsEnd::Stopped;
      return;
    }
    const uint32_t rc = context.getRecord(request.form.framed);
    if (rc == TF_RC_NO_MORE_DATA) return;
    // A text warning delivers the record all the same, its substitute counted.
    if (rc != TF_RC_OK && rc != TF_RC_TEXT_CONVERSION_WARNING) {
      out.end = RowsEnd::Failed;
      out.rc = rc;
      const CallReturn& back = context.lastReturn();
      if (back.length > 0) out.message = TransferErrorText(rc, back.address, back.length);
      return;
    }
    // Rows past the limit are still fetched, to say how many were left out.
    if (out.rows >= request.rowLimit) {
      ++out.rowsLeftOut;
      continue;
    }
    ReadRecord(context.columns(), record, request.textLimit, values, out.textsCut, request.form);
    if (NoteSubstitutes(context.columns(), values, request.firstRowNumber + out.rows, out)) return;
    ++out.rows;
    if (!sink.row(values)) {
      out.end = RowsEnd::Stopped;
      return;
    }
  }
}

// Reads a member's layout and whether it holds rows, without showing
// anything: a SELECT of the fields the send names.
MemberState ProbeMember(TransferEngine& engine, const SendRowsRequest& request, std::vector<ColumnEntry>& layout) {
  const ExportTarget& t = request.target;
  std::string statement = "SELECT ";
  for (std::size_t i = 0; i < request.fieldNames.size(); ++i) statement += (i ? ", " : "") + request.fieldNames[i];
  statement += " FROM " + t.library + "/" + t.file;
  if (!t.member.empty()) statement += "(" + t.member + ")";
  MemberState state;
  TransferContext probe(engine, TransferMode::Probe);
  std::string system = t.system;
  system.resize(8, ' ');
  state.known = true;
  if (probe.start(static_cast<int32_t>(request.fieldNames.size()), system, statement, request.optionsClause, {}) != 0) {
    state.message = probe.startMessage();
    return state;
  }
  state.exists = true;
  layout = probe.columns();
  state.holdsRows = probe.getRecord() == TF_RC_OK;
  return state;
}

// Builds every row against the layout: the first refusal, or the cuts.
std::optional<std::string> CheckRows(const std::vector<ColumnEntry>& layout, RowReader& reader,
                                     std::size_t firstRowNumber, SendOutcome& out) {
  std::vector<uint8_t> scratch(kRequestBufferSize);
  out.textsCut = 0;
  out.substituted = {};
  for (std::size_t row = 0; row < reader.rows(); ++row) {
    RecordCuts cuts, substituted;
    const auto fault =
        BuildRecord(layout, [&](std::size_t i) { return reader.cell(row, i); }, scratch, &cuts, &substituted);
    if (fault) {
      const uint32_t reason = fault->kind == RecordFault::ErrorValue ? strings::kErrorValueInCell : strings::kValueDoesNotFit;
      return TheResources().format(strings::kRecordRefused,
                                   {std::to_string(row + firstRowNumber), layout[fault->field].name}) +
             TheResources().text(reason);
    }
    out.substituted.add(static_cast<long>(row + firstRowNumber), layout[substituted.firstField].name, substituted.count);
    if (cuts.count > 0 && out.textsCut == 0) {
      out.firstCutRow = row;
      out.firstCutField = layout[cuts.firstField].name;
    }
    out.textsCut += cuts.count;
  }
  return std::nullopt;
}

// With substitutes refused: the first text cell the OEM code page cannot
// hold whole, found before the REPLACE starts (which may create the member).
std::optional<std::string> FindSubstitute(RowReader& reader, const SendRowsRequest& request) {
  for (std::size_t row = 0; row < reader.rows(); ++row) {
    for (std::size_t column = 0; column < request.fieldNames.size(); ++column) {
      const CellValue cell = reader.cell(row, column);
      if (!std::holds_alternative<std::string>(cell)) continue;
      platform::Substitutions lost;
      OemTextOf(cell, &lost);
      if (lost.count == 0) continue;
      return TheResources().format(strings::kSendRefusesSubstitute,
                                   {std::to_string(row + request.firstRowNumber), request.fieldNames[column]});
    }
  }
  return std::nullopt;
}

// Sends one record built by `build`. The engine sends no record with a
// character the host field's CCSID has no place for and says where the
// first is; unless substitutes are refused, that byte becomes the OEM code
// page's substitute (SUB, which every host page holds), the cell is
// counted, and the record goes again, rebuilt (the engine may have
// converted it in place). Each try marks another byte, so the tries end.
uint32_t SendWithSubstitutes(TransferContext& context, const std::function<void()>& build, long sheetRow,
                             SubstitutedCells& substituted) {
  const std::span<uint8_t> record(context.request(), static_cast<std::size_t>(kRequestBufferSize));
  const int32_t length = context.recordLength();
  std::vector<int32_t> marked;
  std::vector<std::size_t> cells;
  for (;;) {
    const uint32_t rc = context.sendRecord(length);
    if (rc != TF_RC_SEND_CONVERSION_WARNING || platform::RefuseSubstitutions()) return rc;
    const int32_t at = context.lastReturn().second - 1;  // the engine counts from 1
    if (at < 0 || at >= length || std::find(marked.begin(), marked.end(), at) != marked.end()) return rc;
    marked.push_back(at);
    const std::size_t cell = EntryAtOffset(context.columns(), at + 1);
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) {
      cells.push_back(cell);
      substituted.add(sheetRow, context.columns()[cell].name);
    }
    build();
    for (int32_t byte : marked) record[static_cast<std::size_t>(byte)] = platform::OemCodePage().substitute();
  }
}

SendOutcome Refuse(SendOutcome out, std::string message) {
  out.end = RowsEnd::Refused;
  out.message = std::move(message);
  return out;
}

}  // namespace

QueryRunOutcome RunQueryRows(TransferEngine& engine, const QueryRunRequest& request, RowSink& sink) {
  QueryRunOutcome out;
  if (!IsSelectStatement(request.header.statement)) {
    out.end = RowsEnd::Refused;
    out.message = TheResources().text(strings::kNotASelect);
    return out;
  }
  TransferContext context(engine, TransferMode::Query, request.owner);
  const int32_t started = context.start(request.header.columnCount, request.header.systemName,
                                        request.header.statement, request.optionsClause, {});
  if (started != 0) {
    out.end = RowsEnd::NotStarted;
    out.rc = static_cast<uint32_t>(started);
    return out;
  }
  if (!sink.columns(context.columns())) {
    out.end = RowsEnd::Stopped;
    return out;
  }
  FetchRows(context, request, sink, out);
  return out;
}

uint32_t TargetProblem(const ExportTarget& t, const std::string& statement) {
  if (t.system.empty() || t.library.empty() || t.file.empty()) return strings::kTargetMissing;
  if (t.createMember && t.member.empty()) return strings::kMemberMissing;
  const bool namesValid = IsHostName(t.system, 8) && IsLibraryName(t.library) &&
                          IsHostName(t.file, kObjectNameLimit) &&
                          (t.member.empty() || IsHostName(t.member, kObjectNameLimit));
  if (!namesValid) return strings::kBadHostName;
  if (statement.size() > static_cast<std::size_t>(kRequestBufferSize - 2)) return strings::kParameterTooLong;
  return 0;
}

SendOutcome SendRows(TransferEngine& engine, const SendRowsRequest& request, RowReader& reader) {
  SendOutcome out;
  for (const std::string& name : request.fieldNames) {
    if (!IsHostName(name, kFieldNameLimit)) return Refuse(out, TheResources().text(strings::kBadHeaderCell));
  }
  const std::string statement = ComposeReplaceStatement(request.fieldNames, request.target);
  if (request.fieldNames.empty()) return Refuse(out, TheResources().text(strings::kBadHeaderCell));
  if (const uint32_t problem = TargetProblem(request.target, statement))
    return Refuse(out, TheResources().text(problem));

  // Before the REPLACE starts (it empties the member), every row is checked
  // against the member's layout, so a refused row leaves the old rows.
  std::vector<ColumnEntry> layout;
  out.member = ProbeMember(engine, request, layout);
  if (request.confirm && !request.confirm(out.member)) {
    out.end = RowsEnd::Stopped;
    return out;
  }
  if (out.member.exists) {
    // Creating a member that is there is refused on either stream (the
    // database server refuses it, the classic server would replace its rows
    // with a warning): the person asked for a new member, not a replacement.
    const ExportTarget& t = request.target;
    if (t.createMember)
      return Refuse(out, TheResources().format(strings::kMemberExists, {t.library + "/" + t.file + "(" + t.member + ")"}));
    if (auto refusal = CheckRows(layout, reader, request.firstRowNumber, out)) return Refuse(out, *refusal);
  }

  if (platform::RefuseSubstitutions()) {
    if (auto refusal = FindSubstitute(reader, request)) return Refuse(out, *refusal);
  }

  TransferContext context(engine, TransferMode::Export);
  std::string system = request.target.system;
  system.resize(8, ' ');
  if (context.start(static_cast<int32_t>(request.fieldNames.size()), system, statement, request.optionsClause, {}) != 0) {
    out.end = RowsEnd::NotStarted;
    return out;
  }
  // The REPLACE's own descriptions decide; checked again before the first
  // record goes out (a member created now had no layout to probe).
  if (auto refusal = CheckRows(context.columns(), reader, request.firstRowNumber, out)) {
    context.end();
    return Refuse(out, *refusal);
  }
  const std::span<uint8_t> record(context.request(), static_cast<std::size_t>(kRequestBufferSize));
  for (std::size_t row = 0; row < reader.rows(); ++row) {
    if (row > 0 && !reader.keepGoing(row)) {
      out.end = RowsEnd::Stopped;
      break;
    }
    const auto build = [&] { BuildRecord(context.columns(), [&](std::size_t i) { return reader.cell(row, i); }, record); };
    build();
    const long sheetRow = static_cast<long>(row + request.firstRowNumber);
    const uint32_t rc = SendWithSubstitutes(context, build, sheetRow, out.substituted);
    if (rc != TF_RC_OK) {
      out.end = RowsEnd::Failed;
      out.rc = rc;
      out.message = TransferErrorText(rc, context.lastReturn().address, context.lastReturn().length);
      // Substitutes refused: the cell is named instead of a bare code.
      if (rc == TF_RC_SEND_CONVERSION_WARNING) {
        const std::size_t entry = EntryAtOffset(context.columns(), context.lastReturn().second);
        out.message = TheResources().format(strings::kRecordRefused,
                                            {std::to_string(sheetRow), context.columns()[entry].name}) +
                      TheResources().text(strings::kNoHostCounterpart);
      }
      break;
    }
    ++out.rowsSent;
  }
  // Ending the request is when some hosts decide on the records sent: a
  // refusal then is a failure, not success.
  const uint32_t verdict = context.end();
  if (out.end == RowsEnd::Done && verdict != TF_RC_OK) {
    out.end = RowsEnd::Failed;
    out.rc = verdict;
    out.message = context.endMessage().empty() ? TransferErrorText(verdict, nullptr, 0) : context.endMessage();
  }
  return out;
}

}  // namespace addin
