// nvpackage: writes an installation source of this build — SETUP.LST and
// the files it names, flat in one folder.
//
//   nvpackage --build DIR --source DIR --out DIR
//
// Programs come from DIR/bin, modules from DIR/lib, help files from DIR/help
// (each a folder of pages) and example queries (*.QDX) from its
// examples/ folder; whatever of them exists is packed. The router stand-in
// comes along as the product's prerequisite: its modules go to the system
// folder as shared files, and its setup program, installed after them,
// registers them (so the router check that follows finds the router).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "installer/installation.h"
#include "installer/product.h"
#include "installer/version.h"

namespace fs = std::filesystem;

namespace {

// The product's programs; nvsetup also stands at the top of the package
// so that it can be run from there.
constexpr const char* kPrograms[] = {"nvquery", "nvsheet", "nvsheet-run", "norvane-job", "nvunst"};
// The router stand-in: its modules and the program that registers them.
constexpr const char* kRouterModules[] = {"libq32appc.so", "librlsock.so", "libvlrgpath.so"};
constexpr const char* kRouterSetup = "nvrouter-setup";
// The router's diagnostics modules, for the engine's tests: not installed.
constexpr const char* kDiagnosticsModules[] = {"libvldiag.so", "libvldiag_nodump.so"};
// The transfer interface, installed after the router check.
constexpr const char* kTransferInterface[] = {"libq32tfw.so", "libq32dtw.so"};
// What a basic user does without: the composer and its own modules.
constexpr const char* kComposerOnly[] = {"nvquery", "libnvdqryres.so"};

struct PackedFile {
  fs::path source;
  std::string folder;      // the destination folder field
  std::string packedName;  // its name in the package (empty: its own)
  std::string registration;  // the registration field
  bool shared = false;
  std::string name() const { return packedName.empty() ? source.filename().string() : packedName; }
};

// The help files the programs open; each is a folder of pages.
constexpr const char* kHelpFiles[] = {"NVQUERY.HLP", "NVWRITE.HLP"};

bool Contains(const auto& list, const std::string& name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

bool HasExtension(const fs::path& path, const char* upper) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
  return extension == upper;
}

std::string FileLine(const PackedFile& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file.source, error);
  const std::time_t time = std::chrono::system_clock::to_time_t(fs::file_time_type::clock::to_sys(written));
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&time));
  std::string line = "1,," + file.name() + "," + file.source.filename().string() + "," + file.folder + "," +
                     file.registration + "," + (file.shared ? "$(Shared)" : "") + "," + date + "," +
                     std::to_string(fs::file_size(file.source, error));
  if (const auto version = installer::ReadFileVersion(file.source)) line += "," + version->text();
  return line;
}

void WriteSection(std::ofstream& out, const char* section, const std::vector<PackedFile>& files) {
  out << "\n[" << section << "]\n";
  for (size_t i = 0; i < files.size(); ++i) out << "File" << i + 1 << "=" << FileLine(files[i]) << "\n";
}

std::vector<fs::path> FilesIn(const fs::path& folder, const char* extension) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && HasExtension(entry.path(), extension)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int Package(const fs::path& build, const fs::path& source, const fs::path& out) {
  std::error_code error;
  if (fs::exists(out, error) && !fs::is_empty(out, error) && !fs::exists(out / installer::kSetupListName)) {
    std::fprintf(stderr, "nvpackage: %s is not empty and holds no %s; not overwriting it\n", out.c_str(),
                 installer::kSetupListName);
    return 1;
  }
  fs::remove_all(out, error);
  fs::create_directories(out, error);

  std::vector<PackedFile> full, basic, transfer;
  auto add = [&](const fs::path& file, const std::string& folder, std::string packedName = {},
                 std::string registration = {}, bool shared = false) {
    const std::string name = file.filename().string();
    const PackedFile packed{file, folder, std::move(packedName), std::move(registration), shared};
    if (Contains(kTransferInterface, name)) {
      transfer.push_back(packed);
      return;
    }
    full.push_back(packed);
    if (!Contains(kComposerOnly, name)) basic.push_back(packed);
  };
  for (const char* program : kPrograms) {
    if (fs::is_regular_file(build / "bin" / program, error)) add(build / "bin" / program, "$(AppPath)\\bin");
  }
  std::vector<fs::path> modules;
  for (const auto& entry : fs::directory_iterator(build / "lib", error)) {
    const std::string name = entry.path().filename().string();
    // Modules of the platform's own tests are no part of the product; the
    // router's go to the system folder (below).
    if (name.starts_with("lib") && name.ends_with(".so") && !name.starts_with("libnvtest") &&
        !Contains(kRouterModules, name) && !Contains(kDiagnosticsModules, name))
      modules.push_back(entry.path());
  }
  std::sort(modules.begin(), modules.end());
  for (const auto& module : modules) add(module, "$(AppPath)\\lib");
  // A help file's pages keep their folder; in the package each is named
  // after its help file and place, as pages of two files share names.
  for (const char* help : kHelpFiles) {
    const fs::path folder = build / "help" / help;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
      if (!entry.is_regular_file(error)) continue;
      const fs::path relative = entry.path().lexically_relative(folder);
      std::string packed = std::string(help) + "-" + relative.generic_string();
      std::replace(packed.begin(), packed.end(), '/', '-');
      std::string destination = std::string("$(AppPath)\\help\\") + help;
      if (relative.has_parent_path()) destination += "\\" + relative.parent_path().generic_string();
      std::replace(destination.begin(), destination.end(), '/', '\\');
      add(entry.path(), destination, packed);
    }
  }
  for (const auto& query : FilesIn(source / "examples", ".QDX")) add(query, "?");
  // Last, so that the product's libraries are in place when the router's
  // setup program runs to register the modules.
  if (fs::is_regular_file(build / "bin" / kRouterSetup, error)) {
    for (const char* module : kRouterModules) add(build / "lib" / module, "$(WinSysPath)", {}, {}, true);
    add(build / "bin" / kRouterSetup, "$(AppPath)\\bin", {}, "$(EXESELFREGISTER)");
  }

  for (const auto* list : {&full, &transfer}) {
    for (const auto& file : *list) {
      if (!fs::copy_file(file.source, out / file.name(), fs::copy_options::overwrite_existing, error)) {
        std::fprintf(stderr, "nvpackage: cannot copy %s: %s\n", file.source.c_str(), error.message().c_str());
        return 1;
      }
      fs::last_write_time(out / file.name(), fs::last_write_time(file.source, error), error);
    }
  }
  if (!fs::copy_file(build / "bin" / "nvsetup", out / "nvsetup", fs::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "nvpackage: cannot copy nvsetup: %s\n", error.message().c_str());
    return 1;
  }
  std::ofstream list(out / installer::kSetupListName);
  list << "[Setup]\nTitle=Norvane\nAppExe=nvquery\nDefaultDir=$(ProgramFiles)\\Norvane\nForceUseDefDir=0\n"
          "MainTitle=Norvane v2.1 Excel 97\nflag=0\n";
  WriteSection(list, installer::kFullSection, full);
  WriteSection(list, installer::kBasicSection, basic);
  for (int kind = 1; kind <= 4; ++kind) WriteSection(list, installer::TransferInterfaceSection(kind).c_str(), transfer);
  list.flush();
  if (!list) {
    std::fprintf(stderr, "nvpackage: cannot write %s\n", (out / installer::kSetupListName).c_str());
    return 1;
  }
  std::printf("%s: %zu files (%zu for basic users, %zu of the transfer interface)\n", out.c_str(), full.size(),
              basic.size(), transfer.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes an installation source of this build: SETUP.LST with the built modules and programs, the "
               "help files and the example queries.",
               "nvpackage"};
  std::string build;
  std::string source;
  std::string out;
  app.add_option("--build", build, "the build folder (holding bin/ and lib/)")->required()->check(CLI::ExistingDirectory);
  app.add_option("--source", source, "the source tree (help files, example queries)")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--out", out, "the folder to write (emptied first when it holds an earlier package)")->required();
  return cli::Run(app, argc, argv, [&] { return Package(build, source, out); });
}
