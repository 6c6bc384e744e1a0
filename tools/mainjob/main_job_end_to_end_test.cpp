// The main job end to end: norvane-job runs the real add-in in the headless
// host against the host stand-in (both streams), its dialogs answered from
// the command line; results are read back from the saved files and from the
// host's storage.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // The command runs through the shell, so quoted arguments such as 'QGPL/CUSTOMER(M)' reach the
    // job with their parentheses intact. Stderr goes to err.txt in this test's folder, and each
    // run overwrites it.
    std::string command = (testsupport::BinDir() / "norvane-job").string() + " " + arguments + " 2>" + errFile.string();
    int status = std::system(command.c_str());
    *err = testsupport::ReadFile(errFile);
    // std::system returns a wait status. A job ended by a signal has no exit code, so it yields
    // -1, which matches none of the codes the tests expect (0, 1, 2, 5).
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path Query(const std::string& name, addintest::QuerySpec spec) {
    // The query names the stream of the current instance, so each test runs once per link.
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

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The directory order is unspecified, so the names are sorted to make an exact vector
    // comparison possible.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<hostemu::storage::Row> MemberRows(const std::string& file, const std::string& member) {
    auto db = hostemu::storage::Database::open(environment_->host().dataDir());
    auto cursor = db->readMember({"QGPL", file, member});
    std::vector<hostemu::storage::Row> rows;
    hostemu::storage::Row row;
    while (cursor.next(row)) rows.push_back(row);
    return rows;
  }

  // What a short program of the independent reader prints for a file.
  std::string Python(const std::string& program, const std::filesystem::path& file) {
    auto script = folder_ / "read.py";
    // The temporary stream is flushed and closed at the end of this statement, before python3
    // runs. The import line lets the program read the file path from sys.argv[1].
    std::ofstream(script) << "import sys\n" << program << "\n";
    auto output = folder_ / "read.txt";
    // Only stdout is captured. print ends with a newline, which the expected strings include.
    const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " >" + output.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testsupport::ReadFile(output);
  }

  // Runs once per fixture object, and gtest builds a new one for each test. The static counter_
  // therefore gives every test a fresh job0, job1, … folder, so Names() sees only that test's
  // files.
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
  // ASSERT stops the test before Read opens a file that a failed run did not write.
  ASSERT_EQ(Job("run " + query.string() + " " + out.string(), &err), 0) << err;
  sheet::Workbook book = Read(out);
  const sheet::Sheet& s = book.sheet(0);
  // Column headers are on in Customers(), so row 0 holds field names and data starts at row 1.
  EXPECT_EQ(s.cell(0, 0), Cell::Text("CUSNUM"));
  EXPECT_EQ(s.cell(0, 3), Cell::Text("SINCE"));
  EXPECT_EQ(s.cell(1, 0), Cell::Number(1001));
  EXPECT_EQ(s.cell(1, 1).kind, CellKind::Text);
  EXPECT_TRUE(s.cell(1, 1).text.starts_with("Müller GmbH")) << s.cell(1, 1).text;
  // "Müller GmbH" is measured in UTF-8 bytes, so ü counts as two. The 19 extra bytes are the CHAR
  // field's trailing blanks, which the run keeps.
  EXPECT_EQ(s.cell(1, 1).text.size(), std::string("Müller GmbH").size() + 19);  // its blanks stay
  EXPECT_EQ(s.cell(1, 2), Cell::Number(25000));
  EXPECT_EQ(s.cell(1, 3).kind, CellKind::Text);  // dates as texts
  // 9 used rows, the header row among them.
  EXPECT_EQ(s.usedRows(), 9);
  // autoCellWidth asks for best fit, so the NAME column ends up wider than the standard width.
  EXPECT_GT(s.width(1), sheet::kStandardWidth);  // best fit
}

TEST_P(MainJob, RunsIntoAnOpenedWorkbookAtACellAndAsCsv) {
  auto query = Query("CUST.QDX", Customers());
  auto input = folder_ / "in.csv";
  std::ofstream(input) << "kept,row\r\n";
  auto out = folder_ / "out.csv";
  std::string err;
  // --sheet opens in.csv as the workbook to fill, and --at C3 puts the first header cell at
  // zero-based row 2, column 2. The result is saved to out.csv.
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --sheet " + input.string() + " --at C3 --quiet", &err), 0)
      << err;
  sheet::Workbook book = Read(out);
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Text("kept"));
  // C3 traced: column C is index 2, row 3 is index 2, so the header lands at (2,2) and CUSNUM 1001
  // at (3,2).
  EXPECT_EQ(book.sheet(0).cell(2, 2), Cell::Text("CUSNUM"));
  EXPECT_EQ(book.sheet(0).cell(3, 2), Cell::Number(1001));
  // The opened workbook is read from but never written back.
  EXPECT_EQ(testsupport::ReadFile(input), "kept,row\r\n");
  // The job's window was reachable from other processes while it ran; its
  // socket does not outlive it.
  const std::string own = "windows-" + std::to_string(::getpid()) + ".sock";
  std::error_code ec;
  // The error_code overload keeps a missing ipc folder from throwing; the loop simply runs zero
  // times.
  for (const auto& entry : std::filesystem::directory_iterator(home_->path() / "ipc", ec)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(!name.starts_with("windows-") || name == own) << name;
  }
}

TEST_P(MainJob, AParameterQueryNeedsItsValue) {
  addintest::QuerySpec spec = Customers();
  // The condition sits on field index 3 - 3, that is 0, the CUSNUM field, and compares it with a
  // parameter named Number.
  spec.conditions = {{3 - 3, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Number"}}};
  auto query = Query("PARAM.QDX", spec);
  auto out = folder_ / "param.xlsx";
  std::string err;
  // Without --param the job exits 2 and writes no output file.
  EXPECT_EQ(Job("run " + query.string() + " " + out.string(), &err), 2);
  EXPECT_NE(err.find("parameter Number"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // With the value supplied, one customer matches: 2 used rows, header plus 1004.
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --param Number=1004", &err), 0) << err;
  sheet::Workbook book = Read(out);
  EXPECT_EQ(book.sheet(0).cell(1, 0), Cell::Number(1004));
  EXPECT_EQ(book.sheet(0).usedRows(), 2);
}

TEST_P(MainJob, ARefusedRunLeavesTheOldFileAndNoTemporaryOne) {
  addintest::QuerySpec spec = Customers();
  spec.file = "QGPL/NOSUCHFILE";
  auto query = Query("BAD.QDX", spec);
  for (const char* name : {"bad.xlsx", "bad.csv"}) {
    auto out = folder_ / name;
    std::ofstream(out) << "old";
    std::string err;
    // The host refuses the unknown file, and the job exits 1 for both output formats.
    EXPECT_EQ(Job("run " + query.string() + " " + out.string(), &err), 1);
    EXPECT_NE(err.find("[Norvane]"), std::string::npos) << err;  // the host's message
    // The pre-written "old" content survives the refused run.
    EXPECT_EQ(testsupport::ReadFile(out), "old");
  }
  // Only the query, the two old outputs and err.txt remain, so neither refused run left a
  // temporary file in the folder.
  EXPECT_EQ(Names(), (std::vector<std::string>{"BAD.QDX", "bad.csv", "bad.xlsx", "err.txt"}));
}

TEST_P(MainJob, AQueryFileThatWouldChangeHostDataIsRefused) {
  auto query = addintest::WriteStatement(folder_ / "WRITE.QDX", "Writes", 0, 7, GetParam(),
                                         "REPLACE * INTO QGPL/CUSTOMER(CUSTOMER)");
  // A snapshot of the member's rows before the run, compared afterwards.
  const auto before = MemberRows("CUSTOMER", "CUSTOMER");
  std::string err;
  EXPECT_EQ(Job("run " + query.string() + " " + (folder_ / "w.csv").string(), &err), 1);
  EXPECT_NE(err.find("is not a SELECT"), std::string::npos) << err;
  // That text never appears, so the statement was refused before any row moved.
  EXPECT_EQ(err.find("transferred before it is kept"), std::string::npos) << err;
  EXPECT_EQ(MemberRows("CUSTOMER", "CUSTOMER"), before);
}

// More rows than the sheet holds: a file takes them all, the sheet says
// how many it left out. The rows do not depend on the link: socket only.
TEST_P(MainJob, FilesPastTheSheet) {
  // Runs for the socket instance only; the APPC instance is skipped.
  if (std::string(GetParam()) != nvclient::kSocketSystem) GTEST_SKIP() << "the same rows over either link";
  auto query = addintest::WriteStatement(folder_ / "BIG.QDX", "Big", 0x40, 3, GetParam(),
                                         "SELECT ID, CODE, PRICE FROM NORVDEMO/BIGFILE WHERE ID <= 16400");
  std::string err;
  auto csv = folder_ / "big.csv";
  ASSERT_EQ(Job("run " + query.string() + " " + csv.string() + " --quiet", &err), 0) << err;
  const std::string text = testsupport::ReadFile(csv);
  // 16401 line ends: the header plus IDs 1 through 16400, since a file is not limited by the
  // sheet's row count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16401);
  // Rows end in CRLF, so the last row follows "\r\n".
  EXPECT_NE(text.find("\r\n16400,IT00016400,"), std::string::npos);

  auto xlsx = folder_ / "big.xlsx";
  ASSERT_EQ(Job("run " + query.string() + " " + xlsx.string() + " --quiet", &err), 0) << err;
  // openpyxl reads the .xlsx independently of the project's own reader: row count, last ID, and
  // the header's second column.
  EXPECT_EQ(Python("import openpyxl\nws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                   "rows = list(ws.iter_rows(values_only=True))\nprint(len(rows), rows[-1][0], rows[0][1])",
                   xlsx),
            "16401 16400 CODE\n");

  // Into a workbook: the sheet's 16,384 rows, the header row among them.
  auto sheet = folder_ / "sheet.csv";
  std::ofstream(sheet) << "x\r\n";
  auto out = folder_ / "out.csv";
  // Into an opened workbook, rows beyond the sheet make the job exit 5 and save nothing.
  EXPECT_EQ(Job("run " + query.string() + " " + out.string() + " --sheet " + sheet.string() + " --quiet", &err), 5);
  // 16401 rows minus the sheet's 16384 gives 17 left out.
  EXPECT_NE(err.find("17 rows did not fit the sheet"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // --allow-truncate accepts the cut, and the save goes ahead.
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --sheet " + sheet.string() + " --quiet --allow-truncate",
                &err),
            0)
      << err;
  const std::string kept = testsupport::ReadFile(out);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 16384);
}

// A run killed half-way (here once its first thousand rows are out) leaves
// the old file as it was.
TEST_P(MainJob, ARunKilledHalfWayLeavesTheOldFile) {
  if (std::string(GetParam()) != nvclient::kSocketSystem) GTEST_SKIP() << "the same rows over either link";
  auto query = addintest::WriteStatement(folder_ / "KILL.QDX", "Kill", 0, 1, GetParam(),
                                         "SELECT ID FROM NORVDEMO/BIGFILE");
  for (const char* name : {"killed.csv", "killed.xlsx"}) {
    auto out = folder_ / name;
    std::ofstream(out) << "old";
    int errors[2];
    // errors[0] is the read end and errors[1] the write end of the child's stderr.
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    // The child execs the job directly, without a shell, so no quoting is needed. _exit(127) on a
    // failed exec avoids running the parent's exit handlers in the forked copy.
    if (child == 0) {
      dup2(errors[1], STDERR_FILENO);
      const std::string job = (testsupport::BinDir() / "norvane-job").string();
      execl(job.c_str(), job.c_str(), "run", query.c_str(), out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes its write end so that read returns 0 once the child is gone. Otherwise the
    // loop below could block forever.
    close(errors[1]);
    std::string seen;
    char chunk[256];
    // Reads until the progress line for 1000 rows appears, or until end of file or a read error.
    for (ssize_t n; seen.find("Rows transferred: 1000") == std::string::npos &&
                    (n = read(errors[0], chunk, sizeof chunk)) > 0;)
      seen.append(chunk, static_cast<std::size_t>(n));
    // SIGKILL cannot be caught, so the job gets no chance to tidy up. waitpid then reaps the
    // child.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(errors[0]);
    EXPECT_NE(seen.find("Rows transferred: 1000"), std::string::npos) << seen;
    // The output was untouched mid-run, for both formats.
    EXPECT_EQ(testsupport::ReadFile(out), "old") << name;
  }
}

TEST_P(MainJob, CsvNumbersAsTheHostHoldsThemAndFormulasGuarded) {
  // The member name carries the stream's first letter, so each instance sends into its own member.
  const std::string member = std::string("F") + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
  auto input = folder_ / "formulas.csv";
  std::ofstream(input) << "CUSNUM,NAME,CREDIT\r\n"
                          "100000,\"=cmd|' /C calc'!A0\",100000\r\n"
                          "2,-5,-0.5\r\n"
                          "3,@SUM(A1),0\r\n";
  std::string err;
  // A1:C4 covers the header row plus three data rows. --create-member makes the member first.
  ASSERT_EQ(Job("send " + input.string() + " A1:C4 " + GetParam() + " 'QGPL/CUSTOMER(" + member + ")' --create-member",
                &err),
            0)
      << err;
  // No columnHeaders here, so row 0 of every read-back is the first data row.
  addintest::QuerySpec spec;
  spec.file = "QGPL/CUSTOMER(" + member + ")";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"CREDIT", "PACK"}};
  auto query = Query("F.QDX", spec);
  auto csv = folder_ / "f.csv";
  ASSERT_EQ(Job("run " + query.string() + " " + csv.string(), &err), 0) << err;
  const std::string blanks28(28, ' ');
  // Texts starting with =, - or @ get a leading apostrophe in CSV, and NAME keeps its blanks to 30
  // characters. For example, "-5" plus 28 blanks, or "@SUM(A1)" (8) plus 22. Numeric -0.5 is not
  // guarded and prints as -0.50.
  EXPECT_EQ(testsupport::ReadFile(csv), "100000,'=cmd|' /C calc'!A0            ,100000.00\r\n"
                                        "2,'-5" + blanks28 + ",-0.50\r\n"
                                        "3,'@SUM(A1)" + std::string(22, ' ') + ",0.00\r\n");
  // --csv-raw drops the apostrophe guard.
  ASSERT_EQ(Job("run " + query.string() + " " + csv.string() + " --csv-raw", &err), 0) << err;
  EXPECT_NE(testsupport::ReadFile(csv).find("100000,=cmd|"), std::string::npos);
  // In .xlsx they are text cells, as they were.
  auto xlsx = folder_ / "f.xlsx";
  ASSERT_EQ(Job("run " + query.string() + " " + xlsx.string(), &err), 0) << err;
  const sheet::Workbook book = Read(xlsx);
  // In .xlsx the value is a text cell, not a formula, and the number in column 0 stays numeric.
  EXPECT_EQ(book.sheet(0).cell(0, 1).kind, CellKind::Text);
  EXPECT_TRUE(book.sheet(0).cell(0, 1).text.starts_with("=cmd|"));
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Number(100000));
}

TEST_P(MainJob, SendsAreAllOrNothingAndReplaceOnlyWhenAsked) {
  const std::string member = std::string("K") + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
  const std::string target = std::string(" ") + GetParam() + " 'QGPL/CUSTOMER(" + member + ")'";
  auto write = [&](const std::string& name, const std::string& rows) {
    auto path = folder_ / name;
    std::ofstream(path) << "CUSNUM,NAME\r\n" << rows;
    return path.string();
  };
  std::string err;
  // The member starts with one row, CUSNUM 1. Every refused case below must leave exactly that
  // row.
  ASSERT_EQ(Job("send " + write("keep.csv", "1,KEEP\r\n") + " A1:B2" + target + " --create-member", &err), 0) << err;
  const std::string three = write("three.csv", "2,A\r\n3,B\r\n9999999,C\r\n");
  const std::string good = write("good.csv", "4,NEW\r\n");
  struct Case {
    std::string arguments;
    int exit;
    std::string said;
  };
  // Exit 2 marks argument problems found before any host work (no member named, header-only
  // range). Exit 1 marks refusals from the member's state or data.
  const std::vector<Case> cases = {
      {"send " + good + " A1:B2" + target, 1, "holds rows; to replace them, use --replace"},
      {"send " + three + " A1:B4" + target + " --replace", 1, "Row 4, field CUSNUM: the value does not fit"},
      {"send " + good + " A1:B2" + target + " --create-member", 1, "exists already"},
      {"send " + good + " A1:B2 " + GetParam() + " QGPL/CUSTOMER", 2, "name the member"},
      {"send " + good + " A1:B2 " + GetParam() + " 'QGPL/CUSTOMER(NOSUCH)'", 1, "use --create-member"},
      {"send " + good + " A1:B1" + target + " --replace", 2, "at least one row of data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Job(c.arguments, &err), c.exit) << c.arguments << "\n" << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.arguments << "\n" << err;
    // No partial transfer was reported for any refused case.
    EXPECT_EQ(err.find("transferred before it is kept"), std::string::npos) << err;
    const auto rows = MemberRows("CUSTOMER", member);
    ASSERT_EQ(rows.size(), 1u) << c.arguments;
    EXPECT_EQ(rows[0][0].text, "1") << c.arguments;
  }
  // Asked to replace, with a text cut to its field: said, row and field.
  const std::string longName = write("long.csv", "5," + std::string(40, 'x') + "\r\n");
  // Every kind of field passes the check against the member's layout.
  auto kinds = folder_ / "kinds.csv";
  std::ofstream(kinds) << "CUSNUM,NAME,CREDIT,SINCE\r\n6,Kinds,-12.5,2024-02-29\r\n";
  // A ZONE, CHAR, PACK and DATE value all pass the layout check. --replace leaves the member with
  // this single row.
  ASSERT_EQ(Job("send " + kinds.string() + " A1:D2" + target + " --replace", &err), 0) << err;
  // Index 6 of the stored row holds the date, unchanged.
  EXPECT_EQ(MemberRows("CUSTOMER", member)[0][6].text, "2024-02-29");
  // 40 characters exceed NAME's 30, but a cut text only warns: the exit code is still 0.
  ASSERT_EQ(Job("send " + longName + " A1:B2" + target + " --replace", &err), 0) << err;
  // Row 2 is the sheet row, counting the header as row 1.
  EXPECT_NE(err.find("1 cell texts did not fit their host fields and were cut, the first in row 2, field NAME"),
            std::string::npos)
      << err;
  const auto rows = MemberRows("CUSTOMER", member);
  ASSERT_EQ(rows.size(), 1u);
  // The replace left one row, CUSNUM 5.
  EXPECT_EQ(rows[0][0].text, "5");
}

TEST_P(MainJob, AnExportOfOneRowIsRefused) {
  auto input = folder_ / "one.csv";
  std::ofstream(input) << "CUSNUM,NAME\r\n3001,New One\r\n";
  std::string err;
  // A1:B1 is the header alone, so the job exits 2.
  EXPECT_EQ(Job("send " + input.string() + " A1:B1 " + GetParam() + " 'QGPL/CUSTOMER(ONE)'", &err), 2) << err;
  EXPECT_NE(err.find("at least one row of data"), std::string::npos) << err;
}

TEST_P(MainJob, SendsARangeIntoANewMemberAndItReadsBack) {
  auto input = folder_ / "send.csv";
  // A name outside ASCII goes out and comes back as it was.
  std::ofstream(input) << "CUSNUM,NAME,CITY,COUNTRY\r\n"
                          "3001,New One,Bern,CH\r\n"
                          "3002,M\xC3\xBCller \xC2\xA3,Z\xC3\xBCrich,CH\r\n";
  // The member name ends in the stream's first letter, so the two instances write different
  // members.
  const std::string member = std::string("SENT") + GetParam()[0];
  std::string err;
  // The last argument becomes the member's text.
  ASSERT_EQ(Job("send " + input.string() + " A1:D3 " + GetParam() + " 'QGPL/CUSTOMER(" + member +
                    ")' --create-member 'Sent by the test'", &err), 0) << err;
  auto db = hostemu::storage::Database::open(environment_->host().dataDir());
  int rows = 0;
  for (const auto& m : db->members("QGPL", "CUSTOMER"))
    if (m.name == member) {
      rows = static_cast<int>(m.rowCount);
      // The member text is compared ignoring case, so a host that stores it in another case still
      // passes.
      EXPECT_TRUE(::testing::internal::String::CaseInsensitiveCStringEquals(m.text.c_str(), "Sent by the test")) << m.text;
    }
  EXPECT_EQ(rows, 2);

  // Read back through the add-in: a query of the new member.
  addintest::QuerySpec spec;
  spec.file = "QGPL/CUSTOMER(" + member + ")";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}};
  auto query = Query("SENT.QDX", spec);
  auto out = folder_ / "sent.csv";
  ASSERT_EQ(Job("run " + query.string() + " " + out.string(), &err), 0) << err;
  sheet::Workbook book = Read(out);
  // No column headers, so (0,0) is the first sent row.
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Number(3001));
  EXPECT_TRUE(book.sheet(0).cell(1, 1).text.starts_with("M\xC3\xBCller \xC2\xA3")) << book.sheet(0).cell(1, 1).text;
}

// Each TEST_P runs twice, once per stream, and GetParam() returns that stream's system name.
INSTANTIATE_TEST_SUITE_P(BothStreams, MainJob, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
}  // namespace mainjob
