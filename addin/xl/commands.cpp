// The smaller commands: conversion options, the parameter prompt, the
// composer, help and About.
#include "xl/commands.h"

#include <algorithm>

#include <cstring>

#include "core/conv_options.h"
#include "core/host_transfer.h"
#include "core/parameters.h"
#include "core/resources.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/os.h"
#include "settings/settings.h"
#include "xl/frame.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

// Paths read from the settings are cut to this length before use, in HelpFolder and Compose.
constexpr std::size_t kPathLimit = 254;

// --- conversion options ------------------------------------------------------

constexpr int kIgnoreDecimalErrors = 1015;
// How results are placed (settings::OutputOptions), in its order.
constexpr int kTrimBlanks = 1051;
constexpr int kEmptyNulls = 1052;
constexpr int kDateCells = 1053;
constexpr int kNumberFormats = 1054;
// Radio groups: first id, last id, and the id of index 0. The time
// separator group has a hole: 1024 is index 0, 1026-1030 are 1-5, and
// 1025 (where a template has it) is 0 as well.
struct RadioGroup {
  int first, last, base;
};
constexpr RadioGroup kTimeFormat = {1017, 1023, 1017};
constexpr RadioGroup kTimeSeparator = {1024, 1030, 1025};
constexpr RadioGroup kDateFormat = {1032, 1041, 1032};
constexpr RadioGroup kDateSeparator = {1043, 1049, 1043};

// Index 0 of the time separator selects 1024, not its base 1025. The other groups add the index to
// the base: date format index 3 is 1035.
int ButtonOf(const RadioGroup& group, int index) {
  if (&group == &kTimeSeparator && index == 0) return 1024;
  return group.base + index;
}

// Only 1051 to 1054 have a field. The callers loop over exactly that range and dereference the
// result.
bool* OutputChoice(settings::OutputOptions& output, int id) {
  switch (id) {
    case kTrimBlanks: return &output.trim;
    case kEmptyNulls: return &output.emptyNulls;
    case kDateCells: return &output.dates;
    case kNumberFormats: return &output.formats;
  }
  return nullptr;
}

// Both 1024 and 1025 read back as time separator index 0, and 1027 reads as 2. Elsewhere it is id
// minus base, so date separator 1045 is 2.
int IndexOf(const RadioGroup& group, int id) {
  if (&group == &kTimeSeparator && (id == 1024 || id == 1025)) return 0;
  return id - group.base;
}

// The first checked button of the group, scanned from its lowest id.
void TakeIndex(platform::HWND dialog, const RadioGroup& group, int& index) {
  // If no button in the group is checked, index keeps the value it came in with.
  for (int id = group.first; id <= group.last; ++id) {
    if (platform::IsDlgButtonChecked(dialog, id) == platform::BST_CHECKED) {
      index = IndexOf(group, id);
      return;
    }
  }
}

intptr_t OptionsProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  // The options live in the shared State between WM_INITDIALOG, which loads them, and IDOK, which
  // saves them. Slot 0 is the decimal-error box, and slots 1 to 4 are the four radio groups in the
  // order of groups.
  ConvOptions& options = State().options;
  if (message == platform::WM_INITDIALOG) {
    options = LoadConvOptions();
    const auto& v = options.values;
    platform::CheckDlgButton(dialog, kIgnoreDecimalErrors, v[0] != 0 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    const RadioGroup* groups[] = {&kTimeFormat, &kTimeSeparator, &kDateFormat, &kDateSeparator};
    for (int g = 0; g < 4; ++g) {
      // Group g shows slot g+1, the order that IDOK reads back through TakeIndex.
      platform::CheckRadioButton(dialog, groups[g]->first, groups[g]->last, ButtonOf(*groups[g], v[g + 1]));
    }
    settings::OutputOptions output = settings::ReadOutputOptions();
    // The four output boxes are set from the output options read from the settings, one box for
    // each id from 1051 to 1054.
    for (int id = kTrimBlanks; id <= kNumberFormats; ++id)
      platform::CheckDlgButton(dialog, id, *OutputChoice(output, id) ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    return 1;
  }
  if (HandleClose(dialog, message)) return 1;
  if (message != platform::WM_COMMAND || platform::HIWORD(wParam) != platform::BN_CLICKED) return 0;
  const int id = platform::LOWORD(wParam);
  if (id == platform::IDOK) {
    settings::ConvOptionIndexes values = options.values;
    values[0] = platform::IsDlgButtonChecked(dialog, kIgnoreDecimalErrors) == platform::BST_CHECKED ? 1 : 0;
    TakeIndex(dialog, kTimeFormat, values[1]);
    TakeIndex(dialog, kTimeSeparator, values[2]);
    TakeIndex(dialog, kDateFormat, values[3]);
    TakeIndex(dialog, kDateSeparator, values[4]);
    // The conversion values are saved on every OK, whereas the output options are written only
    // when they changed.
    SaveConvOptions(options, values);
    // Written only when changed: a settings file without the key stays so.
    const settings::OutputOptions before = settings::ReadOutputOptions();
    settings::OutputOptions output = before;
    for (int choice = kTrimBlanks; choice <= kNumberFormats; ++choice)
      *OutputChoice(output, choice) = platform::IsDlgButtonChecked(dialog, choice) == platform::BST_CHECKED;
    if (output != before) settings::WriteOutputOptions(output);
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (id == platform::IDCANCEL) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

// --- parameter prompt ----------------------------------------------------------

constexpr int kParameterNames = 1002;  // 1002-1007
constexpr int kParameterValues = 1008;  // 1008-1013
constexpr int kParameterScroll = 1050;
// Six name/value rows are on screen. More slots than that are reached by scrolling.
constexpr int kVisibleRows = 6;

// Holds one prompt's data between the dialog procedure and AskParameters, which owns it on its
// stack for the length of the dialog.
struct Prompt {
  std::string working;  // the statement being answered
  std::vector<ParameterSlot> slots;
  bool filling = false;  // values being shown, not typed
};

int SlotCount(const Prompt& p) { return static_cast<int>(p.slots.size()); }

// Setting the texts raises EN_CHANGE. filling makes ParameterProcedure ignore those notifications,
// so shown values are not stored back into other slots after a scroll.
void ShowRows(platform::HWND dialog, Prompt& p, int first) {
  p.filling = true;
  for (int r = 0; r < kVisibleRows && first + r < SlotCount(p); ++r) {
    const ParameterSlot& slot = p.slots[static_cast<std::size_t>(first + r)];
    platform::SetDlgItemText(dialog, kParameterNames + r, slot.name.substr(0, kParameterNameShown));
    platform::SetDlgItemText(dialog, kParameterValues + r, slot.value);
  }
  p.filling = false;
}

platform::HWND ScrollBar(platform::HWND dialog) { return platform::GetDlgItem(dialog, kParameterScroll); }

void InitPrompt(platform::HWND dialog, Prompt& p) {
  const int n = SlotCount(p);
  // The range is reset to 0..0 first. With more than six slots it becomes 0..n-6, so 9 slots
  // scroll over positions 0 to 3.
  platform::SetScrollRange(ScrollBar(dialog), platform::SB_CTL, 0, 0, false);
  platform::SetScrollPos(ScrollBar(dialog), platform::SB_CTL, 0, false);
  if (n > kVisibleRows) {
    platform::SetScrollRange(ScrollBar(dialog), platform::SB_CTL, 0, n - kVisibleRows, true);
  } else {
    // With six slots or fewer, the scroll bar and the unused rows are hidden.
    platform::ShowWindow(ScrollBar(dialog), platform::SW_HIDE);
    for (int r = n; r < kVisibleRows; ++r) {
      platform::ShowWindow(platform::GetDlgItem(dialog, kParameterNames + r), platform::SW_HIDE);
      platform::ShowWindow(platform::GetDlgItem(dialog, kParameterValues + r), platform::SW_HIDE);
    }
  }
  for (int r = 0; r < kVisibleRows; ++r) {
    platform::SendDlgItemMessage(dialog, kParameterValues + r, platform::EM_LIMITTEXT, kParameterValueLimit, 0);
  }
  ShowRows(dialog, p, 0);
}

void Scroll(platform::HWND dialog, Prompt& p, uint16_t request) {
  // Page requests move one row, like line requests. The position stays between 0 and last.
  const int last = SlotCount(p) - kVisibleRows;
  int position = platform::GetScrollPos(ScrollBar(dialog), platform::SB_CTL);
  switch (request) {
    case platform::SB_LINEUP:
    case platform::SB_PAGEUP:
      if (position > 0) --position;
      break;
    case platform::SB_LINEDOWN:
    case platform::SB_PAGEDOWN:
      if (position != last) ++position;
      break;
    case platform::SB_TOP: position = 0; break;
    case platform::SB_BOTTOM: position = last; break;
    default: break;
  }
  platform::SetScrollPos(ScrollBar(dialog), platform::SB_CTL, position, true);
  ShowRows(dialog, p, position);
}

intptr_t ParameterProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == platform::WM_INITDIALOG) {
    // The Prompt pointer arrives with WM_INITDIALOG and is kept in the window's user data.
    // Messages before it find no pointer, and the check below returns 0 for them.
    platform::SetWindowLongPtr(dialog, platform::GWLP_USERDATA, lParam);
    auto* p = reinterpret_cast<Prompt*>(lParam);
    p->slots = FindParameters(p->working);
    InitPrompt(dialog, *p);
    return 1;
  }
  if (HandleClose(dialog, message)) return 1;
  auto* p = reinterpret_cast<Prompt*>(platform::GetWindowLongPtr(dialog, platform::GWLP_USERDATA));
  if (!p) return 0;
  if (message == platform::WM_VSCROLL) {
    Scroll(dialog, *p, platform::LOWORD(wParam));
    return 1;
  }
  if (message != platform::WM_COMMAND) return 0;
  const int id = platform::LOWORD(wParam);
  const uint16_t notification = platform::HIWORD(wParam);
  if (id >= kParameterValues && id < kParameterValues + kVisibleRows && notification == platform::EN_CHANGE) {
    // The edit's row plus the scroll position gives the slot: at position 2, edit 1009 (row 1) is
    // slot 3.
    const int slot = platform::GetScrollPos(ScrollBar(dialog), platform::SB_CTL) + id - kParameterValues;
    if (!p->filling && slot < SlotCount(*p)) {
      p->slots[static_cast<std::size_t>(slot)].value =
          platform::GetDlgItemText(dialog, id).substr(0, kParameterValueLimit);
    }
    return 1;
  }
  if (id == platform::IDOK && notification == platform::BN_CLICKED) {
    // When the substituted statement does not fit, the message is shown and the dialog stays open
    // for shorter values.
    const std::optional<std::string> answered = SubstituteParameters(p->working, p->slots);
    if (!answered) {
      ShowMessage(Text(strings::kParameterTooLong), dialog);
      return 1;
    }
    p->working = *answered;
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (id == platform::IDCANCEL) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

// --- composer and help -----------------------------------------------------------

// The composer program in a folder, its name matched without regard to
// case (NVQUERY is build/bin/nvquery here).
std::string ComposerProgram(std::string folder) {
  // Compose calls this only with a non-empty folder, so back() always has a character to read.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  for (const platform::FoundFile& found : platform::FindFiles(folder + "NVQUERY")) {
    if (!found.isDirectory) return platform::NativePath(folder + found.name).string();
  }
  return {};
}

// The help folder of the settings; a copy that no installer set up has its
// help files beside its programs.
std::string HelpFolder() {
  std::string folder = settings::Read(settings::Key::HelpPath).substr(0, kPathLimit);
  if (!folder.empty()) return folder;
  std::error_code error;
  // Used only when the settings name no help folder: the help folder sits beside the program
  // folder, or there is none at all.
  const std::filesystem::path beside = platform::ExecutableFolder().parent_path() / "help";
  return std::filesystem::is_directory(beside, error) ? beside.string() : std::string();
}

int32_t OpenHelp(const char* fileName) {
  std::string folder = HelpFolder();
  if (folder.empty()) return 1;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  const std::string file = platform::NativePath(folder + fileName).string();
  // helpOpen is set only when help opened, so ReleaseOnUnload closes help only then.
  if (platform::WinHelp(State().helpOwner, file, "context", 1)) State().helpOpen = true;
  return 1;
}

intptr_t AboutProcedure(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  if (message == platform::WM_INITDIALOG) return 1;
  if (HandleClose(dialog, message)) return 1;
  if (message == platform::WM_COMMAND &&
      (platform::LOWORD(wParam) == platform::IDOK || platform::LOWORD(wParam) == platform::IDCANCEL)) {
    platform::EndDialog(dialog, 1);
    return 1;
  }
  return 0;
}

}  // namespace

int32_t Options() {
  // Without the host's main window there is nothing to own the dialog, so the command returns 0.
  if (!FindMainWindow()) return 0;
  RunDialog("OptionsDlg", OptionsProcedure);
  return 1;
}

bool AskParameters(std::string& statement, std::vector<ParameterSlot>& answered) {
  Prompt prompt;
  // The statement is cut to kStatementLimit. The caller's statement and slots change only when the
  // dialog ends with 1, which is what OK gives.
  prompt.working = statement.substr(0, kStatementLimit);
  State().helpOwner = FindMainWindow();
  const intptr_t result = RunDialog("PARAMTWODLG", ParameterProcedure, reinterpret_cast<platform::LPARAM>(&prompt));
  if (result != 1) return false;
  statement = prompt.working;
  answered = prompt.slots;
  return true;
}

bool AnswerParameters(std::string& statement, std::vector<ParameterSlot>& values) {
  std::vector<ParameterSlot> slots = FindParameters(statement);
  // Values are matched to the statement's parameters by name. The dialog is skipped only when
  // there is at least one parameter, every one has a value and the substituted statement fits. A
  // statement with no parameters still opens the prompt.
  bool every = !slots.empty();
  for (ParameterSlot& slot : slots) {
    const auto given = std::find_if(values.begin(), values.end(), [&](const ParameterSlot& v) { return v.name == slot.name; });
    if (given == values.end()) every = false;
    else slot.value = given->value;
  }
  if (every) {
    if (std::optional<std::string> answered = SubstituteParameters(statement, slots)) {
      statement = *answered;
      values = slots;
      return true;
    }
  }
  return AskParameters(statement, values);
}

int32_t ShowTwoParam(char* statement) {
  if (!statement) return 0;
  std::string working(statement, strnlen(statement, kStatementLimit));
  std::vector<ParameterSlot> answered;
  if (!AskParameters(working, answered)) return 0;
  // The answered statement is copied back into the caller's buffer, together with its terminating
  // zero.
  std::memcpy(statement, working.c_str(), working.size() + 1);
  return 1;
}

int32_t Compose() {
  const std::string folder = settings::Read(settings::Key::AppPath).substr(0, kPathLimit);
  const std::string program = folder.empty() ? std::string() : ComposerProgram(folder);
  // One alert covers all three failures: no folder set, no NVQUERY file in it, or the start
  // refused.
  if (program.empty() || !platform::StartProgram(program)) Alert(Text(strings::kComposerNotStartable), 1);
  return 1;
}

int32_t WizardHelp() { return OpenHelp("NVQUERY.HLP"); }

int32_t WriteHelp() { return OpenHelp("NVWRITE.HLP"); }

int32_t ShowAbout() {
  State().helpOwner = FindMainWindow();
  RunDialog("AboutDlg", AboutProcedure);
  return 1;
}

void ReleaseOnUnload() {
  // Help is told to quit before the transfer engine is unloaded.
  if (State().helpOpen) platform::WinHelp(State().helpOwner, "", "quit", 0);
  TheTransferEngine().unload(false);
}

}  // namespace addin::xl
