// The main job end to end: norvane-job runs the real add-in in the headless
// host against the host stand-in (both streams), its dialogs answered from
// the command line; results are read back from the saved files and from the
// host's storage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "storage/database.h"
#include "sheet/files.h"
#include "support/query_files.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"

namespace mainjob {
namespace {

using sheet::Cell;
using sheet::CellKind;

class MainJob : public testsupport::HostSuite<::testing::TestWithParam<const char*>> {
 protected:

  // Runs norvane-job; stderr in *err.
  int Job(const std::string& arguments, std::string* err) {
    auto errFile = folder_ / "err.txt";
    std::string command = (testsupport::BinDir() / "norvane-job").string() + " " + arguments + " 2>" + errFile.string();
    int status = std::system(command.c_str());
    *err = testsupport::ReadFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path Query(const std::string& name, addintest::QuerySpec spec) {
    spec.system = GetParam();
    return addintest::WriteQuery(folder_ / name, spec);
  }

  static addintest::QuerySpec Customers() {
    addintest::QuerySpec spec;
    spec.description = "Customers";
    spec.file = "QGPL/CUSTOMER";
    spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"CREDIT", "PACK"}, {"SINCE", "DATE"}};
    spec.options.columnHeaders = true;
    spec.options.autoCellWidth = true;
    return spec;
  }

  sheet::Workbook Read(const std::filesystem::path& path) {
    sheet::Workbook book;
    sheet::FileResult read = sheet::LoadWorkbook(path, book);
    EXPECT_TRUE(read.ok) << read.error;
    return book;
  }

  std::filesystem::path folder_ = [] {
    auto f = home_->path() / ("job" + std::to_string(counter_++));
    std::filesystem::create_directories(f);
    return f;
  }();
  static int counter_;
};
int MainJob::counter_ = 0;

TEST_P(MainJob, RunsAQueryIntoANewSheetWithEveryKindOfCell) {
  auto query = Query("CUST.QDX", Customers());
  auto out = folder_ / "customers.xlsx";
  std::string err;
  ASSERT_EQ(Job("run " + query.string() + " " + out.string(), &err), 0) << err;
  sheet::Workbook book = Read(out);
  const sheet::Sheet& s = book.sheet(0);
  EXPECT_EQ(s.cell(0, 0), Cell::Text("CUSNUM"));
  EXPECT_EQ(s.cell(0, 3), Cell::Text("SINCE"));
  EXPECT_EQ(s.cell(1, 0), Cell::Number(1001));
  EXPECT_EQ(s.cell(1, 1).kind, CellKind::Text);
  EXPECT_TRUE(s.cell(1, 1).text.starts_with("Müller GmbH")) << s.cell(1, 1).text;
  EXPECT_EQ(s.cell(1, 1).text.size(), std::string("Müller GmbH").size() + 19);  // its blanks stay
  EXPECT_EQ(s.cell(1, 2), Cell::Number(25000));
  EXPECT_EQ(s.cell(1, 3).kind, CellKind::Text);  // dates as texts
  EXPECT_EQ(s.usedRows(), 9);
  EXPECT_GT(s.width(1), sheet::kStandardWidth);  // best fit
}

TEST_P(MainJob, RunsIntoAnOpenedWorkbookAtACellAndAsCsv) {
  auto query = Query("CUST.QDX", Customers());
  auto input = folder_ / "in.csv";
  std::ofstream(input) << "kept,row\r\n";
  auto out = folder_ / "out.csv";
  std::string err;
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --sheet " + input.string() + " --at C3 --quiet", &err), 0)
      << err;
  sheet::Workbook book = Read(out);
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Text("kept"));
  EXPECT_EQ(book.sheet(0).cell(2, 2), Cell::Text("CUSNUM"));
  EXPECT_EQ(book.sheet(0).cell(3, 2), Cell::Number(1001));
  EXPECT_EQ(testsupport::ReadFile(input), "kept,row\r\n");
}

TEST_P(MainJob, AParameterQueryNeedsItsValue) {
  addintest::QuerySpec spec = Customers();
  spec.conditions = {{3 - 3, {1, false, composer::kParameter, false, "Number"}}};
  auto query = Query("PARAM.QDX", spec);
  auto out = folder_ / "param.xlsx";
  std::string err;
  EXPECT_EQ(Job("run " + query.string() + " " + out.string(), &err), 2);
  EXPECT_NE(err.find("parameter Number"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(out));
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --param Number=1004", &err), 0) << err;
  sheet::Workbook book = Read(out);
  EXPECT_EQ(book.sheet(0).cell(1, 0), Cell::Number(1004));
  EXPECT_EQ(book.sheet(0).usedRows(), 2);
}

TEST_P(MainJob, ARefusedStatementFailsAndWritesNothing) {
  addintest::QuerySpec spec = Customers();
  spec.file = "QGPL/NOSUCHFILE";
  auto query = Query("BAD.QDX", spec);
  auto out = folder_ / "bad.xlsx";
  std::string err;
  EXPECT_EQ(Job("run " + query.string() + " " + out.string(), &err), 1);
  EXPECT_NE(err.find("[Norvane]"), std::string::npos) << err;  // the host's message, as the add-in shows it
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_P(MainJob, AnExportOfOneRowIsRefusedBeforeItsDialog) {
  auto input = folder_ / "one.csv";
  std::ofstream(input) << "CUSNUM,NAME\r\n3001,New One\r\n";
  std::string err;
  EXPECT_EQ(Job("send " + input.string() + " A1:B1 " + GetParam() + " 'QGPL/CUSTOMER(ONE)'", &err), 1) << err;
  EXPECT_NE(err.find("[Norvane Sheet]"), std::string::npos) << err;  // the add-in's alert
}

TEST_P(MainJob, SendsARangeIntoANewMemberAndItReadsBack) {
  auto input = folder_ / "send.csv";
  // A name outside ASCII goes out and comes back as it was.
  std::ofstream(input) << "CUSNUM,NAME,CITY,COUNTRY\r\n"
                          "3001,New One,Bern,CH\r\n"
                          "3002,M\xC3\xBCller \xC2\xA3,Z\xC3\xBCrich,CH\r\n";
  std::string err;
  ASSERT_EQ(Job("send " + input.string() + " A1:D3 " + GetParam() +
                    " 'QGPL/CUSTOMER(SENT)' --create-member 'Sent by the test'", &err), 0) << err;
  auto db = hostemu::storage::Database::open(environment_->host().dataDir());
  int rows = 0;
  for (const auto& m : db->members("QGPL", "CUSTOMER"))
    if (m.name == "SENT") {
      rows = static_cast<int>(m.rowCount);
      EXPECT_TRUE(::testing::internal::String::CaseInsensitiveCStringEquals(m.text.c_str(), "Sent by the test")) << m.text;
    }
  EXPECT_EQ(rows, 2);

  // Read back through the add-in: a query of the new member.
  addintest::QuerySpec spec;
  spec.file = "QGPL/CUSTOMER(SENT)";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}};
  auto query = Query("SENT.QDX", spec);
  auto out = folder_ / "sent.csv";
  ASSERT_EQ(Job("run " + query.string() + " " + out.string(), &err), 0) << err;
  sheet::Workbook book = Read(out);
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Number(3001));
  EXPECT_TRUE(book.sheet(0).cell(1, 1).text.starts_with("M\xC3\xBCller \xC2\xA3")) << book.sheet(0).cell(1, 1).text;
}

INSTANTIATE_TEST_SUITE_P(BothStreams, MainJob, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
}  // namespace mainjob
