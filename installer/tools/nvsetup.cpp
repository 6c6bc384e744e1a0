// nvsetup: installs Norvane from an installation source (SETUP.LST).
//
//   nvsetup [--source DIR] [--unattended] [--dest DIR] [--qdx DIR] [--basic]
//
// Without --unattended it shows its windows; with it, it takes every
// default, prints what it would show and exits nonzero on failure.
#include <QApplication>

#include "cli/program.h"
#include "setup_flow.h"

int main(int argc, char** argv) {
  installer::SetupOptions options;
  options.source = std::filesystem::path(argv[0]).parent_path();
  CLI::App app{"Installs Norvane from an installation source (SETUP.LST), with its windows or unattended.",
               "nvsetup"};
  std::string source;
  std::string destination;
  std::string queryFolder;
  app.add_option("--source", source, "the installation source holding SETUP.LST (default: this program's folder)")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--unattended", options.unattended,
               "no windows: every question gets its default answer, messages are printed, failure exits nonzero");
  app.add_option("--dest", destination, "the Norvane folder");
  app.add_option("--qdx", queryFolder, "the query files folder (default: DEST/Queries)");
  app.add_flag("--basic", options.basicUser, "the basic-user installation instead of the full product");
  return cli::Run(app, argc, argv, [&] {
    if (!source.empty()) options.source = source;
    if (!destination.empty()) options.destination = destination;
    if (!queryFolder.empty()) options.queryFolder = queryFolder;
    if (options.unattended) return installer::RunSetup(options);
    QApplication application(argc, argv);
    return installer::RunSetup(options);
  });
}
