/*
 * EnterParamEx stores the text, title and delimiters in the shared Prompt and runs the modal
 * PARAMTWODLG through ParamTwoMsgProc. WM_INITDIALOG builds one label and one empty value per
 * placeholder. Each edit change stores that row's text at the row number plus the scroll position,
 * and scrolling moves which six parameters the rows show. Execute puts the values into the text,
 * ends the dialog with 1, and EnterParamEx then copies the new text into the caller's buffer.
 * Cancel, close or an allocation failure ends with 0 and leaves the caller's text as it was.
 */
#include "param_prompt.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "library.h"
#include "parameters.h"
#include "platform/window.h"

namespace nvdxl32 {
namespace {

using platform::DialogControl;
using platform::ControlKind;

constexpr uint32_t kEditStyle = platform::WS_BORDER | platform::WS_TABSTOP | platform::ES_AUTOHSCROLL;
constexpr uint32_t kButtonStyle = platform::WS_TABSTOP;

// The ids match the header's constants: labels 1002–1007 are kFirstLabelId + row, edits 1008–1013
// are kFirstEditId + row, 1050 is the bar, and 1 and 2 are Execute and Cancel. The rows lie 14
// dialog units apart.
constexpr DialogControl kControls[] = {
    {1002, ControlKind::Static, {3, 6, 73, 8}, "parameter 1", platform::SS_RIGHT},
    {1003, ControlKind::Static, {3, 20, 73, 8}, "parameter 2", platform::SS_RIGHT},
    {1004, ControlKind::Static, {3, 34, 73, 8}, "parameter 3", platform::SS_RIGHT},
    {1005, ControlKind::Static, {3, 48, 73, 8}, "parameter 4", platform::SS_RIGHT},
    {1006, ControlKind::Static, {3, 62, 73, 8}, "parameter 5", platform::SS_RIGHT},
    {1007, ControlKind::Static, {3, 76, 73, 8}, "parameter 6", platform::SS_RIGHT},
    {1008, ControlKind::Edit, {80, 4, 77, 12}, "", kEditStyle},
    {1009, ControlKind::Edit, {80, 18, 77, 12}, "", kEditStyle},
    {1010, ControlKind::Edit, {80, 32, 77, 12}, "", kEditStyle},
    {1011, ControlKind::Edit, {80, 46, 77, 12}, "", kEditStyle},
    {1012, ControlKind::Edit, {80, 60, 77, 12}, "", kEditStyle},
    {1013, ControlKind::Edit, {80, 74, 77, 12}, "", kEditStyle},
    {1050, ControlKind::VScrollBar, {163, 4, 9, 82}, "", 0},
    {1, ControlKind::DefPushButton, {179, 4, 50, 14}, "&Execute", kButtonStyle},
    {2, ControlKind::PushButton, {179, 23, 50, 14}, "&Cancel", kButtonStyle},
};

// The prompt's process-wide state: set by each prompt call, the entries
// from the dialog's initialisation until Execute or Cancel.
struct Prompt {
  std::string text;  // the work text
  Delimiters delimiters;
  std::string title;
  std::vector<std::string> labels;
  std::vector<std::string> values;
  int position = 0;  // the parameter shown in the first row
};

Prompt& State() {
  static Prompt prompt;
  return prompt;
}

// Zero after Finish, because Finish clears the labels.
int Count() { return static_cast<int>(State().labels.size()); }

// Fills rows from position on and stops at the last parameter. With 8 parameters and position 2,
// the rows show parameters 2 to 7.
void ShowRows(platform::HWND dialog) {
  Prompt& prompt = State();
  for (int row = 0; row < kRowsShown && prompt.position + row < Count(); ++row) {
    platform::SetDlgItemText(dialog, kFirstLabelId + row, prompt.labels[prompt.position + row]);
    platform::SetDlgItemText(dialog, kFirstEditId + row, prompt.values[prompt.position + row]);
  }
}

void Initialise(platform::HWND dialog) {
  Prompt& prompt = State();
  if (!prompt.title.empty()) platform::SetWindowText(dialog, prompt.title);
  prompt.labels = ParameterLabels(prompt.text, prompt.delimiters);
  prompt.values.assign(prompt.labels.size(), std::string());
  prompt.position = 0;
  platform::HWND bar = platform::GetDlgItem(dialog, kScrollBarId);
  // The range starts empty and is widened further down only when there are more parameters than
  // rows.
  platform::SetScrollRange(bar, platform::SB_CTL, 0, 0, false);
  platform::SetScrollPos(bar, platform::SB_CTL, 0, true);
  for (int row = 0; row < kRowsShown; ++row)
    platform::SendDlgItemMessage(dialog, kFirstEditId + row, platform::EM_LIMITTEXT, kMaxValue, 0);
  // Rows without a parameter are hidden; with 4 parameters, rows 4 and 5 disappear.
  if (Count() < kRowsShown) {
    for (int row = Count(); row < kRowsShown; ++row) {
      platform::ShowWindow(platform::GetDlgItem(dialog, kFirstLabelId + row), platform::SW_HIDE);
      platform::ShowWindow(platform::GetDlgItem(dialog, kFirstEditId + row), platform::SW_HIDE);
    }
  }
  // The range runs from 0 to Count − 6. With 9 parameters it is 0 to 3, and position 3 shows
  // parameters 3 to 8.
  if (Count() <= kRowsShown)
    platform::ShowWindow(bar, platform::SW_HIDE);
  else
    platform::SetScrollRange(bar, platform::SB_CTL, 0, Count() - kRowsShown, true);
  ShowRows(dialog);
}

void ValueChanged(platform::HWND dialog, int editId) {
  Prompt& prompt = State();
  // With position 2, edit 1009 (row 1) maps to parameter 3, counting from 0.
  size_t parameter = static_cast<size_t>(editId - kFirstEditId + prompt.position);
  // Guards against an edit whose row has no parameter.
  if (parameter >= prompt.values.size()) return;
  char value[kMaxValue + 1];
  platform::GetDlgItemText(dialog, editId, value, sizeof value);
  prompt.values[parameter] = value;
}

// Labels and values are dropped, but the text is kept so EnterParamEx can read the result back.
void Finish(platform::HWND dialog, intptr_t result) {
  Prompt& prompt = State();
  prompt.labels.clear();
  prompt.values.clear();
  platform::EndDialog(dialog, result);
}

void Execute(platform::HWND dialog) {
  Prompt& prompt = State();
  // The labels are passed only so an error text can name the parameter whose value is too long.
  Substitution substitution = PutValuesIn(prompt.text, prompt.delimiters, prompt.values, prompt.labels);
  if (!substitution.text) {
    // The dialog stays open so that the user can shorten the values.
    platform::MessageBox(dialog, substitution.problem, kHostCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  // The stored text is replaced only when every value fits.
  prompt.text = std::move(*substitution.text);
  Finish(dialog, 1);
}

// A page request moves one row, like a line request. Other requests change nothing, but the bar
// and rows are still redrawn.
void Scroll(platform::HWND dialog, uint16_t request) {
  Prompt& prompt = State();
  // The floor of 0 keeps the position at 0 when there are fewer parameters than rows.
  const int last = std::max(Count() - kRowsShown, 0);
  switch (request) {
    case platform::SB_LINEUP:
    case platform::SB_PAGEUP:
      prompt.position = std::max(prompt.position - 1, 0);
      break;
    case platform::SB_LINEDOWN:
    case platform::SB_PAGEDOWN:
      if (prompt.position < last) ++prompt.position;
      break;
    case platform::SB_TOP:
      prompt.position = 0;
      break;
    case platform::SB_BOTTOM:
      prompt.position = last;
      break;
    default:
      break;
  }
  platform::SetScrollPos(platform::GetDlgItem(dialog, kScrollBarId), platform::SB_CTL, prompt.position, true);
  ShowRows(dialog);
}

bool IsValueEdit(int id) { return id >= kFirstEditId && id < kFirstEditId + kRowsShown; }

}  // namespace

const platform::DialogTemplate kParamTwoDialog = {
    kPromptTemplate,
    "Parameter Entry",
    "MS Sans Serif",
    8,
    {50, 80, 234, 92},
    platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME,
    kControls,
    static_cast<uint32_t>(std::size(kControls)),
};

// Returns 1 for handled messages and 0 otherwise, so the dialog's default handling runs for the
// rest.
intptr_t ParamTwoMsgProc(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) try {
  switch (message) {
    case platform::WM_INITDIALOG:
      Initialise(dialog);
      return 1;
    case platform::WM_COMMAND: {
      const int id = platform::LOWORD(wParam);
      if (IsValueEdit(id) && platform::HIWORD(wParam) == platform::EN_CHANGE) {
        ValueChanged(dialog, id);
        return 1;
      }
      if (id == kExecuteId) {
        Execute(dialog);
        return 1;
      }
      if (id == kCancelId) {
        Finish(dialog, 0);
        return 1;
      }
      return 0;
    }
    case platform::WM_CLOSE:
      // A close is turned into a Cancel click, so it too ends through Finish with 0.
      platform::PostMessage(dialog, platform::WM_COMMAND, platform::MAKEWPARAM(kCancelId, platform::BN_CLICKED), 0);
      return 1;
    case platform::WM_VSCROLL:
      Scroll(dialog, platform::LOWORD(wParam));
      return 1;
    default:
      return 0;
  }
} catch (const std::bad_alloc&) {
  // No memory for the entries: the prompt ends as if cancelled.
  Finish(dialog, 0);
  return 1;
}

// Returns 0 for a null or too long text, the unchanged length when there are no placeholders, the
// dialog result when it is not 1, and otherwise the new length. Substitution can lengthen the
// text, so the caller's buffer must hold up to kMaxText + 1 bytes.
int32_t EnterParamEx(char* text, const char* title, const char* delimiters) {
  if (!text) return 0;
  Prompt& prompt = State();
  // The title is cut at kMaxTitle characters; null gives an empty title, and the template's
  // caption then stays.
  prompt.title = title ? std::string(title, strnlen(title, kMaxTitle)) : std::string();
  prompt.delimiters = DelimitersFrom(delimiters);
  const size_t length = std::strlen(text);
  // A text without an opening delimiter is returned untouched, with no dialog and no length limit.
  if (CountParameters(std::string_view(text, length), prompt.delimiters) == 0) return static_cast<int32_t>(length);
  if (length > kMaxText) {
    platform::MessageBox(nullptr,
                         "The statement has " + std::to_string(length) + " characters; the parameter prompt takes at most " +
                             std::to_string(kMaxText) + ".",
                         kHostCaption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  prompt.text.assign(text, length);
  // The template is loaded by name from the library's own module; no parameter is passed because
  // the state lies in Prompt.
  intptr_t result = platform::DialogBoxParam(SelfModule(), kPromptTemplate, nullptr, &ParamTwoMsgProc, 0);
  if (result != 1) return static_cast<int32_t>(result);
  std::memcpy(text, prompt.text.c_str(), prompt.text.size() + 1);
  return static_cast<int32_t>(prompt.text.size());
}

// Default title, and "[" and "]" as delimiters.
int32_t EnterParam(char* text) { return EnterParamEx(text, nullptr, nullptr); }

}  // namespace nvdxl32
