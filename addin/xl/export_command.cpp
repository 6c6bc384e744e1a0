// fExportData: the selected range sent to a host file member.
#include <cstdio>

#include "core/export_data.h"
#include "core/host_transfer.h"
#include "core/query_run.h"
#include "core/resources.h"
#include "platform/codepage.h"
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

// What the send loop gets for a record the add-in refused to build: any
// result but 0 and 1 ends the loop as a failure.
constexpr uint32_t kRecordNotBuilt = TF_RC_DECIMAL_DATA_ERROR;

struct Range {
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// The target keeps its texts between calls (it is not shown again).
ExportTarget& Target() {
  static ExportTarget target;
  return target;
}

intptr_t ExportProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  struct Limit {
    int id;
    int characters;
  };
  static constexpr Limit kLimits[] = {{kExportSystem, 8}, {kExportLibrary, 10}, {kExportFile, 10},
                                      {kExportMember, 10}, {kExportMemberText, 50}};
  if (message == platform::WM_INITDIALOG) {
    for (const Limit& limit : kLimits) {
      platform::SendDlgItemMessage(dialog, limit.id, platform::EM_LIMITTEXT, limit.characters, 0);
    }
    platform::SetFocus(platform::GetDlgItem(dialog, kExportSystem));
    return 0;
  }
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

std::string RecordRefusal(int sheetRow, const std::string& field, uint32_t reason) {
  std::string text = Text(strings::kRecordRefused);
  const std::size_t row = text.find("%d");
  if (row != std::string::npos) text.replace(row, 2, std::to_string(sheetRow));
  const std::size_t name = text.find("%s");
  if (name != std::string::npos) text.replace(name, 2, field);
  return text + Text(reason);
}

// With substitutes refused, the first text of the range that the OEM code
// page cannot hold whole stops the send before anything leaves; false then.
bool RangeConvertsWhole(const Range& r, const std::vector<std::string>& names) {
  for (int row = r.firstRow + 1; row <= r.lastRow; ++row) {
    for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
      const CellValue cell = ReadCell(row, column);
      if (!std::holds_alternative<std::string>(cell)) continue;
      platform::Substitutions lost;
      OemTextOf(cell, &lost);
      if (lost.count == 0) continue;
      RefuseSubstitution(strings::kSendRefusesSubstitute, row + 1,
                         names[static_cast<std::size_t>(column - r.firstColumn)]);
      return false;
    }
  }
  return true;
}

uint32_t SendRecord(TransferContext& context, int row, int firstColumn, SubstitutedCells& substituted) {
  const auto note = [&](std::size_t entry) { substituted.add(row + 1, context.columns()[entry].name); };
  const auto fault = BuildRecord(
      context.columns(), [&](std::size_t i) { return ReadCell(row, firstColumn + static_cast<int>(i)); },
      {context.request(), static_cast<std::size_t>(kRequestBufferSize)}, note);
  if (fault) {
    const uint32_t reason = fault->kind == RecordFault::ErrorValue ? strings::kErrorValueInCell
                                                                   : strings::kValueDoesNotFit;
    ShowMessage(RecordRefusal(row + 1, context.columns()[fault->field].name, reason));
    return kRecordNotBuilt;
  }
  const uint32_t rc = context.sendRecord(context.recordLength());
  if (rc == TF_RC_OK) return 0;
  // The engine does not send a record with a character the host has no
  // place for; the cell is named instead of a bare code.
  if (rc == TF_RC_SEND_CONVERSION_WARNING) {
    const std::size_t entry = EntryAtOffset(context.columns(), context.lastReturn().second);
    ShowMessage(RecordRefusal(row + 1, context.columns()[entry].name, strings::kNoHostCounterpart));
    return rc;
  }
  const CallReturn& back = context.lastReturn();
  if (back.length != 0) {
    const std::size_t shown = std::min<std::size_t>(std::max(back.length, 0), kRequestBufferSize);
    ShowMessage(back.address ? std::string(reinterpret_cast<const char*>(back.address), shown) : std::string());
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "SENDRECORDS retCode %04x, sec(%d)", rc, back.length);
    ShowMessage(text, nullptr, "Erreur send");
  }
  return rc;
}

uint32_t SendLoop(TransferContext& context, const Range& r, SubstitutedCells& substituted) {
  int current = r.firstRow + 1;
  uint32_t stop = 0;
  while (stop == 0) {
    ShowStatus(TheResources().format(strings::kProgressRow, current - r.firstRow + 1));
    stop = SendRecord(context, current, r.firstColumn, substituted);
    ++current;
    Result pressed;
    Call(xlAbort, pressed.get());
    if (pressed.type() == xltypeBool && (*pressed).val.xbool != 0) {
      if (Alert(Text(strings::kStopAsk), 1)) {
        RestoreStatus();
        stop = 1;
      } else {
        Call(xlAbort, nullptr, {Value::Logical(false)});
      }
    }
    if (r.firstRow != r.lastRow && current > r.lastRow) stop = 1;
  }
  return stop;
}

// Names typed in the dialog go into the statement: they must be host names.
bool TargetNamesValid(const ExportTarget& t) {
  return IsHostName(t.system, 8) && IsLibraryName(t.library) && IsHostName(t.file, kObjectNameLimit) &&
         (t.member.empty() || IsHostName(t.member, kObjectNameLimit));
}

// The message for a target that cannot be sent to, or 0.
uint32_t TargetProblem(const ExportTarget& t, const std::string& statement) {
  if (t.system.empty() || t.library.empty() || t.file.empty()) return strings::kTargetMissing;
  if (t.createMember && t.member.empty()) return strings::kMemberMissing;
  if (!TargetNamesValid(t)) return strings::kBadHostName;
  if (statement.size() > static_cast<std::size_t>(kRequestBufferSize - 2)) return strings::kParameterTooLong;
  return 0;
}

}  // namespace

int32_t ExportData() {
  {
    Result sheet;
    if (Call(xlSheetId, sheet.get()) != xlretSuccess) {
      Alert(Text(strings::kNoActiveSheet), 1);
      return 1;
    }
  }
  const platform::HWND owner = FindMainWindow();
  Range range;
  if (!ReadSelection(range)) return 1;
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
  if (const uint32_t problem = TargetProblem(target, statement)) {
    Alert(Text(problem), 0);
    RestoreStatus();
    return 1;
  }

  if (platform::RefuseSubstitutions() && !RangeConvertsWhole(range, names)) {
    RestoreStatus();
    return 1;
  }

  State().options = LoadConvOptions();
  if (!TheTransferEngine().load()) {
    Alert(Text(strings::kEngineNotLoadable), 0);
    RestoreStatus();
    Call(xlDisableXLMsgs, nullptr);
    return 1;
  }
  SubstitutedCells substituted;
  {
    TransferContext context(TheTransferEngine(), TransferMode::Export);
    std::string system = target.system;
    system.resize(8, ' ');
    const int columns = range.lastColumn - range.firstColumn + 1;
    if (context.start(columns, system, statement, State().options.clause, {}) == 0) {
      const bool sent = SendLoop(context, range, substituted) == 1;
      // Ending the request is when some hosts decide on the records sent:
      // a refusal then is shown, not passed over as success.
      const uint32_t verdict = context.end();
      if (sent && verdict != TF_RC_OK) ReportTransferError(verdict, reinterpret_cast<const uint8_t*>(context.endMessage().data()), static_cast<int32_t>(context.endMessage().size()));
      if (!sent || verdict != TF_RC_OK) Alert(Text(strings::kTransferFailed), 1);
    } else {
      Alert(Text(strings::kExportNotStarted), 1);
    }
  }
  TheTransferEngine().unload(false);
  if (substituted.count() > 0) {
    ReportSubstitutions(substituted);
  } else {
    RestoreStatus();
  }
  return 1;
}

}  // namespace addin::xl
