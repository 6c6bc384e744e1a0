// The statement reader on query files the composer core writes, and on
// damaged ones.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "query_files.h"
#include "settings/settings.h"
#include "statement_reader.h"
#include "testsupport/temp_home.h"

namespace queryif_test {
namespace {

using namespace std::string_literals;

// The -1 length and -99 count are sentinels, so a test can tell a value the reader never wrote
// from one it wrote.
struct Read {
  int32_t length = -1;
  std::string statement;  // up to its NUL
  std::string system;     // up to its NUL
  int32_t count = -99;
};

Read ReadBytes(const std::string& bytes) {
  Read r;
  char statement[4096];
  // The '#' fill lets strnlen stop at the reader's own NUL, or at the buffer end when none was
  // written; system is zeroed and sized for ten characters plus its NUL.
  std::memset(statement, '#', sizeof statement);
  char system[11] = {};
  std::istringstream in(bytes);
  r.length = nvdxl32::ReadQueryStatement(in, statement, system, &r.count);
  r.statement.assign(statement, strnlen(statement, sizeof statement));
  r.system.assign(system, strnlen(system, sizeof system));
  return r;
}

Read ReadNamed(const char* name) {
  Read r;
  // Zero-filled here, so a reader that writes nothing still yields an empty statement.
  char statement[4096] = {};
  char system[11] = {};
  r.length = nvdxl32::GetQueryStatement(name, statement, system, &r.count);
  r.statement.assign(statement, strnlen(statement, sizeof statement));
  r.system = system;
  return r;
}

TEST(StatementReaderTest, AComposerFileGivesABlankAndItsStatementItsSystemAndColumnCount) {
  const Read r = ReadBytes(CustomerByNameFile());
  // The statement comes back with one leading blank, and the length is the one the file records,
  // here the statement's length plus two.
  EXPECT_EQ(r.statement, std::string(" ") + kCustomerByNameStatement);
  EXPECT_EQ(r.length, static_cast<int32_t>(std::strlen(kCustomerByNameStatement) + 2));
  EXPECT_EQ(r.system, "SOCKHOST");
  // The count is the third number of the file's second line, the two selected columns.
  EXPECT_EQ(r.count, 2);
}

TEST(StatementReaderTest, TheNameIsFoundInTheQueryFolderWithoutRegardToCase) {
  testsupport::TempHome home;
  // The file is written under Queries while the setting names queries and the lookups use SALES,
  // sales, Sales.qdx, QUERIES and backslashes, so each case and separator variant must reach the
  // same file.
  WriteFile(home.path() / "Queries" / "SALES.QDX", CustomerByNameFile());
  ASSERT_TRUE(settings::Write(settings::Key::QdxPath, (home.path() / "queries").string()));
  for (const std::string& name : {std::string("SALES"), std::string("sales"), std::string("Sales.qdx"),
                                  (home.path() / "QUERIES" / "sales").string(),
                                  home.path().string() + "\\Queries\\SALES.QDX"}) {
    const Read r = ReadNamed(name.c_str());
    EXPECT_EQ(r.system, "SOCKHOST") << name;
    EXPECT_EQ(r.count, 2) << name;
    EXPECT_GT(r.length, 0) << name;
  }
  // A name that matches no file gives length 0, as does one longer than 255 characters.
  EXPECT_EQ(ReadNamed("MISSING").length, 0);
  EXPECT_EQ(ReadNamed(std::string(300, 'A').c_str()).length, 0) << "paths are limited to 255 characters";
}

TEST(StatementReaderTest, Version130HasOneMoreLineBeforeTheSystem) {
  // Version 130 in the fourth number adds a line after the numbers that is skipped; the length 12
  // comes from the second number and the statement ends at its embedded NUL.
  const Read r = ReadBytes("\"Desc\"\r\n0, 12, 3, 130\r\n\"extra \"\"line\"\r\n\"HOST\"\r\n\" SELECT X\0   \"\r\n"s);
  EXPECT_EQ(r.length, 12);
  EXPECT_EQ(r.system, "HOST");
  EXPECT_EQ(r.statement, " SELECT X");
  EXPECT_EQ(r.count, 3);
}

TEST(StatementReaderTest, DamagedFilesGiveZeroAndNeverOverrunTheBuffers) {
  const std::string longSystem = "\"D\"\r\n0,4,1,120\r\n\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\r\n\" AB\0\"\r\n"s;
  const Read cut = ReadBytes(longSystem);
  EXPECT_EQ(cut.length, 4);
  // A system line longer than ten characters is cut to ten; the eleventh byte of the caller's
  // buffer keeps its NUL.
  EXPECT_EQ(cut.system, "ABCDEFGHIJ") << "ten characters at most; the caller's NUL stays";
  EXPECT_EQ(cut.statement, " AB");

  struct Case {
    const char* name;
    std::string bytes;
    int32_t count;  // -99: not written
  };
  const std::string statement = "\"HOST\"\r\n\" SELECT X\0   \"\r\n"s;
  // The count stays -99 only when the numbers line is missing or unreadable; once four numbers are
  // parsed the count is written even though a later check fails and the length is 0.
  const Case cases[] = {
      {"empty", "", -99},
      {"only line 1", "\"D\"\r\n", -99},
      {"three numbers", "\"D\"\r\n0,12,3\r\n" + statement, 3},
      {"five numbers", "\"D\"\r\n0,12,3,120,1\r\n" + statement, 3},
      {"not a number", "\"D\"\r\n0,x,3,120\r\n" + statement, -99},
      {"length beyond the buffer", "\"D\"\r\n0,5000,3,120\r\n" + statement, 3},
      {"length 0", "\"D\"\r\n0,0,3,120\r\n" + statement, 3},
      {"negative length", "\"D\"\r\n0,-7,3,120\r\n" + statement, 3},
      {"no system line end", "\"D\"\r\n0,12,3,120\r\n\"HOST\"", 3},
      {"no statement line end", "\"D\"\r\n0,12,3,120\r\n\"HOST\"\r\n\" SELECT X\"", 3},
      {"version 130 without its line", "\"D\"\r\n0,12,3,130\r\n", 3},
  };
  for (const Case& c : cases) {
    const Read r = ReadBytes(c.bytes);
    EXPECT_EQ(r.length, 0) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
  }
  // A statement line far longer than the buffer fills it and no more.
  const Read huge = ReadBytes("\"D\"\r\n0,4096,1,120\r\n\"H\"\r\n\"" + std::string(10000, 'S') + "\"\r\n");
  EXPECT_EQ(huge.length, 4096);
  EXPECT_EQ(huge.statement, std::string(4095, 'S'));
}

}  // namespace
}  // namespace queryif_test
