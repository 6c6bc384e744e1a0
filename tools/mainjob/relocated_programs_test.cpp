// norvane-job from another folder: a copy of the program whose ../lib is a
// symbolic link to the build's modules (so every module is reached under a
// second path name, and NORVANE_LIB_PATH names the first), and a copy with
// no ../lib (modules only through NORVANE_LIB_PATH). Both send a range into
// a new member and run a query of it, on both streams, and end cleanly,
// leak check included.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "sheet/files.h"
#include "support/query_files.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"

namespace mainjob {
namespace {

namespace fs = std::filesystem;

struct Layout {
  const char* name;
  bool linkedLib;
};

class RelocatedPrograms
    : public testsupport::HostSuite<::testing::TestWithParam<std::tuple<const char*, Layout>>> {
 protected:
  const char* System() const { return std::get<0>(GetParam()); }
  const Layout& Shape() const { return std::get<1>(GetParam()); }

  // "<root>/<a name with blanks and dots>/bin/norvane-job", copied.
  fs::path Install() {
    const fs::path root = home_->path() / (std::string("copy v1.2 ") + Shape().name + " " + System());
    fs::create_directories(root / "bin");
    fs::copy_file(testsupport::BinDir() / "norvane-job", root / "bin" / "norvane-job");
    if (Shape().linkedLib) fs::create_directory_symlink(testsupport::LibDir(), root / "lib");
    return root / "bin" / "norvane-job";
  }

  int Job(const fs::path& program, const std::string& arguments, std::string* err) {
    const fs::path errFile = program.parent_path() / "err.txt";
    const std::string command = "'" + program.string() + "' " + arguments + " 2>'" + errFile.string() + "'";
    const int status = std::system(command.c_str());
    *err = testsupport::ReadFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_P(RelocatedPrograms, SendAndRunEndCleanly) {
  const fs::path program = Install();
  const fs::path folder = program.parent_path();
  const std::string member = std::string("R") + (Shape().linkedLib ? "LINK" : "COPY") +
                             (System() == std::string(nvclient::kSocketSystem) ? "S" : "A");
  std::ofstream(folder / "send.csv") << "CUSNUM,NAME\r\n4001,Bern\r\n4002,M\xC3\xBCller\r\n";
  std::string err;
  ASSERT_EQ(Job(program, "send '" + (folder / "send.csv").string() + "' A1:B3 " + System() + " 'QGPL/CUSTOMER(" +
                             member + ")' --create-member",
                &err),
            0)
      << err;

  addintest::QuerySpec spec;
  spec.system = System();
  spec.file = "QGPL/CUSTOMER(" + member + ")";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}};
  const fs::path queries = home_->path() / ("queries " + member);
  fs::create_directories(queries);
  const fs::path query = addintest::WriteQuery(queries / "BACK.QDX", spec);
  const fs::path out = folder / "back.csv";
  ASSERT_EQ(Job(program, "run '" + query.string() + "' '" + out.string() + "'", &err), 0) << err;
  sheet::Workbook book;
  ASSERT_TRUE(sheet::LoadWorkbook(out, book).ok);
  EXPECT_EQ(book.sheet(0).cell(0, 0), sheet::Cell::Number(4001));
  EXPECT_EQ(book.sheet(0).cell(1, 0), sheet::Cell::Number(4002));
}

INSTANTIATE_TEST_SUITE_P(
    BothStreams, RelocatedPrograms,
    ::testing::Combine(::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem),
                       ::testing::Values(Layout{"linked-lib", true}, Layout{"no-lib", false})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param)) + "_" + (std::get<1>(info.param).linkedLib ? "LinkedLib" : "NoLib");
    });

}  // namespace
}  // namespace mainjob
