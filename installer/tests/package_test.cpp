// The package of this build, installed, used, reinstalled and removed by
// the real programs, as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <fstream>

#include "composer/query_file.h"
#include "composer/query_model.h"
#include "fixtures.h"
#include "host.h"
#include "installer/installation.h"
#include "installer/strings.h"
#include "installer/toolkit.h"
#include "installer/version.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "testsupport/temp_home.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// Runs a program with its arguments; the exit code (-1 when it did not end
// normally) and its standard output in `output`.
int RunProgram(const fs::path& program, const std::vector<std::string>& arguments, std::string* output = nullptr) {
  std::string command = "'" + program.string() + "'";
  for (const auto& argument : arguments) command += " '" + argument + "'";
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  while (size_t read = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, read);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below a folder, relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dist_ = home_.path() / "dist";
    dest_ = home_.path() / "My Programs" / "Norvane";
    queries_ = home_.path() / "queries";
    std::string output;
    ASSERT_EQ(RunProgram(testsupport::BinDir() / "nvpackage",
                  {"--build", testsupport::BinDir().parent_path().string(), "--source",
                   testsupport::SourceDir().string(), "--out", dist_.string()},
                  &output),
              0)
        << output;
    ASSERT_EQ(RunProgram(testsupport::BinDir() / "nvrouter-setup", {"--lib", testsupport::LibDir().string()}, &output), 0)
        << output;
  }
  int install(std::string* output) {
    return RunProgram(dist_ / "nvsetup",
               {"--source", dist_.string(), "--unattended", "--dest", dest_.string(), "--qdx", queries_.string()},
               output);
  }

  testing::InstallerHome home_;
  fs::path dist_, dest_, queries_;
};

TEST_F(PackageTest, InstallUseReinstallAndRemove) {
  EXPECT_TRUE(fs::exists(dist_ / "SETUP.LST"));
  std::string output;
  ASSERT_EQ(install(&output), 0) << output;
  EXPECT_NE(output.find("Norvane Setup was completed successfully."), std::string::npos) << output;


  // The installed programs run from their own folder, without the build.
  EXPECT_EQ(RunProgram(dest_ / "bin" / "nvunst", {"--help"}, &output), 0) << output;
  for (const char* program : {"nvquery", "nvsheet-run", "nvsheet"}) {
    if (fs::exists(dist_ / program)) {
      EXPECT_EQ(RunProgram(dest_ / "bin" / program, {"--help"}, &output), 0) << program << output;
    }
  }
  EXPECT_TRUE(fs::exists(dest_ / "lib" / "libq32tfw.so"));  // the router stand-in is of the third kind
  EXPECT_EQ(settings::Read(settings::Key::QdxPath), queries_.string());
  if (fs::exists(dist_ / "nvquery")) {
    EXPECT_EQ(settings::Read(settings::Key::AppPath), (dest_ / "bin").string());
  }
  if (fs::exists(dist_ / "nvsheet")) {
    const std::string item = ReadFile(home_.applications() / "norvane" / "norvane-spreadsheet.desktop");
    EXPECT_NE(item.find("Exec=\"" + (dest_ / "bin" / "nvsheet").string() + "\" \"--addin\""), std::string::npos) << item;
  }
  if (fs::exists(dist_ / "nvquery")) {
    EXPECT_TRUE(fs::exists(home_.applications() / "norvane" / "norvane-32.desktop"));
  }

  // The user's work, and a newer engine put in by hand.
  std::ofstream(queries_ / "MINE.QDX") << "a query of the user's";
  const fs::path engine = dest_ / "lib" / "libq32tfw.so";
  fs::copy_file(testsupport::LibDir() / "libq32appc.so", engine, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(settings::Write(settings::Key::ConvOptions, "1,2,2,2,2"));
  ASSERT_TRUE(settings::Write(settings::Key::userlib, "MYLIB"));

  ASSERT_EQ(install(&output), 0) << output;
  EXPECT_EQ(ReadFileVersion(engine)->text(), "3.0.0.30");
  EXPECT_EQ(settings::Read(settings::Key::ConvOptions), "0,1,1,1,1");
  EXPECT_EQ(settings::Read(settings::Key::userlib), "*USRLIBL");
  EXPECT_NE(ReadFile(dest_ / kLogName).find(Str(2000)), std::string::npos);

  const auto uninstall = platform::RegReadString(platform::HKEY_LOCAL_MACHINE,
                                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Norvane",
                                                 "UninstallString");
  ASSERT_TRUE(uninstall);
  EXPECT_EQ(RunProgram(dest_ / "bin" / "nvunst", {"--unattended", (dest_ / kLogName).string()}, &output), 0) << output;

  // Left: the package, the router's registry values, the data root's own
  // folders, and the user's query.
  std::vector<std::string> left;
  for (const auto& file : FilesBelow(home_.path())) {
    if (!file.starts_with("dist")) left.push_back(file);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"queries", "queries/MINE.QDX", "registry.txt", "windows", "windows/system",
                                            "xdg", "xdg/applications"}));
  const std::string registry = ReadFile(home_.path() / "registry.txt");
  EXPECT_EQ(registry.find("Norvane"), registry.find("Norvane registry"));  // only the file's own header
  EXPECT_EQ(registry.find("App Paths\\nvquery"), std::string::npos);
  
}

// A query saved as the composer saves it: the countries of the sample
// database's customers.
void WriteCountryQuery(const fs::path& file, const std::string& system) {
  composer::QueryModel model;
  model.setDescription("Customer countries");
  model.setSystemName(system);
  composer::FileEntry customers;
  customers.text = "QGPL/CUSTOMER";
  customers.description = "Customers";
  model.takeOverFiles({customers});
  composer::CatalogField country;
  country.fileIndex = 0;
  country.name = "COUNTRY";
  country.type = "CHAR";
  country.description = "Country";
  model.appendCatalogField(country);
  model.addSelectedField(0);
  model.composeStatement();
  std::ofstream(file, std::ios::binary) << composer::FormatQueryFile(model.data());
}

TEST_F(PackageTest, TheInstalledCopyRunsASavedQuery) {
  if (!fs::exists(dist_ / "norvane-job") || !fs::exists(dist_ / "libnorvxl97.so"))
    GTEST_SKIP() << "this build has no add-in or main job to run a query with";
  std::string output;
  ASSERT_EQ(install(&output), 0) << output;
  hostemu::Host host(hostemu::HostOptions{home_.path() / "host", true, 0, 0});
  host.start();
  ASSERT_EQ(RunProgram(testsupport::BinDir() / "nvrouter-setup",
                       {"--lib", testsupport::LibDir().string(), "--system", "SOCKHOST", "--address",
                        "127.0.0.1:" + std::to_string(host.databasePort()), "--link-type", "16", "--default"},
                       &output),
            0)
      << output;
  setenv("NORVANE_USER", "DEMO", 1);
  setenv("NORVANE_PASSWORD", "DEMO", 1);
  WriteCountryQuery(queries_ / "COUNTRY.QDX", "SOCKHOST");
  if (platform::FindFiles(platform::WindowsPath(queries_) + "\\*.QDX").empty())
    GTEST_SKIP() << "the platform of this build cannot list query files yet";
  // The installed copy gives what the build itself gives. The router's own
  // modules are found as the engine looks for them by name: along
  // NORVANE_LIB_PATH (the test environment names the build's lib folder).
  const fs::path installed = home_.path() / "installed.csv", built = home_.path() / "built.csv";
  const auto query = (queries_ / "COUNTRY.QDX").string();
  const int installedCode = RunProgram(dest_ / "bin" / "norvane-job", {"run", query, installed.string(), "--quiet"}, &output);
  std::string builtOutput;
  const int builtCode = RunProgram(testsupport::BinDir() / "norvane-job", {"run", query, built.string(), "--quiet"}, &builtOutput);
  unsetenv("NORVANE_USER");
  unsetenv("NORVANE_PASSWORD");
  EXPECT_EQ(installedCode, 0) << output;
  EXPECT_EQ(installedCode, builtCode) << output << builtOutput;
  EXPECT_TRUE(fs::exists(installed));
  EXPECT_EQ(ReadFile(installed), ReadFile(built));
  EXPECT_NE(ReadFile(installed).find("CH\r\n"), std::string::npos);
  host.stop();
}

TEST_F(PackageTest, UnattendedFailuresExitNonzero) {
  std::string output;
  EXPECT_NE(RunProgram(dist_ / "nvsetup", {"--source", home_.path().string(), "--unattended"}, &output), 0);
  EXPECT_NE(output.find("The SETUP.LST file is corrupt or could not be found."), std::string::npos) << output;
  fs::create_directories(home_.path() / "file-parent");
  std::ofstream(home_.path() / "file-parent" / "plain") << "x";
  EXPECT_NE(RunProgram(dist_ / "nvsetup",
                {"--source", dist_.string(), "--unattended", "--dest", (home_.path() / "file-parent" / "plain").string()},
                &output),
            0);
  EXPECT_NE(output.find("not valid"), std::string::npos) << output;
  EXPECT_EQ(RunProgram(dist_ / "nvsetup", {"--help"}, &output), 0);
  EXPECT_NE(output.find("--unattended"), std::string::npos);
  EXPECT_EQ(RunProgram(dist_ / "nvsetup", {"--bogus"}, &output), 2);
}

}  // namespace
}  // namespace installer
