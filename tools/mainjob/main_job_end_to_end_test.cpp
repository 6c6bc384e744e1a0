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
#include "settings/settings.h"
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

  // Runs norvane-job (after `environment`, settings of the shell); stderr in *err.
  int Job(const std::string& arguments, std::string* err, const std::string& environment = {}) {
    auto errFile = folder_ / "err.txt";
    std::string command =
        environment + (testsupport::BinDir() / "norvane-job").string() + " " + arguments + " 2>" + errFile.string();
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

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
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
    std::ofstream(script) << "import sys\n" << program << "\n";
    auto output = folder_ / "read.txt";
    const std::string command =
        "/usr/bin/python3 " + script.string() + " '" + file.string() + "' >" + output.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testsupport::ReadFile(output);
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
  // The job's window was reachable from other processes while it ran; its
  // socket does not outlive it.
  const std::string own = "windows-" + std::to_string(::getpid()) + ".sock";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home_->path() / "ipc", ec)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(!name.starts_with("windows-") || name == own) << name;
  }
}

TEST_P(MainJob, AParameterQueryNeedsItsValue) {
  addintest::QuerySpec spec = Customers();
  spec.conditions = {{3 - 3, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Number"}}};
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

TEST_P(MainJob, ARefusedRunLeavesTheOldFileAndNoTemporaryOne) {
  addintest::QuerySpec spec = Customers();
  spec.file = "QGPL/NOSUCHFILE";
  auto query = Query("BAD.QDX", spec);
  for (const char* name : {"bad.xlsx", "bad.csv"}) {
    auto out = folder_ / name;
    std::ofstream(out) << "old";
    std::string err;
    EXPECT_EQ(Job("run " + query.string() + " " + out.string(), &err), 1);
    EXPECT_NE(err.find("[Norvane]"), std::string::npos) << err;  // the host's message
    EXPECT_EQ(testsupport::ReadFile(out), "old");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"BAD.QDX", "bad.csv", "bad.xlsx", "err.txt"}));
}

TEST_P(MainJob, AQueryFileThatWouldChangeHostDataIsRefused) {
  auto query = addintest::WriteStatement(folder_ / "WRITE.QDX", "Writes", 0, 7, GetParam(),
                                         "REPLACE * INTO QGPL/CUSTOMER(CUSTOMER)");
  const auto before = MemberRows("CUSTOMER", "CUSTOMER");
  std::string err;
  EXPECT_EQ(Job("run " + query.string() + " " + (folder_ / "w.csv").string(), &err), 1);
  EXPECT_NE(err.find("is not a SELECT"), std::string::npos) << err;
  EXPECT_EQ(err.find("transferred before it is kept"), std::string::npos) << err;
  EXPECT_EQ(MemberRows("CUSTOMER", "CUSTOMER"), before);
}

// More rows than the sheet holds: a file takes them all, the sheet says
// how many it left out. The rows do not depend on the link: socket only.
TEST_P(MainJob, FilesPastTheSheet) {
  if (std::string(GetParam()) != nvclient::kSocketSystem) GTEST_SKIP() << "the same rows over either link";
  auto query = addintest::WriteStatement(folder_ / "BIG.QDX", "Big", 0x40, 3, GetParam(),
                                         "SELECT ID, CODE, PRICE FROM NORVDEMO/BIGFILE WHERE ID <= 16400");
  std::string err;
  auto csv = folder_ / "big.csv";
  ASSERT_EQ(Job("run " + query.string() + " " + csv.string() + " --quiet", &err), 0) << err;
  const std::string text = testsupport::ReadFile(csv);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16401);
  EXPECT_NE(text.find("\r\n16400,IT00016400,"), std::string::npos);

  auto xlsx = folder_ / "big.xlsx";
  ASSERT_EQ(Job("run " + query.string() + " " + xlsx.string() + " --quiet", &err), 0) << err;
  EXPECT_EQ(Python("import openpyxl\nws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                   "rows = list(ws.iter_rows(values_only=True))\nprint(len(rows), rows[-1][0], rows[0][1])",
                   xlsx),
            "16401 16400 CODE\n");

  // Into a workbook: the sheet's 16,384 rows, the header row among them.
  auto sheet = folder_ / "sheet.csv";
  std::ofstream(sheet) << "x\r\n";
  auto out = folder_ / "out.csv";
  EXPECT_EQ(Job("run " + query.string() + " " + out.string() + " --sheet " + sheet.string() + " --quiet", &err), 5);
  EXPECT_NE(err.find("17 rows did not fit the sheet"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(out));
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
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(errors[1], STDERR_FILENO);
      const std::string job = (testsupport::BinDir() / "norvane-job").string();
      execl(job.c_str(), job.c_str(), "run", query.c_str(), out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(errors[1]);
    std::string seen;
    char chunk[256];
    for (ssize_t n; seen.find("Rows transferred: 1000") == std::string::npos &&
                    (n = read(errors[0], chunk, sizeof chunk)) > 0;)
      seen.append(chunk, static_cast<std::size_t>(n));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(errors[0]);
    EXPECT_NE(seen.find("Rows transferred: 1000"), std::string::npos) << seen;
    EXPECT_EQ(testsupport::ReadFile(out), "old") << name;
  }
}

TEST_P(MainJob, CsvNumbersAsTheHostHoldsThemAndFormulasGuarded) {
  const std::string member = std::string("F") + (GetParam()[0] == 'S' ? "SOCK" : "APPC");
  auto input = folder_ / "formulas.csv";
  std::ofstream(input) << "CUSNUM,NAME,CREDIT\r\n"
                          "100000,\"=cmd|' /C calc'!A0\",100000\r\n"
                          "2,-5,-0.5\r\n"
                          "3,@SUM(A1),0\r\n";
  std::string err;
  ASSERT_EQ(Job("send " + input.string() + " A1:C4 " + GetParam() + " 'QGPL/CUSTOMER(" + member + ")' --create-member",
                &err),
            0)
      << err;
  addintest::QuerySpec spec;
  spec.file = "QGPL/CUSTOMER(" + member + ")";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"CREDIT", "PACK"}};
  auto query = Query("F.QDX", spec);
  auto csv = folder_ / "f.csv";
  ASSERT_EQ(Job("run " + query.string() + " " + csv.string(), &err), 0) << err;
  const std::string blanks28(28, ' ');
  EXPECT_EQ(testsupport::ReadFile(csv), "100000,'=cmd|' /C calc'!A0            ,100000.00\r\n"
                                        "2,'-5" + blanks28 + ",-0.50\r\n"
                                        "3,'@SUM(A1)" + std::string(22, ' ') + ",0.00\r\n");
  ASSERT_EQ(Job("run " + query.string() + " " + csv.string() + " --csv-raw", &err), 0) << err;
  EXPECT_NE(testsupport::ReadFile(csv).find("100000,=cmd|"), std::string::npos);
  // In .xlsx they are text cells, as they were.
  auto xlsx = folder_ / "f.xlsx";
  ASSERT_EQ(Job("run " + query.string() + " " + xlsx.string(), &err), 0) << err;
  const sheet::Workbook book = Read(xlsx);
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
  ASSERT_EQ(Job("send " + write("keep.csv", "1,KEEP\r\n") + " A1:B2" + target + " --create-member", &err), 0) << err;
  const std::string three = write("three.csv", "2,A\r\n3,B\r\n9999999,C\r\n");
  const std::string good = write("good.csv", "4,NEW\r\n");
  struct Case {
    std::string arguments;
    int exit;
    std::string said;
  };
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
  ASSERT_EQ(Job("send " + kinds.string() + " A1:D2" + target + " --replace", &err), 0) << err;
  EXPECT_EQ(MemberRows("CUSTOMER", member)[0][6].text, "2024-02-29");
  ASSERT_EQ(Job("send " + longName + " A1:B2" + target + " --replace", &err), 0) << err;
  EXPECT_NE(err.find("1 cell texts did not fit their host fields and were cut, the first in row 2, field NAME"),
            std::string::npos)
      << err;
  const auto rows = MemberRows("CUSTOMER", member);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].text, "5");
}

TEST_P(MainJob, AnExportOfOneRowIsRefused) {
  auto input = folder_ / "one.csv";
  std::ofstream(input) << "CUSNUM,NAME\r\n3001,New One\r\n";
  std::string err;
  EXPECT_EQ(Job("send " + input.string() + " A1:B1 " + GetParam() + " 'QGPL/CUSTOMER(ONE)'", &err), 2) << err;
  EXPECT_NE(err.find("at least one row of data"), std::string::npos) << err;
}

TEST_P(MainJob, SendsARangeIntoANewMemberAndItReadsBack) {
  auto input = folder_ / "send.csv";
  // A name outside ASCII goes out and comes back as it was.
  std::ofstream(input) << "CUSNUM,NAME,CITY,COUNTRY\r\n"
                          "3001,New One,Bern,CH\r\n"
                          "3002,M\xC3\xBCller \xC2\xA3,Z\xC3\xBCrich,CH\r\n";
  const std::string member = std::string("SENT") + GetParam()[0];
  std::string err;
  ASSERT_EQ(Job("send " + input.string() + " A1:D3 " + GetParam() + " 'QGPL/CUSTOMER(" + member +
                    ")' --create-member 'Sent by the test'", &err), 0) << err;
  auto db = hostemu::storage::Database::open(environment_->host().dataDir());
  int rows = 0;
  for (const auto& m : db->members("QGPL", "CUSTOMER"))
    if (m.name == member) {
      rows = static_cast<int>(m.rowCount);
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
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Number(3001));
  EXPECT_TRUE(book.sheet(0).cell(1, 1).text.starts_with("M\xC3\xBCller \xC2\xA3")) << book.sheet(0).cell(1, 1).text;
}


// Every host type, nulls among them: the fixture of typed and tidy output.
addintest::QuerySpec AllTypes() {
  addintest::QuerySpec spec;
  spec.description = "All types";
  spec.file = "NORVDEMO/ALLTYPES";
  spec.fields = {{"TEXT", "CHAR"}, {"ZONED", "ZONE"}, {"PACKED", "PACK"}, {"BIN2", "BIN "}, {"DATE", "DATE"},
                 {"TIME", "TIME"},  {"STAMP", "TSTM"}, {"NTEXT", "CHAR"},  {"NPACKED", "PACK"}, {"NDATE", "DATE"}};
  spec.options.columnHeaders = true;
  return spec;
}

// What openpyxl sees of the cells: kind, value, number format, bold; and
// the frozen pane.
constexpr const char* kTypedCells =
    "import openpyxl\n"
    "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
    "print('frozen', ws.freeze_panes)\n"
    "for row in ws.iter_rows():\n"
    "    for c in row:\n"
    "        if c.value is None: continue\n"
    "        v = c.value.isoformat() if hasattr(c.value, 'isoformat') else repr(c.value)\n"
    "        print(c.coordinate, c.data_type, v, c.number_format, 'bold' if c.font.b else '')\n";

TEST_P(MainJob, TypedAndTidyCellsIntoXlsx) {
  auto query = Query("ALL.QDX", AllTypes());
  auto out = folder_ / "typed.xlsx";
  std::string err;
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --trim --nulls empty --dates --formats --quiet", &err),
            0)
      << err;
  const std::string cells = Python(kTypedCells, out);
  for (const char* expected : {
           "frozen A2\n",
           "A1 s 'TEXT' General bold\n", "J1 s 'NDATE' General bold\n",
           "A2 s 'Müller' General \n",                       // trimmed
           "B2 n 12345.67 0.00 \n", "C2 n -123456.789 0.000 \n", "D2 n -32768 0 \n",
           "E2 d 2024-02-29T00:00:00 yyyy-mm-dd \n",          // a date cell
           "F2 d 13:45:30 hh:mm:ss \n",
           "G2 d 2024-02-29T13:45:30.123000 yyyy-mm-dd hh:mm:ss \n",  // the reader keeps milliseconds
           "H2 s '£ ¢ | !' General \n", "I2 n -99999 0 \n", "J2 d 1999-12-31T00:00:00 yyyy-mm-dd \n",
           "E3 s '0001-01-01' General \n",                   // before the 1900 date system: a text
           "C3 n 0 0.000 \n",                               // zero keeps its decimals
           "F4 s '24.00.00' General \n",                     // the host's end of day: a text
           "G3 s '9999-12-31-23.59.59.999999' General \n",   // would round past the last day: a text
       })
    EXPECT_NE(cells.find(expected), std::string::npos) << expected << "in\n" << cells;
  // Nulls are empty cells; a text of blanks that is not null is trimmed to nothing.
  for (const char* absent : {"H3 ", "I3 ", "J3 ", "H4 "}) EXPECT_EQ(cells.find(absent), std::string::npos) << absent << cells;
}

TEST_P(MainJob, TypedAndTidyValuesIntoCsvAndTheDefaultsFromTheSettings) {
  auto query = Query("ALL.QDX", AllTypes());
  auto out = folder_ / "typed.csv";
  std::string err;
  // As the add-in's options were left: every choice on; the shell follows them.
  ASSERT_TRUE(settings::WriteOutputOptions({true, true, true, true}));
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --quiet", &err), 0) << err;
  std::string csv = testsupport::ReadFile(out);
  // Dates in ISO form; a null is an empty field, an empty text a quoted one.
  EXPECT_EQ(csv,
            "TEXT,ZONED,PACKED,BIN2,DATE,TIME,STAMP,NTEXT,NPACKED,NDATE\r\n"
            "Müller,12345.67,-123456.789,-32768,2024-02-29,13:45:30,2024-02-29 13:45:30.123456,£ ¢ | !,-99999,1999-12-31\r\n"
            "[brackets] {braces},-0.01,0.000,32767,0001-01-01,00:00:00,9999-12-31-23.59.59.999999,,,\r\n"
            "¬ ^ ~ ` \\ @ # $,0.00,1.500,0,2039-12-31,24.00.00,1970-01-01 00:00:00,\"\",0,1940-01-01\r\n");
  // Each choice turned off again on the command line: blanks and nulls as the host fills them.
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --no-trim --nulls blank --no-dates --quiet", &err), 0)
      << err;
  csv = testsupport::ReadFile(out);
  settings::Remove(settings::Key::OutputOptions);
  EXPECT_NE(csv.find("\r\nMüller              ,12345.67,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",          ,0,"), std::string::npos) << "a null text as its blanks, a null number as 0\n" << csv;
}

TEST_P(MainJob, TheAddInPlacesTypedCellsAsItsOptionsSayOnTheSystemChosen) {
  addintest::QuerySpec spec = AllTypes();
  auto query = addintest::WriteQuery(folder_ / "ALL.QDX", [&] {
    spec.system = "GONE";
    return spec;
  }());
  // Old values where the new result has nulls: a null empties its cell.
  auto input = folder_ / "in.csv";
  std::ofstream(input) << ",,,,,,,old,old,old\r\n,,,,,,,old,old,old\r\n,,,,,,,old,old,old\r\n";
  auto out = folder_ / "placed.xlsx";
  std::string err;
  EXPECT_EQ(Job("run " + query.string() + " " + out.string() + " --sheet " + input.string() + " --trim --quiet", &err), 2)
      << "the add-in follows its own options";
  ASSERT_TRUE(settings::WriteOutputOptions({true, true, true, true}));
  const int ran = Job("run " + query.string() + " " + out.string() + " --sheet " + input.string() + " --quiet --system " +
                          GetParam(),
                      &err);
  settings::Remove(settings::Key::OutputOptions);
  ASSERT_EQ(ran, 0) << err;
  const std::string cells = Python(kTypedCells, out);
  for (const char* expected : {
           "A2 s 'Müller' General \n", "B2 n 12345.67 0.00 \n", "D2 n -32768 0 \n",
           "E2 d 2024-02-29T00:00:00 yyyy-mm-dd \n", "F2 d 13:45:30 hh:mm:ss \n",
           "H2 s '£ ¢ | !' General \n", "J2 d 1999-12-31T00:00:00 yyyy-mm-dd \n",
           // Texts keep the format of their column, as FORMAT.NUMBER gave it to the cells.
           "E3 s '0001-01-01' yyyy-mm-dd \n", "F4 s '24.00.00' hh:mm:ss \n",
       })
    EXPECT_NE(cells.find(expected), std::string::npos) << expected << "in\n" << cells;
  for (const char* emptied : {"H3 ", "I3 ", "J3 "}) EXPECT_EQ(cells.find(emptied), std::string::npos) << emptied << cells;
  EXPECT_NE(cells.find("A1 s 'TEXT' General \n"), std::string::npos) << "no bold header in the add-in's sheet\n" << cells;
}

TEST_P(MainJob, ASavedQueryRunsAgainstTheSystemChosenWithoutChangingTheFile) {
  addintest::QuerySpec spec = Customers();
  auto query = addintest::WriteQuery(folder_ / "ELSEWHERE.QDX", [&] {
    spec.system = "GONE";  // saved for a system this workstation does not know
    return spec;
  }());
  const std::string saved = testsupport::ReadFile(query);
  auto out = folder_ / "chosen.csv";
  std::string err;
  EXPECT_EQ(Job("run " + query.string() + " " + out.string() + " --quiet", &err), 1);
  EXPECT_NE(err.find("GONE"), std::string::npos) << "the system that is not there is named\n" << err;
  EXPECT_FALSE(std::filesystem::exists(out));
  ASSERT_EQ(Job("run " + query.string() + " " + out.string() + " --quiet --system " + GetParam(), &err), 0) << err;
  EXPECT_NE(testsupport::ReadFile(out).find("\r\n1001,"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(query), saved);
  EXPECT_EQ(Job("run " + query.string() + " " + out.string() + " --system 'TOO LONG NAME'", &err), 2);
}

TEST_P(MainJob, TheResultOpensWithTheDesktopsProgram) {
  auto query = Query("CUST.QDX", Customers());
  auto stubs = folder_ / "bin with blanks";
  std::filesystem::create_directories(stubs);
  auto opened = folder_ / "opened.txt";
  std::ofstream(stubs / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
  std::filesystem::permissions(stubs / "xdg-open", std::filesystem::perms::owner_all);
  auto out = folder_ / "to open.xlsx";
  std::string err;
  const std::string path = "PATH='" + stubs.string() + "':\"$PATH\" ";
  ASSERT_EQ(Job("run " + query.string() + " '" + out.string() + "' --quiet --open", &err, path), 0) << err;
  EXPECT_EQ(testsupport::ReadFile(opened), out.string());
  // A desktop that cannot open it: the result stays written, and that is said.
  std::ofstream(stubs / "xdg-open") << "#!/bin/sh\nexit 3\n";
  ASSERT_EQ(Job("run " + query.string() + " '" + out.string() + "' --quiet --open", &err, path), 0) << err;
  EXPECT_NE(err.find("xdg-open could not open"), std::string::npos) << err;
}

// The records a refresh reads, as the independent reader sees them: the
// defined names and the hidden sheet.
constexpr const char* kQueryRecords =
    "import openpyxl\n"
    "book = openpyxl.load_workbook(sys.argv[1])\n"
    "names = book.defined_names\n"
    "names = names.items() if hasattr(names, 'items') else [(d.name, d) for d in names.definedName]\n"
    "for name, defined in sorted(names): print('name', name, defined.attr_text)\n"
    "ws = book['NorvaneQueries']\n"
    "print('state', ws.sheet_state)\n"
    "for row in ws.iter_rows(min_row=2, values_only=True): print('record', *[v for v in row if v is not None])\n";

TEST_P(MainJob, ARefreshBringsTheRecordedQueriesUpToDate) {
  const std::string member = std::string("RF") + GetParam()[0];
  const std::string target = "'QGPL/CUSTOMER(" + member + ")'";
  auto hostRows = [&](const std::string& rows, const std::string& how) {
    auto input = folder_ / "rows.csv";
    std::ofstream(input) << "CUSNUM,NAME,CITY,COUNTRY\r\n" << rows;
    const int count = static_cast<int>(std::count(rows.begin(), rows.end(), '\n'));
    std::string err;
    ASSERT_EQ(Job("send " + input.string() + " A1:D" + std::to_string(count + 1) + " " + GetParam() + " " + target + " " +
                      how + " --quiet",
                  &err),
              0)
        << err;
  };
  hostRows("3001,Alpha,Bern,CH\r\n3002,Beta,Basel,CH\r\n3003,Gamma,Chur,CH\r\n", "--create-member");

  addintest::QuerySpec spec;
  spec.file = "QGPL/CUSTOMER(" + member + ")";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"CREDIT", "PACK"}};
  spec.options.columnHeaders = true;
  auto query = Query("MEMBER.QDX", spec);
  spec.conditions = {{0, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Number"}}};
  auto byNumber = Query("ONE.QDX", spec);

  // Into a file of its own, and with a parameter into a workbook at C8.
  auto book = folder_ / "book with blanks.xlsx";
  std::string err;
  ASSERT_EQ(Job("run " + query.string() + " '" + book.string() + "' --trim --formats --quiet", &err), 0) << err;
  ASSERT_EQ(Job("run " + byNumber.string() + " '" + book.string() + "' --sheet '" + book.string() +
                    "' --at C8 --param Number=3002 --quiet",
                &err),
            0)
      << err;
  EXPECT_EQ(Python(kQueryRecords, book),
            "name NorvaneQuery1 'Sheet1'!$A$1:$C$4\n"
            "name NorvaneQuery2 'Sheet1'!$C$8:$E$9\n"
            "state hidden\n"
            "record NorvaneQuery1 Sheet1 A1:C4 " + query.string() + " 1,0,0,1\n"
            "record NorvaneQuery2 Sheet1 C8:E9 " + byNumber.string() + " 0,0,0,0 Number=3002\n");

  // Rows changed, added and removed on the host; one refresh, both queries.
  hostRows("3001,Alpha AG,Bern,CH\r\n3003,Gamma,Chur,CH\r\n3004,Delta,Sion,CH\r\n3005,Epsilon,Thun,CH\r\n", "--replace");
  ASSERT_EQ(Job("refresh '" + book.string() + "'", &err), 0) << err;
  EXPECT_NE(err.find("NorvaneQuery1 (Sheet1!A1:C4) refreshed: now A1:C5"), std::string::npos) << err;
  sheet::Workbook refreshed = Read(book);
  const sheet::Sheet& s = refreshed.sheet(0);
  EXPECT_EQ(s.cell(1, 1), Cell::Text("Alpha AG"));
  EXPECT_EQ(s.cell(2, 0), Cell::Number(3003));
  EXPECT_EQ(s.cell(4, 1), Cell::Text("Epsilon"));
  EXPECT_EQ(s.cell(7, 2), Cell::Text("CUSNUM"));
  EXPECT_TRUE(s.cell(8, 2).empty() && s.cell(8, 3).empty()) << "3002 is gone from the host: its row is emptied";
  EXPECT_NE(Python(kTypedCells, book).find("C5 n 0 0.00 \n"), std::string::npos) << "numbers keep their decimals";

  // Fewer rows: the rows no longer filled are emptied; another value for the parameter.
  hostRows("3005,Epsilon,Thun,CH\r\n", "--replace");
  ASSERT_EQ(Job("refresh '" + book.string() + "' --param number=3005 --quiet", &err), 0) << err;
  refreshed = Read(book);
  EXPECT_EQ(refreshed.sheet(0).cell(1, 0), Cell::Number(3005));
  for (int row = 2; row <= 4; ++row) EXPECT_TRUE(refreshed.sheet(0).cell(row, 0).empty()) << row;
  EXPECT_EQ(refreshed.sheet(0).cell(8, 2), Cell::Number(3005));
  EXPECT_EQ(refreshed.queries()[1].parameters, (std::vector<std::pair<std::string, std::string>>{{"Number", "3005"}}));

  // A query file that moved is named, and the workbook stays as it was.
  const std::string before = testsupport::ReadFile(book);
  std::filesystem::rename(byNumber, folder_ / "MOVED.QDX");
  EXPECT_EQ(Job("refresh '" + book.string() + "' --quiet", &err), 3);
  EXPECT_NE(err.find("the query file " + byNumber.string() + " of NorvaneQuery2 (Sheet1!C8:E9) has moved or is gone"),
            std::string::npos)
      << err;
  EXPECT_EQ(testsupport::ReadFile(book), before);
  EXPECT_EQ(Job("refresh '" + book.string() + "' --param Other=1", &err), 2);

  // A system that is no longer configured is named.
  std::filesystem::rename(folder_ / "MOVED.QDX", byNumber);
  sheet::Workbook gone = Read(book);
  gone.queries()[0].system = "GONE";
  ASSERT_TRUE(sheet::SaveWorkbook(book, gone).ok);
  EXPECT_EQ(Job("refresh '" + book.string() + "' --quiet", &err), 1);
  EXPECT_NE(err.find("NorvaneQuery1 (Sheet1!A1:C2) (" + query.string() + " on GONE) could not run again"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("GONE", err.find("GONE") + 4), std::string::npos) << "the router's or the host's word on it\n" << err;
}

INSTANTIATE_TEST_SUITE_P(BothStreams, MainJob, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
}  // namespace mainjob
