// What every command of the add-in shares: its module state, the finder of
// the spreadsheet's main window and the frame dialogs run in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/conv_options.h"
#include "platform/dialog.h"
#include "platform/module.h"
#include "platform/window.h"

namespace addin::xl {

inline constexpr const char* kCaption = "Norvane";
inline constexpr const char* kMainWindowClass = "XLMAIN";

// Module state that outlives one command.
struct AddinState {
  platform::ModuleHandle self = nullptr;
  bool helpOpen = false;
  platform::HWND helpOwner = nullptr;  // the main window last found by a command
  ConvOptions options;
};
AddinState& State();

// The spreadsheet's main window: the top-level window of class XLMAIN whose
// handle has the low 16 bits that xlGetHwnd gives; failing that, those 16
// bits widened with their sign; none when the call fails.
platform::HWND FindMainWindow();

// Runs a dialog template of XlRes32 modally over the main window, with the
// cursor kept an arrow over that window while it runs; the dialog's result.
intptr_t RunDialog(std::string_view templateName, platform::DLGPROC procedure, platform::LPARAM param = 0);

// The dialog conventions of the add-in: WM_CLOSE posts Cancel; the grey
// background brush lives from WM_INITDIALOG to the end.
bool HandleClose(platform::HWND dialog, uint32_t message);

// A numbered string of XlRes32.
std::string Text(uint32_t id);

// Whether a sheet is active for a command to act on; when none is, the user
// is told so.
bool ActiveSheetOrSaid();

// Whether the transfer engine is loaded (loading it when it is not); when it
// cannot be, the user is told so and the status bar given back.
bool EngineLoadedOrSaid();

// Esc pressed during a transfer: asks whether to stop (string 5); true when
// the user chose to, false (and Esc cleared) otherwise.
bool StopAsked();

// A message box with the add-in's caption.
void ShowMessage(const std::string& text, platform::HWND owner = nullptr, const char* caption = kCaption,
                 uint32_t style = platform::MB_OK);

}  // namespace addin::xl
