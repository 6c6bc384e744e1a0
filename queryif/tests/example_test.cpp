// The example caller (examples/nvdxl32_tour.c), a C program linked against
// the library, run against the host stand-in over both links.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host_fixture.h"

namespace queryif_test {
namespace {

// Runs the command through a shell and collects everything it writes to standard output. The
// callers append 2>&1, so error text is collected too. If the pipe cannot be opened, the result is
// an empty string, and every search the caller makes in it then fails.
std::string RunProgram(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  // pclose gives the program's wait status, so a nonzero exit fails the test and shows the command
  // and its whole output.
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
  return output;
}

TEST(ExampleTest, ListsSystemsFilesAndFieldsAndRunsASelect) {
  HostStandIn host;
  for (const char* system : {kSocketSystem, kAppcSystem}) {
    // The program takes a system, a library, a file and a statement. The single quotes make the
    // shell pass the statement as one argument.
    const std::string output = RunProgram((testsupport::BinDir() / "nvdxl32_tour").string() + " " + system +
                                   " TESTLIB CUST 'SELECT ID, NAME, CREDIT FROM TESTLIB/CUST' 2>&1");
    for (const char* expected : {"Systems (2)\n", "  APPCHOST\n", "  SOCKHOST\n", "Files of TESTLIB\n",
                                 "  TESTLIB/CUST         Customers\n", "Fields of TESTLIB/CUST\n",
                                 "  CREDIT     PACK     5   9,2  Field CREDIT\n", "  ID NAME CREDIT\n",
                                 "      1 ANN            1234.50\n", "(2 rows)\n"}) {
      EXPECT_NE(output.find(expected), std::string::npos) << system << ": " << expected << "\n" << output;
    }
  }
}

// A batch run: a linked program's prompt answered by the process's script.
TEST(ExampleTest, ALinkedProgramsPromptIsAnsweredByTheBatchScript) {
  testsupport::TempHome home;
  const auto script = home.write("answers.txt", "dialog PARAMTWODLG\nset 1008 ANN\nclick 1\n");
  const auto transcript = home.path() / "transcript.txt";
  // Both variables are set only for this one run. They name the answer script the dialog layer
  // plays and the file where it records what it showed.
  const std::string output =
      RunProgram("NORVANE_DIALOG_SCRIPT=" + script.string() + " NORVANE_DIALOG_TRANSCRIPT=" + transcript.string() +
                 " " + (testsupport::BinDir().parent_path() / "tests" / "queryif_linked_prompt").string() +
                 " \"SELECT * FROM TESTLIB/CUST WHERE NAME = '[Customer name]'\" 2>&1");
  // The number printed first is the length of the resulting statement: "SELECT * FROM TESTLIB/CUST
  // WHERE NAME = 'ANN'" has 45 characters.
  EXPECT_EQ(output, "45 SELECT * FROM TESTLIB/CUST WHERE NAME = 'ANN'\n");
  EXPECT_NE(home.read("transcript.txt").find("static 1002 \"Customer name\""), std::string::npos);
}

}  // namespace
}  // namespace queryif_test
