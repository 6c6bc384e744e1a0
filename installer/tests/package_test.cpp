// The package of this build, installed, used, reinstalled and removed by
// the real programs, as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <fstream>
#include <optional>
#include <sstream>

#include "composer/query_file.h"
#include "composer/query_model.h"
#include "fixtures.h"
#include "host.h"
#include "installer/installation.h"
#include "installer/product.h"
#include "installer/strings.h"
#include "installer/toolkit.h"
#include "installer/version.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "testsupport/temp_home.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// Runs a program with its arguments; the exit code (-1 when it did not end
// normally) and its standard output in `output`. With `cleanEnvironment`,
// the program gets only the variables given there, as on a machine that has
// never seen the build.
int RunProgram(const fs::path& program, const std::vector<std::string>& arguments, std::string* output = nullptr,
               const std::optional<std::vector<std::string>>& cleanEnvironment = std::nullopt) {
  std::string command;
  if (cleanEnvironment) {
    command = "env -i";
    for (const auto& variable : *cleanEnvironment) command += " '" + variable + "'";
    command += " ";
  }
  command += "'" + program.string() + "'";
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

// The package is built once for the whole program (it takes a while), into
// a folder with blanks and dots in its name; each test installs it into a
// data root of its own.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    packageHome_ = new testsupport::TempHome;
    dist_ = packageHome_->path() / "Norvane dist v2.1";
    std::string output;
    packageFailure_.clear();
    if (RunProgram(testsupport::BinDir() / "nvpackage",
                   {"--build", testsupport::BinDir().parent_path().string(), "--source",
                    testsupport::SourceDir().string(), "--out", dist_.string()},
                   &output) != 0)
      packageFailure_ = "nvpackage failed: " + output;
  }
  static void TearDownTestSuite() {
    delete packageHome_;
    packageHome_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(packageFailure_.empty()) << packageFailure_;
    dest_ = home_.path() / "My Programs.d" / "Norvane 2.1";
    queries_ = home_.path() / "my queries.v1";
  }
  int install(std::string* output, const fs::path& source = dist_) {
    return RunProgram(source / "nvsetup",
                      {"--source", source.string(), "--unattended", "--dest", dest_.string(), "--qdx", queries_.string()},
                      output);
  }

  static inline testsupport::TempHome* packageHome_ = nullptr;
  static inline fs::path dist_;
  static inline std::string packageFailure_;
  testing::InstallerHome home_;
  fs::path dest_, queries_;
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
  // The router stand-in came along, in the system folder, registered by its
  // setup program; it is of the third kind, so XFer3 was installed.
  const fs::path system = home_.path() / "windows" / "system";
  for (const char* module : {"libq32appc.so", "librlsock.so", "libvlrgpath.so"})
    EXPECT_TRUE(fs::exists(system / module)) << module;
  const std::string modulesKey = std::string(kRouterKey) + "\\VL/Router\\Modules";
  EXPECT_EQ(platform::RegReadString(platform::HKEY_LOCAL_MACHINE, modulesKey.c_str(), "RLSOCK"),
            (system / "librlsock.so").string());
  EXPECT_TRUE(fs::exists(dest_ / "lib" / "libq32tfw.so"));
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
  EXPECT_EQ(left, (std::vector<std::string>{"my queries.v1", "my queries.v1/MINE.QDX", "registry.txt", "windows",
                                            "windows/system", "xdg", "xdg/applications"}));
  const std::string registry = ReadFile(home_.path() / "registry.txt");
  EXPECT_EQ(registry.find("Norvane"), registry.find("Norvane registry"));  // only the file's own header
  EXPECT_EQ(registry.find("App Paths\\nvquery"), std::string::npos);
  EXPECT_EQ(registry.find("librlsock.so"), std::string::npos);
  EXPECT_EQ(registry.find("ProductProvider"), std::string::npos);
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

// The objects a program loaded, by the dynamic loader's own account
// (LD_DEBUG=files writes one "calling init: PATH" line per object).
std::vector<std::string> LoadedObjects(const fs::path& traceFolder) {
  std::vector<std::string> objects;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(traceFolder, error)) {
    std::istringstream lines(ReadFile(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find("calling init: ");
      if (at != std::string::npos) objects.push_back(line.substr(at + 14));
    }
  }
  return objects;
}

TEST_F(PackageTest, TheInstalledCopyRunsAQueryAndSendsARangeWithoutTheBuild) {
  if (!fs::exists(dist_ / "norvane-job") || !fs::exists(dist_ / "libnorvxl97.so") || !fs::exists(dist_ / "nvrouter-setup"))
    GTEST_SKIP() << "this build has no add-in, main job or router to run a query with";
  std::string output;
  ASSERT_EQ(install(&output), 0) << output;
  EXPECT_NE(output.find("Norvane Setup was completed successfully."), std::string::npos) << output;
  hostemu::Host host(hostemu::HostOptions{home_.path() / "host", true, 0, 0});
  host.start();

  // Nothing of the build or the source tree is on any search path: the
  // programs get a clean environment, the data root and the sign-on only.
  const fs::path trace = home_.path() / "loader";
  fs::create_directories(trace);
  std::vector<std::string> environment = {"NORVANE_HOME=" + home_.path().string(), "HOME=" + home_.path().string(),
                                          "PATH=/usr/bin:/bin", "NORVANE_USER=DEMO", "NORVANE_PASSWORD=DEMO",
                                          "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (trace / "ld").string()};
  for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(sanitizer)) environment.push_back(std::string(sanitizer) + "=" + value);
  }
  const fs::path bin = dest_ / "bin";
  ASSERT_EQ(RunProgram(bin / "nvrouter-setup",
                       {"--system", "SOCKHOST", "--address", "127.0.0.1:" + std::to_string(host.databasePort()),
                        "--link-type", "16", "--default"},
                       &output, environment),
            0)
      << output;

  WriteCountryQuery(queries_ / "COUNTRY.QDX", "SOCKHOST");
  const fs::path result = home_.path() / "my results.v1" / "countries.csv";
  fs::create_directories(result.parent_path());
  ASSERT_EQ(RunProgram(bin / "norvane-job", {"run", (queries_ / "COUNTRY.QDX").string(), result.string(), "--quiet"},
                       &output, environment),
            0)
      << output;
  EXPECT_NE(ReadFile(result).find("CH\r\n"), std::string::npos) << ReadFile(result);

  const fs::path input = home_.path() / "my results.v1" / "new customers.csv";
  std::ofstream(input, std::ios::binary) << "CUSNUM,NAME,CITY,COUNTRY\r\n"
                                            "4001,Ana L\xC3\xB3pez,M\xC3\xA1laga,ES\r\n"
                                            "4002,J\xC3\xBCrg M\xC3\xBCller,Z\xC3\xBCrich,CH\r\n";
  ASSERT_EQ(RunProgram(bin / "norvane-job",
                       {"send", input.string(), "A1:D3", "SOCKHOST", "QGPL/CUSTOMER(INSTALLD)", "--create-member",
                        "From the installed copy", "--quiet"},
                       &output, environment),
            0)
      << output;
  host.stop();
  auto db = hostemu::storage::Database::open(host.dataDir());
  auto cursor = db->readMember({"QGPL", "CUSTOMER", "INSTALLD"});
  std::vector<std::string> names;
  hostemu::storage::Row row;
  while (cursor.next(row)) names.push_back(row[1].text);
  EXPECT_EQ(names, (std::vector<std::string>{"Ana L\xC3\xB3pez", "J\xC3\xBCrg M\xC3\xBCller"}));

  // The engine came from the installation, the router from the system
  // folder, and not one object from the build or the source tree.
  const std::vector<std::string> loaded = LoadedObjects(trace);
  auto wasLoaded = [&](const fs::path& path) { return std::find(loaded.begin(), loaded.end(), path.string()) != loaded.end(); };
  EXPECT_TRUE(wasLoaded(dest_ / "lib" / "libq32tfw.so"));
  EXPECT_TRUE(wasLoaded(home_.path() / "windows" / "system" / "librlsock.so"));
  EXPECT_TRUE(wasLoaded(home_.path() / "windows" / "system" / "libvlrgpath.so"));
  const std::string source = testsupport::SourceDir().string() + "/";
  const std::string build = testsupport::BinDir().parent_path().string() + "/";
  for (const auto& object : loaded) {
    EXPECT_FALSE(object.starts_with(source) || object.starts_with(build)) << object;
  }
}

TEST_F(PackageTest, ASetupThatCannotRegisterTheRouterSaysWhatIsMissing) {
  if (!fs::exists(dist_ / "nvrouter-setup")) GTEST_SKIP() << "this build has no router setup program";
  // The package again (its files linked), with a router setup that fails.
  const fs::path broken = home_.path() / "broken dist";
  fs::copy(dist_, broken, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove(broken / "nvrouter-setup");
  std::ofstream(broken / "nvrouter-setup") << "#!/bin/sh\nexit 1\n";
  fs::permissions(broken / "nvrouter-setup", fs::perms::owner_all);
  std::string output;
  EXPECT_EQ(install(&output, broken), 1);
  for (const std::string& text : {Str(3210), Fmt(418, "Norvane"), Str(3206)})
    EXPECT_NE(output.find(text), std::string::npos) << text << " in " << output;
  EXPECT_EQ(output.find(Fmt(417, "Norvane")), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dest_ / "lib" / "libq32tfw.so"));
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
