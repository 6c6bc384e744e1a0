// The spreadsheet host in a folder of its own, with only the modules a test
// puts beside it in ../lib: what the add-in does when one of its modules
// cannot be found. A separate process, because this one finds every module
// of the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/query_files.h"
#include "support/sheet_session.h"

namespace {

namespace fs = std::filesystem;

struct RunOutcome {
  int status = 0;
  std::string errors;
};

// Runs nvsheet-run from home/bin with `modules` (file names of build/lib)
// in home/lib and no NORVANE_LIB_PATH.
RunOutcome RunAlone(const testsupport::TempHome& home, const std::vector<std::string>& modules,
                    const std::string& arguments) {
  fs::create_directories(home.path() / "bin");
  fs::create_directories(home.path() / "lib");
  fs::copy_file(testsupport::BinDir() / "nvsheet-run", home.path() / "bin" / "nvsheet-run",
                fs::copy_options::overwrite_existing);
  for (const std::string& module : modules) {
    fs::copy_file(testsupport::LibDir() / module, home.path() / "lib" / module, fs::copy_options::overwrite_existing);
  }
  const fs::path errors = home.path() / "errors.txt";
  const std::string command = "env -u NORVANE_LIB_PATH '" + (home.path() / "bin" / "nvsheet-run").string() +
                              "' --addin '" + (home.path() / "lib" / "libnorvxl97.so").string() + "' " + arguments +
                              " 2>'" + errors.string() + "'";
  RunOutcome outcome;
  outcome.status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  outcome.errors = text.str();
  return outcome;
}

TEST(MissingModules, AttachFailsWithoutTheLocalisationLibrary) {
  testsupport::TempHome home;
  const RunOutcome run = RunAlone(home, {"libnorvxl97.so"}, "");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("[Norvane] Cannot load localization resources!"), std::string::npos) << run.errors;
}

TEST(MissingModules, AQueryRunWithoutTheEngineSaysSoAndChangesNothing) {
  testsupport::TempHome home;
  fs::create_directories(home.path() / "queries");
  addintest::WriteStatement(home.path() / "queries" / "Q.QDX", "A query", 0x40, 1, "SOCKHOST",
                            "SELECT CUSNUM FROM QGPL/CUSTOMER");
  settings::Write(settings::Key::QdxPath, (home.path() / "queries").string());
  home.write("select.txt", "dialog SelectDlg\nselect-text 1006 A query\nclick 1\n");
  const RunOutcome run = RunAlone(home, {"libnorvxl97.so", "libxlres32.so"},
                                  "--dialogs '" + (home.path() / "select.txt").string() +
                                      "' --run fExecQuery --answer ok --save '" + (home.path() / "out.csv").string() + "'");
  EXPECT_NE(run.errors.find("The transfer engine (Q32TFW.DLL) cannot be loaded"), std::string::npos) << run.errors;
  EXPECT_EQ(run.status, 0) << run.errors;
  std::stringstream saved;
  saved << std::ifstream(home.path() / "out.csv").rdbuf();
  EXPECT_EQ(saved.str(), "") << "nothing was written into the sheet";
}

}  // namespace
