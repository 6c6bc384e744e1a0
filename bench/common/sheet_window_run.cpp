/*
 * Runs one fExecQuery command in a fresh SheetHost with the add-in loaded, answering the Run Query
 * dialog from a script. It reports whether the add-in opened, the command's wall time, the rows in
 * use and whether any message box appeared.
 */
#include "sheet_window_run.h"

#include <chrono>
#include <cstdint>

#include "platform/dialog_renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "sheet/host.h"
#include "testsupport/temp_home.h"

namespace nvbench {

SheetWindowRun RunQueryInSheetWindow(const std::string& description,
                                     const std::function<void(sheet::SheetHost&)>& placed) {
  // The scripted provider records message boxes, and the scope keeps it installed for the whole
  // run, so quiet can be read from it afterwards.
  platform::ScriptedUiProvider ui;
  platform::ScopedUiProvider scopedUi(ui);
  std::string error;
  const auto script =
      platform::ParseDialogScript("dialog SelectDlg\nselect-text 1006 " + description + "\nclick 1\n", &error);
  SheetWindowRun run;
  // A script that does not parse returns a run with opened false and no host made.
  if (!script) return run;
  sheet::SheetHost host;
  platform::HWND window = platform::CreateWindow("XLMAIN", "Norvane Sheet", nullptr);
  host.setMainWindow(reinterpret_cast<uintptr_t>(window));
  const auto addin = testsupport::LibDir() / "libnorvxl97.so";
  run.opened = host.openAddIn(addin).ok;
  if (run.opened) {
    platform::HeadlessDialogRenderer renderer(*script);
    platform::ScopedDialogRenderer scoped(renderer);
    // Only the command is timed: opening the add-in, the callback and closing are outside the
    // span.
    const auto start = std::chrono::steady_clock::now();
    host.runCommand("fExecQuery");
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.rows = static_cast<long>(host.workbook().activeSheet()->usedRows());
    run.quiet = ui.messageBoxes().empty();
    // The callback runs while the add-in is still open, before closeAddIn.
    if (placed) placed(host);
    host.closeAddIn(addin);
  }
  // The window is destroyed whether or not the add-in opened.
  platform::DestroyWindow(window);
  return run;
}

}  // namespace nvbench
