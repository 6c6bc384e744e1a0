// A process that shows the test module's ASKDLG with the renderer the
// process chose for itself (the environment's script and transcript), and
// prints what the dialog returned and what was typed.
#include <cstdio>
#include <string>

#include "platform/dialog.h"

namespace {

using namespace platform;

std::string typed;

intptr_t AskProcedure(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  if (LOWORD(wParam) == IDOK) typed = GetDlgItemText(dialog, 101);
  if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
  return 1;
}

}  // namespace

int main() {
  ModuleHandle module = LoadLibrary("NvTestResources.dll");
  if (!module) return 1;
  intptr_t first = DialogBoxParam(module, "ASKDLG", nullptr, AskProcedure, 0);
  intptr_t second = DialogBoxParam(module, "ASKDLG", nullptr, AskProcedure, 0);
  std::printf("%ld %ld %s\n", static_cast<long>(first), static_cast<long>(second), typed.c_str());
  return 0;
}
