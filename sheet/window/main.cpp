// nvsheet: the spreadsheet host with its window.
#include <QApplication>
#include <cstring>
#include <iostream>

#include "platform/qt_ui.h"
#include "sheet/sheet_window.h"

namespace {
const char* kUsage =
    "usage: nvsheet [FILE] [--addin LIBRARY]...\n"
    "Opens the spreadsheet host's window with FILE (.xlsx or .csv) or a new workbook.\n"
    "The add-ins remembered from Tools > Add-ins are opened at start, then each --addin.\n";
}

int main(int argc, char** argv) {
  std::string file;
  std::vector<std::string> addIns;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--addin" && i + 1 < argc) {
      addIns.push_back(argv[++i]);
    } else if (!arg.starts_with("--") && file.empty()) {
      file = arg;
    } else {
      std::cerr << "nvsheet: bad argument " << arg << "\n" << kUsage;
      return 2;
    }
  }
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
