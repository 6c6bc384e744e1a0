// fExportData: the selected range sent to a host file member.
#include <cstdio>

#include "core/export_data.h"
#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/row_source.h"
#include "core/resources.h"
#include "xl/commands.h"
#include "xl/frame.h"
#include "xl/substitution_report.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

// Control ids of "ExportDlg".
constexpr int kExportSystem = 1009;
constexpr int kExportLibrary = 1010;
constexpr int kExportFile = 1011;
constexpr int kExportMember = 1012;
constexpr int kExportMemberText = 1014;
constexpr int kExportCreateMember = 1015;

// The selected area: its first row holds the field names and the rows below it hold the data.
struct Range {
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// The target keeps its texts between calls (it is not shown again).
ExportTarget& Target() {
  // A function-local static, so the texts typed on OK in ExportProcedure are still there when
  // ExportData reads them after the dialog returns.
  static ExportTarget target;
  return target;
}

intptr_t ExportProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  struct Limit {
    int id;
    int characters;
  };
  // The same character counts cut the texts read on OK, so the edit limits and the stored lengths
  // agree.
  static constexpr Limit kLimits[] = {{kExportSystem, 8}, {kExportLibrary, 10}, {kExportFile, 10},
                                      {kExportMember, 10}, {kExportMemberText, 50}};
  // Returning 0 after SetFocus keeps the dialog manager from moving focus to its default control.
  if (message == platform::WM_INITDIALOG) {
    for (const Limit& limit : kLimits) {
      platform::SendDlgItemMessage(dialog, limit.id, platform::EM_LIMITTEXT, limit.characters, 0);
    }
    platform::SetFocus(platform::GetDlgItem(dialog, kExportSystem));
    return 0;
  }
  // Closing the window is turned into IDCANCEL, so it ends the dialog with 0, the same as Cancel.
  if (HandleClose(dialog, message)) return 1;
  if (message != platform::WM_COMMAND || platform::HIWORD(wParam) != platform::BN_CLICKED) return 0;
  const int id = platform::LOWORD(wParam);
  if (id == platform::IDOK) {
    ExportTarget& t = Target();
    t.system = platform::GetDlgItemText(dialog, kExportSystem).substr(0, 8);
    t.library = platform::GetDlgItemText(dialog, kExportLibrary).substr(0, 10);
    t.file = platform::GetDlgItemText(dialog, kExportFile).substr(0, 10);
    t.member = platform::GetDlgItemText(dialog, kExportMember).substr(0, 10);
    t.memberText = platform::GetDlgItemText(dialog, kExportMemberText).substr(0, 50);
    t.createMember = platform::IsDlgButtonChecked(dialog, kExportCreateMember) == platform::BST_CHECKED;
    // ExportData goes on only when the dialog returns 1; any other result ends the command.
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (id == platform::IDCANCEL) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

bool ReadSelection(Range& r) {
  const std::optional<XLREF> area = SelectedArea();
  if (!area) return false;
  r = {area->rwFirst, area->rwLast, area->colFirst, area->colLast};
  return true;
}

CellValue ReadCell(int row, int column) {
  Result value;
  // A cell that cannot be coerced reads as OtherCell, which FieldNames refuses as a header.
  if (Call(xlCoerce, value.get(), {Value::Cell(row, column)}) != xlretSuccess) return OtherCell{};
  return CellValueOf(*value);
}

// The header row's field names; empty (after the message) when one is not
// a host field name.
std::vector<std::string> FieldNames(const Range& r, platform::HWND owner) {
  std::vector<std::string> names;
  for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
    const CellValue cell = ReadCell(r.firstRow, column);
    const auto* text = std::get_if<std::string>(&cell);
    // Both kinds of bad header end with an empty list, which ExportData takes as the end of the
    // command.
    if (!text) {
      ShowMessage(Text(strings::kBadHeaderCell), owner, "Error");
      return {};
    }
    if (!IsHostName(*text, kFieldNameLimit)) {
      Alert(Text(strings::kBadHeaderCell), 0);
      return {};
    }
    names.push_back(*text);
  }
  return names;
}

// The range's data rows, read from the sheet cell by cell.
class RangeReader : public RowReader {
 public:
  explicit RangeReader(const Range& r) : r_(r) {}
  // The header row is not counted: with a first row of 5 and a last row of 9 there are 4 data
  // rows, and data row 0 is read from sheet row 6.
  std::size_t rows() const override { return static_cast<std::size_t>(r_.lastRow - r_.firstRow); }
  CellValue cell(std::size_t row, std::size_t column) override {
    return ReadCell(r_.firstRow + 1 + static_cast<int>(row), r_.firstColumn + static_cast<int>(column));
  }
  // Progress on each record; Esc offers to stop.
  bool keepGoing(uint64_t sent) override {
    // `sent` counts the records already sent, so the number shown is that of the record now going.
    ShowStatus(TheResources().format(strings::kProgressRow, static_cast<long>(sent) + 1));
    return !StopAsked();
  }

 private:
  Range r_;
};

// Says how the send ended; true when the report of substitutes written is
// left on the status bar.
bool ShowOutcome(const SendOutcome& outcome, std::size_t firstRowNumber) {
  switch (outcome.end) {
    case RowsEnd::Done:
    case RowsEnd::Stopped:
      break;
    case RowsEnd::Refused:
      ShowMessage(outcome.message);
      break;
    case RowsEnd::NotStarted:
      Alert(Text(strings::kExportNotStarted), 1);
      break;
    case RowsEnd::Failed:
      // The engine's return code and message bytes go to the error report before the note that the
      // host was not changed.
      ReportTransferError(outcome.rc, reinterpret_cast<const uint8_t*>(outcome.message.data()),
                          static_cast<int32_t>(outcome.message.size()));
      // A send is all or nothing: what failed changed nothing on the host.
      Alert(Text(strings::kNothingChanged), 1);
      break;
  }
  if (outcome.textsCut > 0) {
    // The row reported is firstCutRow added to the number of the first data row, so it names a row
    // as the sheet numbers it.
    Alert(TheResources().format(strings::kTextsCutToFields,
                                {std::to_string(outcome.textsCut), std::to_string(outcome.firstCutRow + firstRowNumber),
                                 outcome.firstCutField}),
          0);
  }
  // The substitution report is shown only after a complete send; returning true tells ExportData
  // not to restore the status bar over it.
  if (outcome.end != RowsEnd::Done || outcome.substituted.count() == 0) return false;
  ReportSubstitutions(outcome.substituted);
  return true;
}

}  // namespace

int32_t ExportData() {
  if (!ActiveSheetOrSaid()) return 1;
  const platform::HWND owner = FindMainWindow();
  Range range;
  if (!ReadSelection(range)) return 1;
  // A header row plus at least one data row is needed, so a one-row selection is refused here.
  if (range.lastRow - range.firstRow < 1) {
    Alert(Text(strings::kExportNeedsTwoRows), 1);
    return 1;
  }
  if (RunDialog("ExportDlg", ExportProcedure) != 1) return 1;
  ShowStatus(Text(strings::kWorking));

  const std::vector<std::string> names = FieldNames(range, owner);
  if (names.empty()) {
    RestoreStatus();
    return 1;
  }
  const ExportTarget& target = Target();
  const std::string statement = ComposeReplaceStatement(names, target);
  // A nonzero result is the id of the text that explains what is wrong with the target or the
  // statement.
  if (const uint32_t problem = TargetProblem(target, statement)) {
    Alert(Text(problem), 0);
    RestoreStatus();
    return 1;
  }

  State().options = LoadConvOptions();
  // On failure EngineLoadedOrSaid has already restored the status bar.
  if (!EngineLoadedOrSaid()) return 1;
  bool reported = false;
  {
    SendRowsRequest send;
    send.target = target;
    send.fieldNames = names;
    send.optionsClause = State().options.clause;
    // The header's 0-based row plus 2 gives the 1-based number of the first data row: a header at
    // row 0 gives data from row 2.
    send.firstRowNumber = static_cast<std::size_t>(range.firstRow) + 2;
    RangeReader reader(range);
    reported = ShowOutcome(SendRows(TheTransferEngine(), send, reader), send.firstRowNumber);
  }
  TheTransferEngine().unload(false);
  // The status bar is restored unless the substitution report was left on it.
  if (!reported) RestoreStatus();
  return 1;
}

}  // namespace addin::xl
