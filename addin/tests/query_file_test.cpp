// The first four lines of query files as the add-in reads them, the header
// texts of a result, and parameters in a statement.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/query_run.h"
#include "support/query_files.h"
#include "testsupport/temp_home.h"

namespace {

using addin::QueryFileRead;
using addin::QueryHeader;

TEST(ReadQueryFile, TakesWhatTheComposerWrote) {
  testsupport::TempHome home;
  addintest::QuerySpec spec;
  spec.system = "SOCKHOST";
  spec.file = "QGPL/CUSTOMER";
  spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}};
  spec.options.columnHeaders = true;
  spec.options.noPrefix = true;
  spec.conditions = {{1, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Name"}}};
  const auto path = addintest::WriteQuery(home.path() / "CUST.QDX", spec);

  QueryHeader header;
  ASSERT_EQ(addin::ReadQueryFile(path, header), QueryFileRead::Ok);
  // kOptionHasParameters is not among the options the spec sets; it comes from the parameter
  // condition alone.
  EXPECT_EQ(header.optionBits, addin::kOptionColumnHeaders | addin::kOptionNoPrefix | addin::kOptionHasParameters);
  EXPECT_EQ(header.columnCount, 2);
  EXPECT_EQ(header.systemName, "SOCKHOST");
  EXPECT_EQ(header.statement, addintest::BuildQuery(spec).data().statement.text());
  // The stored length counts the opening quote and the leading blank ahead of the text, so it is
  // two more than the statement read back.
  EXPECT_EQ(header.statementLength, static_cast<int16_t>(header.statement.size() + 2));
  EXPECT_NE(header.statement.find("'[Name]'"), std::string::npos) << header.statement;
}

// The second line must hold four comma-separated numbers. The zero-length and negative-columns
// cases show that the second number is the statement length and the third the column count.
TEST(ReadQueryFile, MalformedFilesAreRefused) {
  testsupport::TempHome home;
  const std::string statement = "\" SELECT 1\"";
  struct Case {
    const char* why;
    std::string content;
    QueryFileRead expected;
  };
  // A quoted statement of 4097 characters is refused as too long even though the stated length is
  // only 10. Bare line feeds and blanks around the numbers are still read as Ok.
  const std::vector<Case> cases = {
      {"empty file", "", QueryFileRead::Unreadable},
      {"only line 1", "\"d\"\r\n", QueryFileRead::Unreadable},
      {"two numbers", "\"d\"\r\n64,10\r\n\"S\"\r\n" + statement + "\r\n", QueryFileRead::Unreadable},
      {"no line end after line 4", "\"d\"\r\n64,10,1,120\r\n\"S\"\r\n" + statement, QueryFileRead::Unreadable},
      {"zero length", "\"d\"\r\n64,0,1,120\r\n\"S\"\r\n" + statement + "\r\n", QueryFileRead::Unreadable},
      {"negative columns", "\"d\"\r\n64,10,-1,120\r\n\"S\"\r\n" + statement + "\r\n", QueryFileRead::Unreadable},
      {"statement field too long",
       "\"d\"\r\n64,10,1,120\r\n\"S\"\r\n\"" + std::string(4097, 'x') + "\"\r\n", QueryFileRead::StatementTooLong},
      {"bare line feeds and blanks", "\"d\"\n 64 , 10 ,1,120\n\"S\"\n" + statement + "\n", QueryFileRead::Ok},
  };
  // Every case overwrites the same file, so nothing from an earlier case is left in it.
  for (const Case& c : cases) {
    home.write("Q.QDX", c.content);
    QueryHeader header;
    EXPECT_EQ(addin::ReadQueryFile(home.path() / "Q.QDX", header), c.expected) << c.why;
    if (c.expected == QueryFileRead::Ok) {
      // Length 10 takes the opening quote, the blank and the eight characters of SELECT 1, and the
      // closing quote is dropped.
      EXPECT_EQ(header.statement, "SELECT 1") << c.why;
    }
  }
  QueryHeader header;
  // A file that does not exist gives Unreadable, the same result as a malformed one.
  EXPECT_EQ(addin::ReadQueryFile(home.path() / "MISSING.QDX", header), QueryFileRead::Unreadable);
}

TEST(ReadQueryFile, StatementEndsWhereItsLengthSays) {
  testsupport::TempHome home;
  // Length 8 ends the text at position 8: blank + "SELECT" (6 characters).
  home.write("Q.QDX", "\"d\"\r\n0,8,1,120\r\n\"A VERY LONG SYSTEM NAME\"\r\n\" SELECT 1 FROM X\"\r\n");
  QueryHeader header;
  ASSERT_EQ(addin::ReadQueryFile(home.path() / "Q.QDX", header), QueryFileRead::Ok);
  EXPECT_EQ(header.statement, "SELECT");
  // The system name is cut to its first 10 characters.
  EXPECT_EQ(header.systemName, "A VERY LON");
}

// Trailing blanks go in both modes. With noPrefix, in the last case only T2. inside SUM is
// removed, while T1. ahead of the plus stays.
TEST(HeaderText, QualifiersDroppedWithNoPrefix) {
  struct Case {
    const char* name;
    const char* plain;
    const char* noPrefix;
  };
  const std::vector<Case> cases = {
      {"T2.NAME                       ", "T2.NAME", "NAME"},
      {"T1.CUSTNO", "T1.CUSTNO", "CUSTNO"},
      {"SUM(T1.AMOUNT)", "SUM(T1.AMOUNT)", "SUM(AMOUNT)"},
      {"CUSNUM", "CUSNUM", "CUSNUM"},
      {"COUNT(*)", "COUNT(*)", "COUNT(*)"},
      {"T1.A+SUM(T2.B)", "T1.A+SUM(T2.B)", "T1.A+SUM(B)"},  // a stop outside the stretch stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(addin::HeaderText(c.name, false), c.plain);
    EXPECT_EQ(addin::HeaderText(c.name, true), c.noPrefix);
  }
}

// Names are found in the order they appear, whether or not they are quoted, and their brackets are
// replaced as well.
TEST(Parameters, BracketedNamesReplacedInOrder) {
  const std::string statement = "SELECT * FROM L/F T1 WHERE T1.C = '[Customer]' AND T1.Y = [Year]";
  auto slots = addin::FindParameters(statement);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].name, "Customer");
  EXPECT_EQ(slots[1].name, "Year");
  struct Case {
    std::string customer, year, expected;
  };
  // Values replace the bracketed names and may differ in length or be empty. Inserted text is not
  // searched again, so a value of [Year] stays literal.
  const std::vector<Case> cases = {
      {"4711", "1997", "SELECT * FROM L/F T1 WHERE T1.C = '4711' AND T1.Y = 1997"},
      {"A much longer value", "1", "SELECT * FROM L/F T1 WHERE T1.C = 'A much longer value' AND T1.Y = 1"},
      {"", "", "SELECT * FROM L/F T1 WHERE T1.C = '' AND T1.Y = "},
      {"[Year]", "2", "SELECT * FROM L/F T1 WHERE T1.C = '[Year]' AND T1.Y = 2"},  // a value is not searched
  };
  for (const Case& c : cases) {
    slots[0].value = c.customer;
    slots[1].value = c.year;
    // The values are read from the slots each time, so only the vectors' values change between
    // cases.
    EXPECT_EQ(addin::SubstituteParameters(statement, slots), c.expected);
  }
}

TEST(Parameters, UnclosedBracketsAndLongResults) {
  // An opening bracket that is never closed yields no parameter, and substitution leaves the text
  // unchanged.
  EXPECT_TRUE(addin::FindParameters("WHERE A = '[x").empty());
  EXPECT_EQ(addin::SubstituteParameters("WHERE A = '[x", {{"x", "1"}}), "WHERE A = '[x");
  std::vector<addin::ParameterSlot> slots = {{"P", std::string(99, 'v')}};
  // 3997 characters plus the 99-character value make 4096 and are refused; 3996 plus 99 give 4095,
  // which is accepted.
  EXPECT_EQ(addin::SubstituteParameters(std::string(3997, 's') + "[P]", slots), std::nullopt);
  EXPECT_EQ(addin::SubstituteParameters(std::string(3996, 's') + "[P]", slots)->size(), 4095u);
}

}  // namespace
