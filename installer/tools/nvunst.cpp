// nvunst: removes an installation of Norvane by undoing its log.
//
//   nvunst [--unattended] [LOG]
//
// LOG defaults to NVSETUP.LOG in the folder above this program (where
// nvsetup writes it).
#include <QApplication>

#include "cli/program.h"
#include "installer/installation.h"
#include "setup_flow.h"

int main(int argc, char** argv) {
  bool unattended = false;
  std::string log = (std::filesystem::absolute(argv[0]).parent_path().parent_path() / installer::kLogName).string();
  CLI::App app{"Removes an installation of Norvane by undoing what its installation log records.", "nvunst"};
  app.add_flag("--unattended", unattended, "no windows: the removal is confirmed and its messages are printed");
  app.add_option("log", log, "the installation log (default: NVSETUP.LOG in the folder above this program)")
      ->capture_default_str();
  return cli::Run(app, argc, argv, [&] {
    if (unattended) return installer::RunRemoval(log, true);
    QApplication application(argc, argv);
    return installer::RunRemoval(log, false);
  });
}
