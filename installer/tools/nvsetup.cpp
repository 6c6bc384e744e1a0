// nvsetup: installs Norvane from an installation source (SETUP.LST).
//
//   nvsetup [--source DIR] [--unattended] [--dest DIR] [--qdx DIR] [--basic]
//
// Without --unattended it shows its windows; with it, it takes every
// default, prints what it would show and exits nonzero on failure.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "setup_flow.h"

namespace {

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: nvsetup [--source DIR] [--unattended] [--dest DIR] [--qdx DIR] [--basic]\n"
               "  --source DIR   the installation source holding SETUP.LST (default: this program's folder)\n"
               "  --unattended   no windows: every question gets its default answer\n"
               "  --dest DIR     the Norvane folder\n"
               "  --qdx DIR      the query files folder (default: DEST/Queries)\n"
               "  --basic        the basic-user installation instead of the full product\n");
}

}  // namespace

int main(int argc, char** argv) {
  installer::SetupOptions options;
  options.source = std::filesystem::path(argv[0]).parent_path();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    if (arg == "--source" && hasValue) options.source = argv[++i];
    else if (arg == "--dest" && hasValue) options.destination = argv[++i];
    else if (arg == "--qdx" && hasValue) options.queryFolder = argv[++i];
    else if (arg == "--unattended") options.unattended = true;
    else if (arg == "--basic") options.basicUser = true;
    else {
      Usage(stderr);
      return 2;
    }
  }
  if (options.unattended) return installer::RunSetup(options);
  QApplication application(argc, argv);
  return installer::RunSetup(options);
}
