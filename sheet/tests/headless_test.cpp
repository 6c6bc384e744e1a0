// The host with a real add-in: in process (opening, registration, menus and
// toolbars, commands) and end to end through the nvsheet-run program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "cell_printer.h"
#include "sheet/files.h"
#include "sheet/host.h"
#include "testsupport/temp_home.h"

namespace sheet {
namespace {

// The test add-in is in a "tests" folder beside the parent of the library folder.
std::filesystem::path TestAddIn() { return testsupport::LibDir().parent_path() / "tests" / "libsheet_test_addin.so"; }

// Each round opens twice and closes once. The second round shows that closing removed everything
// the add-in had added.
TEST(AddInLifecycle, OpeningTwiceAddsOneMenuAndOneToolbarAndClosingRemovesThem) {
  testsupport::TempHome home;
  SheetHost host;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(host.openAddIn(TestAddIn()).ok);
    ASSERT_TRUE(host.openAddIn(TestAddIn()).ok);  // xlAutoOpen again: the add-in adds nothing twice
    EXPECT_EQ(host.addIns().size(), 1u);
    EXPECT_EQ(host.addIns()[0].title, "Test Add-in");
    // Three built-in menus plus the add-in's.
    ASSERT_EQ(host.menuBar().size(), 4u);
    EXPECT_EQ(host.menuBar()[3].name, "&Testing");
    ASSERT_EQ(host.toolbars().size(), 1u);
    EXPECT_TRUE(host.toolbars()[0].visible);
    // Names are looked up without regard to case: "testfill" and "TestFill" find the same entry.
    ASSERT_NE(host.findName("testfill"), nullptr);
    EXPECT_EQ(host.findName("TestFill")->macroType, 2);

    ASSERT_TRUE(host.closeAddIn(TestAddIn()).ok);
    EXPECT_EQ(host.menuBar().size(), 3u);
    EXPECT_TRUE(host.toolbars().empty());
    EXPECT_EQ(host.findName("TestFill"), nullptr);
    EXPECT_TRUE(host.addIns().empty());
  }
  // After the last close, closing again fails and the command is no longer known.
  EXPECT_FALSE(host.closeAddIn(TestAddIn()).ok);
  EXPECT_FALSE(host.runCommand("TestFill").ran);
  EXPECT_FALSE(host.openAddIn("/no/such/addin.so").ok);
}

TEST(AddInLifecycle, ACommandFillsTheSelectionWithTypedCells) {
  testsupport::TempHome home;
  SheetHost host;
  ASSERT_TRUE(host.openAddIn(TestAddIn()).ok);
  // Area{1,1,1,1} selects B2; the header goes there, with records in the rows below.
  host.workbook().sheet(0).select(Area{1, 1, 1, 1});
  // Commands are looked up without regard to case.
  SheetHost::CommandResult ran = host.runCommand("TESTFILL");
  ASSERT_TRUE(ran.ran) << ran.error;
  EXPECT_EQ(ran.value, 1);
  const Sheet& s = host.workbook().sheet(0);
  EXPECT_EQ(s.cell(1, 1), Cell::Text("ROW"));
  EXPECT_EQ(s.cell(2, 1), Cell::Integer(1));
  EXPECT_EQ(s.cell(26, 2), Cell::Number(37.5));
  EXPECT_EQ(s.cell(26, 3), Cell::Text("00123"));
  // 27 used rows means the fill ran from the header in row 1 down to row 26.
  EXPECT_EQ(s.usedRows(), 27);
  EXPECT_GT(s.width(3), 5.7);  // best fit of "CODE" and "00123"
  EXPECT_LT(s.width(3), 7);
  EXPECT_EQ(host.statusText(), "");    // given back at the end
}

// Runs nvsheet-run; returns the exit status, stderr in *err.
int RunHost(const std::string& arguments, std::string* err, std::string* out = nullptr) {
  // The output files live in a folder of their own that is removed when the function returns,
  // after they are read.
  testsupport::TempHome scratch;
  auto errFile = scratch.path() / "err.txt";
  auto outFile = scratch.path() / "out.txt";
  std::string command = (testsupport::BinDir() / "nvsheet-run").string() + " " + arguments + " >" + outFile.string() +
                        " 2>" + errFile.string();
  int status = std::system(command.c_str());
  if (err) *err = testsupport::ReadFile(errFile);
  if (out) *out = testsupport::ReadFile(outFile);
  // std::system returns a wait status. A normal exit gives its code, and a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test gets a fresh home and out path. saved() loads the output, failing the test without
// stopping it if the load fails.
class HeadlessRun : public ::testing::Test {
 protected:
  testsupport::TempHome home;
  std::string addIn = "--addin " + TestAddIn().string();
  std::filesystem::path out = home.path() / "out.xlsx";
  Workbook saved() {
    Workbook book;
    FileResult read = LoadWorkbook(out, book);
    EXPECT_TRUE(read.ok) << read.error;
    return book;
  }
};

TEST_F(HeadlessRun, RunsACommandIntoANewWorkbookAndSaves) {
  std::string err;
  // Options are handled in the order given: select, open the add-in, run, then save.
  ASSERT_EQ(RunHost("--select B2 " + addIn + " --run TestFill --save " + out.string(), &err), 0) << err;
  EXPECT_NE(err.find("Record 10"), std::string::npos) << err;  // the status bar as progress
  Workbook book = saved();
  EXPECT_EQ(book.sheet(0).cell(1, 1), Cell::Text("ROW"));
  EXPECT_EQ(book.sheet(0).cell(26, 3), Cell::Text("00123"));
  EXPECT_EQ(book.sheet(0).cell(26, 2), Cell::Number(37.5));
  EXPECT_GT(book.sheet(0).width(3), 5);
}

TEST_F(HeadlessRun, FillsAnOpenedWorkbookWithinTheSelection) {
  // The opened CSV has "keep" and "me" in row 0; the selection C1:C5 is column 2 only, so column 0
  // is untouched.
  auto input = home.write("in.csv", "keep,me\r\n");
  std::filesystem::path csv = home.path() / "out.csv";
  std::string err;
  ASSERT_EQ(RunHost("--open " + input.string() + " --select C1:C5 " + addIn + " --run TestFill --quiet --save " +
                        csv.string(), &err), 0) << err;
  // --quiet leaves stderr empty, with no status text as progress.
  EXPECT_TRUE(err.empty()) << err;
  Workbook book;
  ASSERT_TRUE(LoadWorkbook(csv, book).ok);
  EXPECT_EQ(book.sheet(0).cell(0, 0), Cell::Text("keep"));
  EXPECT_EQ(book.sheet(0).cell(0, 2), Cell::Text("ROW"));
  EXPECT_EQ(book.sheet(0).cell(4, 2), Cell::Number(4));
  // The header takes C1 and record 4 lands in C5, so five used rows.
  EXPECT_EQ(book.sheet(0).usedRows(), 5);  // the selection's last row ends the records
}

TEST_F(HeadlessRun, EscapeStopsOnOkAndGoesOnOnCancel) {
  struct Row { const char* answer; int rows; };
  // With the escape and an "ok" answer the fill stops at 11 used rows; "cancel" lets it run to 26.
  const Row rows[] = {{"ok", 11}, {"cancel", 26}};
  for (const Row& r : rows) {
    std::string err;
    ASSERT_EQ(RunHost(addIn + " --run TestFill --escape-at 1 --answer " + std::string(r.answer) + " --save " + out.string(),
                      &err), 0) << err;
    EXPECT_NE(err.find("[Norvane Sheet] Stop filling?"), std::string::npos) << err;
    EXPECT_EQ(saved().sheet(0).usedRows(), r.rows) << r.answer;
  }
}

TEST_F(HeadlessRun, FailuresExitNonzeroAndSaveNothing) {
  auto badCsv = home.write("bad.csv", "\"open");
  struct Row { std::string arguments; int status; const char* message; };
  // Exit codes: 1 for an alert nobody answered, 2 for bad arguments or scripts, 3 for a file that
  // cannot be opened, 4 for add-in and command failures. Out is never created.
  const Row rows[] = {
      {addIn + " --run TestFill --escape-at 1", 1, "Stop filling?"},  // an alert nobody answered
      {addIn + " --run NoSuchCommand", 4, "no command is registered as NoSuchCommand"},
      {"--addin /no/such.so --run TestFill", 4, "cannot find the add-in"},
      {"--open " + badCsv.string(), 3, "quoted field is not closed"},
      {"--select A0", 2, "is not a range"},
      {"--bogus x", 2, "bad argument"},
      {"--open", 2, "needs a value"},
  };
  for (const Row& r : rows) {
    std::string err;
    EXPECT_EQ(RunHost(r.arguments + " --save " + out.string(), &err), r.status) << r.arguments;
    EXPECT_NE(err.find(r.message), std::string::npos) << r.arguments << "\n" << err;
    EXPECT_FALSE(std::filesystem::exists(out)) << r.arguments;
  }
}

TEST_F(HeadlessRun, DialogsAreAnsweredByScriptAndTranscribed) {
  // The script names the dialog, then sets item 100 and clicks item 1 on indented lines. Non-ASCII
  // characters are written as \x escapes, and the saved cell shows them decoded.
  auto answered = home.write("ok.txt", "dialog TestDlg\n  set 100 Gr\\xFC\\xDFe, \"typed\"\n  click 1\n");
  auto cancelled = home.write("cancel.txt", "dialog TestDlg\n  click 2\n");
  auto transcript = home.path() / "transcript.txt";
  std::string err;
  ASSERT_EQ(RunHost("--select C4 " + addIn + " --run TestAsk --dialogs " + answered.string() + " --transcript " +
                        transcript.string() + " --save " + out.string(), &err), 0) << err;
  EXPECT_EQ(saved().sheet(0).cell(3, 2), Cell::Text("Grüße, \"typed\""));
  EXPECT_NE(testsupport::ReadFile(transcript).find("dialog TestDlg"), std::string::npos) << testsupport::ReadFile(transcript);

  ASSERT_EQ(RunHost(addIn + " --run TestAsk --dialogs " + cancelled.string() + " --save " + out.string(), &err), 0) << err;
  // Clicking item 2 cancels, and nothing is written.
  EXPECT_EQ(saved().sheet(0).usedRows(), 0);
  auto broken = home.write("broken.txt", "click 1\n");
  EXPECT_EQ(RunHost(addIn + " --run TestAsk --dialogs " + broken.string(), &err), 2);
  EXPECT_NE(err.find("line 1"), std::string::npos) << err;
}

TEST_F(HeadlessRun, RegistersAnExportTheAddInLeavesUnregistered) {
  std::string err;
  // TestHidden exists in the add-in but is not registered, so running it fails with 4 until
  // --register adds it.
  EXPECT_EQ(RunHost(addIn + " --run TestHidden", &err), 4);
  ASSERT_EQ(RunHost(addIn + " --register TestHidden --run TestHidden --save " + out.string(), &err), 0) << err;
  EXPECT_EQ(saved().sheet(0).cell(0, 0), Cell::Text("hidden"));
  EXPECT_EQ(RunHost(addIn + " --register NoSuchExport", &err), 4);
  EXPECT_NE(err.find("has no procedure NoSuchExport"), std::string::npos) << err;
}

TEST_F(HeadlessRun, HelpGoesToStdout) {
  std::string err, usage;
  // Usage goes to stdout with exit 0, and stderr stays empty.
  EXPECT_EQ(RunHost("--help", &err, &usage), 0);
  EXPECT_NE(usage.find("usage: nvsheet-run"), std::string::npos);
  EXPECT_TRUE(err.empty());
}

}  // namespace
}  // namespace sheet
