// nvunst: removes an installation of Norvane by undoing its log.
//
//   nvunst [--unattended] [LOG]
//
// LOG defaults to NVSETUP.LOG in the folder above this program (where
// nvsetup writes it).
#include <QApplication>
#include <cstdio>
#include <string_view>

#include "installer/installation.h"
#include "setup_flow.h"

int main(int argc, char** argv) {
  bool unattended = false;
  std::filesystem::path log = std::filesystem::absolute(argv[0]).parent_path().parent_path() / installer::kLogName;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: nvunst [--unattended] [LOG]\n");
      return 0;
    }
    if (arg == "--unattended") unattended = true;
    else if (!arg.starts_with("-")) log = argv[i];
    else {
      std::fprintf(stderr, "usage: nvunst [--unattended] [LOG]\n");
      return 2;
    }
  }
  if (unattended) return installer::RunRemoval(log, true);
  QApplication application(argc, argv);
  return installer::RunRemoval(log, false);
}
