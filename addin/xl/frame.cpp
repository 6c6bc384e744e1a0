/*
 * Shared helpers for the add-in's commands: the module state, the spreadsheet's main window found
 * from the handle bits the spreadsheet reports, modal dialogs run over that window, resource
 * texts, and checks that show their own message when they fail. RunDialog asks FindMainWindow for
 * its owner and hooks that window's procedure only while the dialog is open. StopAsked polls the
 * spreadsheet's break flag and clears it when the person chooses to carry on.
 */
#include "xl/frame.h"

#include <strings.h>

#include "core/host_transfer.h"
#include "core/resources.h"
#include "xl/xl_call.h"

namespace addin::xl {
namespace {

// Set only while RunDialog has the hook installed; when it is null, CursorHook falls back to the
// default procedure.
platform::WNDPROC g_savedProcedure = nullptr;

// While a dialog runs, the spreadsheet window shows the arrow instead of
// whatever busy cursor it had.
platform::LRESULT CursorHook(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                             platform::LPARAM lParam) {
  if (message == platform::WM_SETCURSOR) {
    platform::SetCursor(platform::LoadCursor(nullptr, platform::IDC_ARROW));
    return 0;
  }
  if (!g_savedProcedure) return platform::DefWindowProc(window, message, wParam, lParam);
  return platform::CallWindowProc(g_savedProcedure, window, message, wParam, lParam);
}

struct Search {
  uint16_t lowBits = 0;
  platform::HWND found = nullptr;
};

// A match needs the same low 16 bits and a class name of exactly six characters that equals
// kMainWindowClass, ignoring case.
bool IsMainWindow(platform::HWND window, uint16_t lowBits) {
  if (platform::LOWORD(platform::HandleNumber(window)) != lowBits) return false;
  const std::string className = platform::GetClassName(window);
  return className.size() == 6 && strncasecmp(className.c_str(), kMainWindowClass, 6) == 0;
}

bool MatchMainWindow(platform::HWND window, platform::LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  // Returning false stops the enumeration at the first window that matches.
  if (!IsMainWindow(window, search->lowBits)) return true;
  search->found = window;
  return false;
}

// The window found last time. No two live windows share the low 16 bits
// of their handles, so while it lives and matches it is the one the
// enumeration would find; the record loop asks for every record.
platform::HWND g_lastFound = nullptr;

}  // namespace

AddinState& State() {
  static AddinState state;
  return state;
}

platform::HWND FindMainWindow() {
  Result handle;
  // Only a 16-bit integer result is used; any other result, or a failed call, gives null.
  if (Call(xlGetHwnd, handle.get()) != xlretSuccess || handle.type() != xltypeInt) return nullptr;
  Search search;
  search.lowBits = static_cast<uint16_t>((*handle).val.w);
  // The cached window is reused while it lives and still matches, which avoids enumerating for
  // each record.
  if (g_lastFound && platform::IsWindow(g_lastFound) && IsMainWindow(g_lastFound, search.lowBits)) return g_lastFound;
  platform::EnumWindows(MatchMainWindow, reinterpret_cast<platform::LPARAM>(&search));
  g_lastFound = search.found;
  if (search.found) return search.found;
  // With no match, the low bits are sign-extended into a handle: 0x8004 becomes -32764.
  const intptr_t widened = static_cast<int16_t>(search.lowBits);
  return reinterpret_cast<platform::HWND>(widened);
}

intptr_t RunDialog(std::string_view templateName, platform::DLGPROC procedure, platform::LPARAM param) {
  const platform::HWND owner = FindMainWindow();
  Call(xlEnableXLMsgs, nullptr);
  // The window's own procedure may be none (0): the hook is installed all
  // the same and that none is put back afterwards.
  const bool hooked = owner && platform::IsWindow(owner) &&
                      platform::GetWindowThreadProcessId(owner, nullptr) == platform::GetCurrentThreadId();
  if (hooked) {
    g_savedProcedure = reinterpret_cast<platform::WNDPROC>(
        platform::SetWindowLongPtr(owner, platform::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&CursorHook)));
  }
  const intptr_t result = platform::DialogBoxParam(TheResources().module(), templateName, owner, procedure, param);
  if (hooked) platform::SetWindowLongPtr(owner, platform::GWLP_WNDPROC, reinterpret_cast<intptr_t>(g_savedProcedure));
  // Cleared on every path so that CursorHook never calls a procedure saved by an earlier dialog.
  g_savedProcedure = nullptr;
  // Spreadsheet messages are on only while the dialog is open.
  Call(xlDisableXLMsgs, nullptr);
  return result;
}

bool HandleClose(platform::HWND dialog, uint32_t message) {
  if (message != platform::WM_CLOSE) return false;
  // Posting IDCANCEL lets the dialog procedure end the dialog the same way as its Cancel button.
  platform::PostMessage(dialog, platform::WM_COMMAND, platform::IDCANCEL, 0);
  return true;
}

std::string Text(uint32_t id) { return TheResources().text(id); }

bool ActiveSheetOrSaid() {
  Result sheet;
  if (Call(xlSheetId, sheet.get()) == xlretSuccess) return true;
  Alert(Text(strings::kNoActiveSheet), 1);
  return false;
}

bool EngineLoadedOrSaid() {
  if (TheTransferEngine().load()) return true;
  Alert(Text(strings::kEngineNotLoadable), 0);
  RestoreStatus();
  Call(xlDisableXLMsgs, nullptr);
  return false;
}

bool StopAsked() {
  Result pressed;
  Call(xlAbort, pressed.get());
  // Only a Boolean true counts as a pressed Esc; any other result means the run goes on.
  if (pressed.type() != xltypeBool || (*pressed).val.xbool == 0) return false;
  if (Alert(Text(strings::kStopAsk), 1)) {
    RestoreStatus();
    return true;
  }
  // Passing FALSE clears the pending break, so the same press is not seen again on the next poll.
  Call(xlAbort, nullptr, {Value::Logical(false)});
  return false;
}

void ShowMessage(const std::string& text, platform::HWND owner, const char* caption, uint32_t style) {
  platform::MessageBox(owner, text, caption, style);
}

}  // namespace addin::xl
