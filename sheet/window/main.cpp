// nvsheet: the spreadsheet host with its window.
#include <QApplication>

#include "cli/program.h"
#include "platform/qt_ui.h"
#include "sheet/sheet_window.h"

namespace {

// The workbook opens first, then the remembered add-ins, then those from the command line. All
// open with remember false, so a command-line add-in is not written to the settings. The window is
// shown once everything is loaded.
int RunWindow(int argc, char** argv, const std::string& file, const std::vector<std::string>& addIns) {
  QApplication app(argc, argv);
  platform::InstallQtUi();
  sheet::SheetHost host;
  sheet::SheetWindow window(host);
  if (!file.empty()) window.openWorkbook(file);
  for (const auto& path : sheet::SheetWindow::RememberedAddIns()) window.openAddIn(path, false);
  for (const auto& path : addIns) window.openAddIn(path, false);
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Opens the spreadsheet host's window with a workbook (.xlsx or .csv) or a new one. The add-ins "
               "remembered from Tools > Add-ins are opened at start, then each --addin.",
               "nvsheet"};
  std::string file;
  std::vector<std::string> addIns;
  app.add_option("file", file, "the workbook to open");
  // Each --addin takes exactly one path; the flag is repeated for more.
  app.add_option("--addin", addIns, "an add-in library to open (repeatable)")->allow_extra_args(false);
  // RunWindow reads file and addIns by reference, so it sees the values the parser filled in.
  return cli::Run(app, argc, argv, [&] { return RunWindow(argc, argv, file, addIns); });
}
