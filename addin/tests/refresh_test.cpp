// Refresh end to end: fExecQuery records each run in the workbook, and
// fRefresh runs every record again into its range after the host's rows
// changed, over both streams against the host stand-in.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sheet/files.h"
#include "storage/database.h"
#include "support/host_suite.h"
#include "support/query_files.h"
#include "support/sheet_session.h"
#include "tools/demo_environment.h"

namespace {

using addintest::QuerySpec;
using addintest::SheetSession;
using hostemu::storage::Value;
using sheet::Cell;

class Refresh : public addintest::HostSuite {
 protected:
  // Customers of a country of this stream's own, so that the two streams'
  // changes to the shared host do not meet.
  std::string Country() const { return GetParam()[0] == 'S' ? "XS" : "XA"; }
  long long Number(int n) const { return (GetParam()[0] == 'S' ? 9100 : 9200) + n; }

  std::filesystem::path WriteByCountry() const {
    QuerySpec spec;
    spec.description = "Customers by country " + Country();
    spec.file = "QGPL/CUSTOMER";
    spec.fields = {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"COUNTRY", "CHAR"}};
    spec.conditions = {{2, {composer::ConditionOperator::Equal, false, composer::kParameter, false, "Country"}}};
    spec.options.columnHeaders = true;
    spec.system = GetParam();
    const std::filesystem::path file = QueryFolder() / ("BY" + Country() + ".QDX");
    addintest::WriteQuery(file, spec);
    return file;
  }
  std::string Choose() const {
    return "dialog SelectDlg\nselect-text 1006 Customers by country " + Country() + "\nclick 1\n";
  }

  void AddCustomers(int first, int last) const {
    auto db = hostemu::storage::Database::open(home_->path() / "host");
    std::vector<hostemu::storage::Row> rows;
    for (int n = first; n <= last; ++n)
      rows.push_back({Value::ofInteger(Number(n)), Value::ofString("Kunde " + std::to_string(n)), Value::ofString("Bergen"),
                      Value::ofString(Country()), Value::ofDecimal("0.00"), Value::null(), Value::ofDate("2020-01-01")});
    db->insertRows({"QGPL", "CUSTOMER", "CUSTOMER"}, rows);
  }
  void Execute(const std::string& change) const {
    auto db = hostemu::storage::Database::open(home_->path() / "host");
    const std::string table = db->memberTable({"QGPL", "CUSTOMER", "CUSTOMER"});
    std::string sql = change;
    sql.replace(sql.find("$T"), 2, table);
    ASSERT_EQ(sqlite3_exec(db->handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  void RemoveCustomers() const { Execute("DELETE FROM $T WHERE \"COUNTRY\" = '" + Country() + "'"); }
};

std::string Trimmed(const Cell& cell) {
  std::string text = cell.text;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST_P(Refresh, ARunIsRecordedAndRefreshedIntoItsRangeAfterTheHostChanged) {
  RemoveCustomers();
  AddCustomers(1, 3);
  const std::filesystem::path query = WriteByCountry();
  SheetSession session;
  ASSERT_TRUE(session.open());
  session.active().select({7, 7, 2, 2});  // C8
  ASSERT_TRUE(session.run("fExecQuery", Choose() + "dialog PARAMTWODLG\nset 1008 " + Country() + "\nclick 1\n").ran);
  ASSERT_EQ(session.active().cell(8, 2), Cell::Number(Number(1)));
  const auto& records = session.host().workbook().queries();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], (sheet::QueryRecord{"Sheet1", {7, 10, 2, 4}, query.string(), "", "0,0,0,0", {{"Country", Country()}}}));

  // One name changed, the last row gone: the row it filled is emptied.
  Execute("UPDATE $T SET \"NAME\" = 'Kunde eins' WHERE \"CUSNUM\" = " + std::to_string(Number(1)));
  Execute("DELETE FROM $T WHERE \"CUSNUM\" = " + std::to_string(Number(3)));
  session.active().select({0, 0, 0, 0});
  ASSERT_TRUE(session.run("fRefresh").ran);
  EXPECT_EQ(session.transcript().find("PARAMTWODLG"), std::string::npos) << "the recorded value answers";
  EXPECT_TRUE(session.messages().empty()) << session.messages()[0];
  EXPECT_EQ(Trimmed(session.active().cell(7, 3)), "NAME");
  EXPECT_EQ(Trimmed(session.active().cell(8, 3)), "Kunde eins");
  EXPECT_EQ(session.active().cell(9, 2), Cell::Number(Number(2)));
  for (int column = 2; column <= 4; ++column) EXPECT_TRUE(session.active().cell(10, column).empty()) << column;
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(sheet::AreaName(records[0].range), "C8:E10");

  // More rows than before grow the range; the record goes with it.
  AddCustomers(4, 6);
  ASSERT_TRUE(session.run("fRefresh").ran);
  EXPECT_EQ(session.active().cell(12, 2), Cell::Number(Number(6)));
  EXPECT_EQ(sheet::AreaName(records[0].range), "C8:E13");

  // Saved with the workbook, as the shell's refresh reads it.
  const std::filesystem::path book = home_->path() / ("refresh " + Country() + ".xlsx");
  ASSERT_TRUE(sheet::SaveWorkbook(book, session.host().workbook()).ok);
  sheet::Workbook read;
  ASSERT_TRUE(sheet::LoadWorkbook(book, read).ok);
  EXPECT_EQ(read.queries(), records);
}

TEST_P(Refresh, WhatCannotRunAgainIsNamedAndLeftAsItWas) {
  RemoveCustomers();
  AddCustomers(1, 2);
  SheetSession session;
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.run("fRefresh").ran);
  ASSERT_EQ(session.messages().size(), 1u);
  EXPECT_NE(session.messages()[0].find("No query has been run into this workbook"), std::string::npos);

  const std::filesystem::path query = WriteByCountry();
  ASSERT_TRUE(session.run("fExecQuery", Choose() + "dialog PARAMTWODLG\nset 1008 " + Country() + "\nclick 1\n").ran);
  const sheet::Sheet before = session.active();

  // A record without the value of its parameter asks as the first run did;
  // cancelled, the range stays.
  session.host().workbook().queries()[0].parameters.clear();
  ASSERT_TRUE(session.run("fRefresh", "dialog PARAMTWODLG\nclick 2\n").ran);
  EXPECT_NE(session.transcript().find("static 1002 \"Country\""), std::string::npos) << session.transcript();
  EXPECT_EQ(session.active().cell(1, 0), before.cell(1, 0));

  // The query file moved: named with the record and its range.
  std::filesystem::rename(query, query.string() + ".moved");
  ASSERT_TRUE(session.run("fRefresh").ran);
  ASSERT_EQ(session.messages().size(), 2u);
  EXPECT_NE(session.messages()[1].find("The query file " + query.string() + " of NorvaneQuery1 (Sheet1!A1:C3) has moved"),
            std::string::npos)
      << session.messages()[1];
  EXPECT_EQ(session.active().cell(2, 0), Cell::Number(Number(2)));
  std::filesystem::rename(query.string() + ".moved", query);

  // A system that is gone: the router's message, the range as it was.
  session.host().workbook().queries()[0].system = "GONE";
  session.host().workbook().queries()[0].parameters = {{"Country", Country()}};
  ASSERT_TRUE(session.run("fRefresh").ran);
  ASSERT_GT(session.messages().size(), 2u);
  EXPECT_NE(session.messages().back().find("GONE"), std::string::npos) << session.messages().back();
  EXPECT_EQ(session.active().cell(2, 0), Cell::Number(Number(2)));
}

INSTANTIATE_TEST_SUITE_P(BothStreams, Refresh, ::testing::Values(nvclient::kSocketSystem, nvclient::kAppcSystem));

}  // namespace
